/*
 * Turns render options into frames on disk. loadScene reads the input or makes the demo image,
 * brings it and the layer to one pixel depth and settles the mask path. planFrames lists each
 * frame's number, time and file. runRender hands the plans to workers; each worker builds its own
 * engine and takes the next frame index from a shared counter. A SIGINT flag and a shared stop
 * flag are polled both between frames and in the effect's progress callback, and the first error
 * from any worker is rethrown only after all workers have joined.
 */
#include "renderer/render_job.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sstream>
#include <thread>

#include "renderer/demo_scene.h"
#include "renderer/errors.h"
#include "renderer/image_ops.h"

namespace mst {

// Set from the SIGINT handler and read by the workers and the progress callback; it is cleared
// when each render installs its handler.
std::atomic<bool> renderInterrupted{false};

namespace {

// Reads the whole file in 4096-byte pieces. A failure to open or to read becomes a RunError
// carrying the path and the system's error text, and the file is closed before the throw.
std::string readTextFile(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        throw RunError("cannot open '" + path + "': " + std::strerror(errno));
    }
    std::string text;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, got);
    // A folder opens but does not read: reported as what it is, not as empty path data.
    const int err = std::ferror(file) ? errno : 0;
    std::fclose(file);
    if (err != 0)
        throw RunError("cannot read '" + path + "': " + std::strerror(err));
    return text;
}

// Puts the option the data came from in front of a parse error, so the user sees, for example,
// '--path: ' before the parser's message. Other exceptions pass through unchanged.
MaskPath parsePathOption(const std::string& option, const std::string& data) {
    try {
        return parseSvgPath(data);
    } catch (const UsageError& e) {
        throw UsageError(option + ": " + e.what());
    }
}

// Only sets the flag; workers notice it at their next poll.
extern "C" void onInterrupt(int) {
    renderInterrupted = true;
}

// Ctrl-C during a render cancels it cleanly (no partial files); a second one ends the
// program at once, as the handler is reset on the first.
class InterruptHandler {
  public:
    // Clears a flag left by an earlier render before installing the handler, so this render does
    // not stop at once. The action that was in place before is kept so it can be put back.
    InterruptHandler() {
        renderInterrupted = false;
        struct sigaction action {};
        action.sa_handler = onInterrupt;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &previous_);
    }
    // Puts back the action found at construction when the render ends, however it ends.
    ~InterruptHandler() { sigaction(SIGINT, &previous_, nullptr); }
    InterruptHandler(const InterruptHandler&) = delete;
    InterruptHandler& operator=(const InterruptHandler&) = delete;

  private:
    struct sigaction previous_ {};
};

}  // namespace

// Inline path data wins over a path file. The demo image is made at 8 bits unless a depth is
// given. An explicit depth wins over the input's own depth.
Scene loadScene(const RenderOptions& options) {
    std::optional<MaskPath> path;
    if (options.pathData) {
        path = parsePathOption("--path", *options.pathData);
    } else if (options.pathFile) {
        path = parsePathOption("--path-file '" + *options.pathFile + "'",
                               readTextFile(*options.pathFile));
    }

    Scene scene;
    scene.input = options.input ? readImage(*options.input)
                                : makeDemoImage(options.depth.value_or(PixelDepth::Depth8));
    const PixelDepth depth = options.depth.value_or(scene.input.depth());
    if (scene.input.depth() != depth)
        scene.input = convertDepth(scene.input, depth);
    // The demo path is scaled per axis, so an input twice the demo's width and height doubles
    // every coordinate.
    if (!path) {
        // The demo path, stretched from the demo image onto whatever image was given.
        path = scaledPath(parseSvgPath(DEMO_PATH),
                          static_cast<double>(scene.input.width()) / DEMO_WIDTH,
                          static_cast<double>(scene.input.height()) / DEMO_HEIGHT);
    }
    // The layer is brought to the same depth as the input.
    if (options.layer)
        scene.layer = convertDepth(readImage(*options.layer), depth);

    if (options.downsample > 1) {
        // The host hands a draft render every layer at the draft resolution, and the mask in
        // its pixels.
        scene.input = downsampleImage(scene.input, options.downsample);
        if (scene.layer)
            scene.layer = downsampleImage(*scene.layer, options.downsample);
        // The path shrinks by the same factor as the images: downsample 4 turns a point at (800,
        // 400) into (200, 100). This happens after the demo-path stretch, so the demo path first
        // fits the full-resolution image.
        const double s = 1.0 / options.downsample;
        path = scaledPath(*path, s, s);
    }
    scene.path = *path;
    return scene;
}

// Only the first '#' run in the last path component is filled, so hashes in folder names stay. The
// run's length is the minimum width: 'shot.###.png' gives 'shot.007.png' for 7 and 'shot.1234.png'
// for 1234. Without hashes, '_' and the number padded to `digits` go before the file name's last
// dot. A dot in a folder name, or a leading dot as in '.hidden', does not count, so 'out/a' with
// 12 and 4 digits becomes 'out/a_0012'.
std::string frameFileName(const std::string& out, int32_t number, int32_t digits) {
    const size_t slash = out.find_last_of('/');
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    auto padded = [number](size_t width) {
        std::string n = std::to_string(number);
        return n.size() < width ? std::string(width - n.size(), '0') + n : n;
    };
    const size_t hash = out.find('#', base);
    if (hash != std::string::npos) {
        const size_t end = out.find_first_not_of('#', hash);
        const size_t run = (end == std::string::npos ? out.size() : end) - hash;
        return out.substr(0, hash) + padded(run) + out.substr(hash + run);
    }
    const size_t dot = out.find_last_of('.');
    const size_t split = dot == std::string::npos || dot <= base ? out.size() : dot;
    return out.substr(0, split) + "_" + padded(static_cast<size_t>(digits)) + out.substr(split);
}

