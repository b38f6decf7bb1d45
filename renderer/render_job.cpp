#include "renderer/render_job.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>

#include "renderer/console.h"
#include "renderer/errors.h"
#include "renderer/frame_output.h"
#include "renderer/frame_pattern.h"
#include "renderer/frame_values.h"
#include "renderer/image_reader.h"
#include "renderer/layer_budget.h"
#include "renderer/output_guard.h"
#include "renderer/progress.h"
#include "renderer/scene.h"
#include "renderer/signals.h"

namespace mst {
namespace {

void warn(const std::string& message) {
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    std::fprintf(console(), "stamptrails: warning: %s\n", message.c_str());
}

// OUT with the number inserted before the extension, as "_1001".
std::string numberedName(const std::string& out, int64_t number, int32_t digits) {
    const size_t slash = out.find_last_of('/');
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    std::string n = std::to_string(number);
    if (static_cast<int32_t>(n.size()) < digits)
        n.insert(0, static_cast<size_t>(digits) - n.size(), '0');
    const size_t dot = out.find_last_of('.');
    const size_t split = dot == std::string::npos || dot <= base ? out.size() : dot;
    return out.substr(0, split) + "_" + n + out.substr(split);
}

// Threads one frame may draw with: the shot's, or the cores shared among the workers.
int32_t threadsPerFrame(const Shot& shot, int32_t workers) {
    if (shot.threads > 0)
        return shot.threads;
    const int32_t cores = static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
    return std::max(1, cores / std::max(1, workers));
}

void listFrames(const Shot& shot, const Scene& scene, const std::vector<FramePlan>& plans) {
    for (const FramePlan& p : plans) {
        std::string line = "frame " + std::to_string(p.number) + ": ";
        line += scene.input ? scene.input->describe(p.number) : std::string("the demo picture");
        if (scene.layer)
            line += ", layer " + scene.layer->describe(p.number);
        if (shot.mask.perFrame)
            line += ", mask " + shot.mask.perFrame->name(p.number);
        line += " -> " + p.file;
        std::printf("%s\n", line.c_str());
    }
    std::fflush(stdout);
}

}  // namespace

bool outputComplete(const std::string& file) {
    try {
        ImageReader reader(file);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::vector<FramePlan> planFrames(const Shot& shot) {
    if (!shot.frames)
        return {FramePlan{1, shot.out}};
    const std::vector<int64_t>& frames = shot.frames->frames;
    const bool oneFile = shot.contactSheet || shot.outFormat->movie;
    const std::optional<FramePattern> pattern = FramePattern::find(shot.out);
    const int32_t digits =
        std::max<int32_t>(4, static_cast<int32_t>(std::to_string(frames.back()).size()));
    std::vector<FramePlan> plans;
    for (int64_t n : frames) {
        plans.push_back({n, oneFile   ? shot.out
                            : pattern ? pattern->name(n)
                                      : numberedName(shot.out, n, digits)});
    }
    return plans;
}

void runShot(const Shot& shot, Progress* given) {
    const auto start = std::chrono::steady_clock::now();
    Scene scene = openScene(shot, warn);
    std::vector<FramePlan> plans = planFrames(shot);

    std::vector<std::string> outputs;
    for (const FramePlan& p : plans) {
        if (outputs.empty() || outputs.back() != p.file)
            outputs.push_back(p.file);
    }
    checkOutputsSpareInputs(shot, outputs);
    checkLayerStampBudget(shot, scene, plans);
    // Every frame's pictures are there before any is rendered.
    for (const FramePlan& p : plans) {
        if (scene.input)
            scene.input->check(p.number);
        if (scene.layer)
            scene.layer->check(p.number);
    }
    if (shot.dryRun) {
        listFrames(shot, scene, plans);
        return;
    }

    const bool oneFile = shot.contactSheet || shot.outFormat->movie;
    std::vector<FramePlan> skipped;
    if (shot.skipExisting) {
        if (oneFile) {
            if (outputComplete(shot.out)) {
                skipped = plans;
                plans.clear();
            }
        } else {
            std::vector<FramePlan> todo;
            for (const FramePlan& p : plans)
                (outputComplete(p.file) ? skipped : todo).push_back(p);
            plans = std::move(todo);
        }
    }
    for (const std::string& out : outputs) {
        if (!shot.skipExisting || !outputComplete(out))
            checkOutputReplaceable(out, shot.policy);
    }

    const auto total = static_cast<int32_t>(plans.size() + skipped.size());
    const int32_t workers =
        std::clamp(shot.jobs, 1, std::max<int32_t>(1, static_cast<int32_t>(plans.size())));
    const std::unique_ptr<Progress> made =
        given != nullptr ? nullptr : makeProgress(shot.progress, total, workers);
    Progress* const progress = given != nullptr ? given : made.get();
    for (const FramePlan& p : skipped)
        progress->frameSkipped(p.number, p.file);
    if (plans.empty()) {
        progress->finish(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        return;
    }

    StopSignals signals;
    const std::unique_ptr<FrameOutput> output =
        makeFrameOutput(shot, scene, plans, scene.windows.dataWidth, scene.windows.dataHeight);
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex errorLock;
    std::exception_ptr firstError;
    const int32_t threads = threadsPerFrame(shot, workers);

    auto work = [&](int32_t worker) {
        try {
            const std::unique_ptr<FrameEngine> engine = makeFrameEngine(shot.engine, threads);
            auto onProgress = [&](int32_t current, int32_t count) {
                progress->report(worker, current, count);
                return stop || renderInterrupted;
            };
            FrameValues values;
            for (;;) {
                if (stop || renderInterrupted) {
                    output->abort();
                    return;
                }
                const size_t i = next++;
                if (i >= plans.size())
                    return;
                const auto begin = std::chrono::steady_clock::now();
                try {
                    makeFrameValues(shot, scene, plans[i].number, values);
                    values.request.cancelled = [&] { return stop || renderInterrupted; };
                    const OwnedImage frame = engine->render(values.request, onProgress);
                    output->put(i, plans[i], frame);
                } catch (const RunError& e) {
                    if (!shot.frames)
                        throw;
                    throw RunError("frame " + std::to_string(plans[i].number) + ": " + e.what());
                }
                progress->frameDone(
                    worker, plans[i].number,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count(),
                    plans[i].file);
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
        std::vector<std::thread> pool;
        for (int32_t w = 0; w < workers; ++w)
            pool.emplace_back(work, w);
        for (std::thread& t : pool)
            t.join();
    }
    if (stopSignal() != 0)
        throw Interrupted(stopSignal());
    if (firstError)
        std::rethrow_exception(firstError);
    output->finish();
    if (stopSignal() != 0)
        throw Interrupted(stopSignal());
    progress->finish(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // Said once the files are written, so a failed run gives only its one message.
    const SampleType written = shot.outDepth.value_or(shot.outFormat->defaultFor(scene.depth));
    if (scene.depth == PixelDepth::DepthFloat && shot.outColorspace.empty() &&
        (written == SampleType::U8 || written == SampleType::U16)) {
        std::fprintf(console(),
                     "stamptrails: note: float values are written to an integer file as they "
                     "are; for a viewable picture of linear values add --out-colorspace sRGB\n");
    }
}

}  // namespace mst
