#include "renderer/render_job.h"

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>

#include "renderer/console.h"
#include "renderer/demo_scene.h"
#include "renderer/errors.h"
#include "renderer/frame_output.h"
#include "renderer/image_ops.h"
#include "renderer/path_file.h"
#include "renderer/progress.h"

namespace mst {

std::atomic<bool> renderInterrupted{false};

namespace {

MaskPath parsePathOption(const std::string& option, const std::string& data) {
    try {
        return parseSvgPath(data);
    } catch (const UsageError& e) {
        throw UsageError(option + ": " + e.what());
    }
}

MaskPath translatedPath(const MaskPath& path, double dx, double dy) {
    MaskPath p = path;
    auto move = [dx, dy](PathPoint& q) {
        q.x += dx;
        q.y += dy;
    };
    move(p.start);
    for (CubicSegment& s : p.segments) {
        move(s.control1);
        move(s.control2);
        move(s.end);
    }
    return p;
}

extern "C" void onInterrupt(int) {
    renderInterrupted = true;
}

// Ctrl-C during a render cancels it cleanly (no partial files); a second one ends the
// program at once, as the handler is reset on the first.
class InterruptHandler {
  public:
    InterruptHandler() {
        renderInterrupted = false;
        struct sigaction action {};
        action.sa_handler = onInterrupt;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &previous_);
    }
    ~InterruptHandler() { sigaction(SIGINT, &previous_, nullptr); }
    InterruptHandler(const InterruptHandler&) = delete;
    InterruptHandler& operator=(const InterruptHandler&) = delete;

  private:
    struct sigaction previous_ {};
};

void warn(const std::string& message) {
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    std::fprintf(console(), "stamptrails: warning: %s\n", message.c_str());
}

}  // namespace

Scene loadScene(const RenderOptions& options) {
    std::optional<MaskPath> path;
    if (options.pathData) {
        path = parsePathOption("--path", *options.pathData);
    } else if (options.pathFile) {
        path = parsePathOption("--path-file '" + *options.pathFile + "'",
                               readPathFile(*options.pathFile));
    }

    Scene scene;
    if (!options.inColorspace.empty()) {
        scene.colorIn = std::make_shared<const ColorTransform>(
            options.inColorspace, WORKING_COLOR_SPACE, "--in-colorspace");
    }
    FootageSettings footage;
    footage.colorIn = scene.colorIn;
    footage.warn = warn;
    if (options.input) {
        scene.input = std::make_unique<Footage>(*options.input, "--input", footage);
        scene.depth = options.depth.value_or(scene.input->info().naturalDepth());
        scene.windows = scene.input->info().windows;
    } else {
        scene.depth = options.depth.value_or(PixelDepth::Depth8);
        scene.windows = ImageWindows{0, 0, DEMO_WIDTH, DEMO_HEIGHT, 0, 0, DEMO_WIDTH, DEMO_HEIGHT};
        OwnedImage demo = makeDemoImage(scene.depth);
        if (options.downsample > 1)
            demo = downsampleImage(demo, options.downsample);
        scene.demo = std::make_shared<const OwnedImage>(std::move(demo));
    }
    if (options.layer)
        scene.layer = std::make_unique<Footage>(*options.layer, "--layer", footage);

    const ImageWindows& w = scene.windows;
    if (!path) {
        // The demo path, stretched from the demo image onto the picture's frame.
        path = scaledPath(parseSvgPath(DEMO_PATH), static_cast<double>(w.displayWidth) / DEMO_WIDTH,
                          static_cast<double>(w.displayHeight) / DEMO_HEIGHT);
    }
    // The mask is drawn in the display window's pixels; the frame holds the data window.
    if (w.displayX != w.dataX || w.displayY != w.dataY)
        path = translatedPath(*path, w.displayX - w.dataX, w.displayY - w.dataY);
    if (options.downsample > 1) {
        // The host hands a draft render every layer at the draft resolution, and the mask in
        // its pixels.
        const double s = 1.0 / options.downsample;
        path = scaledPath(*path, s, s);
        scene.windows = w.reduced(options.downsample);
    }
    scene.path = *path;
    return scene;
}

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