// With frames 0 there is one plan, numbered 1, written to OUT as given, at the TIME parameter's
// current value read as 16.16 fixed point.
std::vector<FramePlan> planFrames(const RenderOptions& options) {
    if (options.frames == 0) {
        return {FramePlan{1, options.params[TIME].u.fd.value / 65536.0, options.out}};
    }
    // The padding is at least 4 digits, and more when the frame count is longer: 25000 frames pad
    // to 5.
    const int32_t digits =
        std::max<int32_t>(4, static_cast<int32_t>(std::to_string(options.frames).size()));
    std::vector<FramePlan> plans;
    // Frame n of N gets timeFrom + (timeTo - timeFrom)(n - 1)/(N - 1): from 0 to 100 over 5
    // frames, frame 3 sits at 50. A strip gives every plan OUT, because its frames end up in one
    // image.
    for (int32_t n = options.firstFrame; n <= options.lastFrame; ++n) {
        // Evenly spaced, both ends included; a one-frame sequence sits at its start.
        const double t = options.frames == 1
                             ? options.timeFrom
                             : options.timeFrom + (options.timeTo - options.timeFrom) * (n - 1) /
                                                      (options.frames - 1);
        plans.push_back(
            {n, t, options.strip ? options.out : frameFileName(options.out, n, digits)});
    }
    return plans;
}

// The request points into the scene, so the scene must outlive this frame's render. The params are
// copied and only TIME is changed, to this frame's time. request.time counts from zero, so frame 1
// is time 0.
FrameRequest frameRequest(const Scene& scene, const RenderOptions& options,
                          const FramePlan& frame) {
    FrameRequest request;
    request.input = &scene.input;
    request.layer = scene.layer ? &*scene.layer : nullptr;
    request.path = &scene.path;
    request.params = options.params;
    request.params[TIME].u.fd.value = toFixed(frame.timePercent);
    request.downsample = options.downsample;
    request.time = frame.number - 1;
    return request;
}

void runRender(const RenderOptions& options) {
    const Scene scene = loadScene(options);
    const std::vector<FramePlan> plans = planFrames(options);
    const auto count = static_cast<int32_t>(plans.size());
    // Workers are clamped to between 1 and the frame count, so no worker starts with nothing to
    // do.
    const int32_t workers = std::clamp(options.jobs, 1, count);
    ProgressBar bar(count, workers, !options.quiet && stderrIsTerminal());
    InterruptHandler interrupts;

    // Frames rendered at once share the threads: each draws on its share of them.
    const int32_t threads =
        options.threads > 0
            ? options.threads
            : std::max<int32_t>(1, static_cast<int32_t>(std::thread::hardware_concurrency()));
    // With 16 threads and 3 workers, each engine gets 16 / 3 = 5 threads; the remainder goes
    // unused, and an engine never gets fewer than 1.
    const int32_t threadsPerFrame = std::max<int32_t>(1, threads / workers);
    // Strip frames are kept by plan index, so they sit in frame order whichever worker finished
    // first.
    std::vector<OwnedImage> strip(options.strip ? plans.size() : 0);
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex errorLock;
    std::exception_ptr firstError;

    // Each worker builds its own engine, so no engine is shared between threads.
    auto work = [&](int32_t worker) {
        try {
            const std::unique_ptr<FrameEngine> engine =
                makeFrameEngine(options.engine, threadsPerFrame);
            // Returns true once another worker has failed or an interrupt has arrived, so the
            // check also runs inside a frame.
            auto onProgress = [&](int32_t current, int32_t total) {
                bar.report(worker, current, total);
                return stop || renderInterrupted;
            };
            for (;;) {
                if (stop || renderInterrupted)
                    return;
                // The fetch-and-increment hands each index to exactly one worker; an index past
                // the end means every frame has been taken.
                const size_t i = next++;
                if (i >= plans.size())
                    return;
                OwnedImage frame;
                try {
                    frame = engine->render(frameRequest(scene, options, plans[i]), onProgress);
                } catch (const RunError& e) {
                    // A single frame with no sequence keeps its message as it is; in a sequence,
                    // the message names the frame number.
                    if (options.frames == 0)
                        throw;
                    throw RunError("frame " + std::to_string(plans[i].number) + ": " + e.what());
                }
                if (options.strip) {
                    strip[i] = std::move(frame);
                } else {
                    writeImage(plans[i].file, frame, options.outType);
                }
                bar.frameDone(worker);
            }
        } catch (...) {
            // Only the first exception is kept and later ones are dropped. Setting stop makes the
            // other workers leave at their next check.
            std::lock_guard<std::mutex> lock(errorLock);
            if (!firstError)
                firstError = std::current_exception();
            stop = true;
        }
    };
    // A single worker runs on the calling thread, without starting a thread.
    if (workers == 1) {
        work(0);
    } else {
        std::vector<std::thread> threads;
        for (int32_t w = 0; w < workers; ++w)
            threads.emplace_back(work, w);
        for (std::thread& t : threads)
            t.join();
    }
    // An interrupt is reported before any worker error. In either case the strip is not written
    // and finish is not called here; the bar's destructor ends its line.
    if (renderInterrupted)
        throw Interrupted();
    if (firstError)
        std::rethrow_exception(firstError);
    // The strip is written only after every frame has succeeded.
    if (options.strip)
        writeImage(options.out, sideBySide(strip), options.outType);
    bar.finish();
}

}  // namespace mst