std::vector<FramePlan> planFrames(const RenderOptions& options) {
    if (options.frames == 0) {
        return {FramePlan{1, options.params[TIME].u.fd.value / 65536.0, options.out}};
    }
    const int32_t digits =
        std::max<int32_t>(4, static_cast<int32_t>(std::to_string(options.frames).size()));
    const bool oneFile = options.contactSheet || options.outFormat->movie;
    std::vector<FramePlan> plans;
    for (int32_t n = options.firstFrame; n <= options.lastFrame; ++n) {
        // Evenly spaced, both ends included; a one-frame sequence sits at its start.
        const double t = options.frames == 1
                             ? options.timeFrom
                             : options.timeFrom + (options.timeTo - options.timeFrom) * (n - 1) /
                                                      (options.frames - 1);
        plans.push_back({n, t, oneFile ? options.out : frameFileName(options.out, n, digits)});
    }
    return plans;
}

FrameRequest frameRequest(Scene& scene, const RenderOptions& options, const FramePlan& frame,
                          std::vector<std::shared_ptr<const OwnedImage>>& holding) {
    holding.clear();
    holding.push_back(scene.input
                          ? scene.input->picture(frame.number, scene.depth, options.downsample)
                          : scene.demo);
    FrameRequest request;
    request.input = holding.back().get();
    if (scene.layer) {
        holding.push_back(scene.layer->picture(frame.number, scene.depth, options.downsample));
        request.layer = holding.back().get();
    }
    request.path = &scene.path;
    request.params = options.params;
    request.params[TIME].u.fd.value = toFixed(frame.timePercent);
    request.downsample = options.downsample;
    request.time = frame.number - 1;
    return request;
}

void runRender(const RenderOptions& options) {
    Scene scene = loadScene(options);
    const std::vector<FramePlan> plans = planFrames(options);
    const auto count = static_cast<int32_t>(plans.size());
    // Every frame is checked to have its pictures before any is rendered.
    for (const FramePlan& plan : plans) {
        if (scene.input)
            scene.input->check(plan.number);
        if (scene.layer)
            scene.layer->check(plan.number);
    }
    const int32_t width = scene.windows.dataWidth;
    const int32_t height = scene.windows.dataHeight;
    const std::unique_ptr<FrameOutput> output =
        makeFrameOutput(options, scene, plans, width, height);

    const int32_t workers = std::clamp(options.jobs, 1, count);
    ProgressBar bar(count, workers, !options.quiet && stderrIsTerminal());
    InterruptHandler interrupts;

    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex errorLock;
    std::exception_ptr firstError;

    auto work = [&](int32_t worker) {
        try {
            const std::unique_ptr<FrameEngine> engine = makeFrameEngine(options.engine, 1);
            auto onProgress = [&](int32_t current, int32_t total) {
                bar.report(worker, current, total);
                return stop || renderInterrupted;
            };
            std::vector<std::shared_ptr<const OwnedImage>> holding;
            for (;;) {
                if (stop || renderInterrupted) {
                    output->abort();
                    return;
                }
                const size_t i = next++;
                if (i >= plans.size())
                    return;
                OwnedImage frame;
                try {
                    frame =
                        engine->render(frameRequest(scene, options, plans[i], holding), onProgress);
                } catch (const RunError& e) {
                    if (options.frames == 0)
                        throw;
                    throw RunError("frame " + std::to_string(plans[i].number) + ": " + e.what());
                }
                output->put(i, plans[i], frame);
                bar.frameDone(worker);
            }
        } catch (...) {
            {
                std::lock_guard<std::mutex> lock(errorLock);
                if (!firstError)
                    firstError = std::current_exception();
            }
            stop = true;
            output->abort();
        }
    };
    if (workers == 1) {
        work(0);
    } else {
        std::vector<std::thread> threads;
        for (int32_t w = 0; w < workers; ++w)
            threads.emplace_back(work, w);
        for (std::thread& t : threads)
            t.join();
    }
    if (renderInterrupted)
        throw Interrupted();
    if (firstError)
        std::rethrow_exception(firstError);
    output->finish();
    bar.finish();
    // Said once the files are written, so a failed run gives only its one message.
    if (scene.depth == PixelDepth::DepthFloat && options.outColorspace.empty() &&
        (options.outDepth.value_or(options.outFormat->defaultFor(scene.depth)) == SampleType::U8 ||
         options.outDepth.value_or(options.outFormat->defaultFor(scene.depth)) ==
             SampleType::U16)) {
        std::fprintf(console(),
                     "stamptrails: note: float values are written to an integer file as they "
                     "are; for a viewable picture of linear values add --out-colorspace sRGB\n");
    }
}

}  // namespace mst
