/*
 * Chooses and implements the sink for rendered frames: one image file per frame, a movie fed in
 * plan order, or a contact sheet assembled in memory and written once. Each sink first passes the
 * frame through OutputColor, which converts from the working space only when an output colour
 * space was given. Workers call put concurrently; the movie serialises them through a bounded
 * reorder window. finish completes the movie or writes the sheet, and abort releases workers
 * blocked in the window.
 */
#include "renderer/frame_output.h"

#include <condition_variable>
#include <map>
#include <mutex>

#include "renderer/contact_sheet.h"
#include "renderer/errors.h"
#include "renderer/movie_writer.h"
#include "renderer/render_job.h"
#include "renderer/scene.h"
#include "renderer/signals.h"

namespace mst {
namespace {

// The shot's policy, with writes cancelled by a stop signal.
OutputPolicy policyOf(const Shot& shot) {
    // A copy of the shot's policy whose cancel points at renderInterrupted, so writes made with it
    // can be stopped by a signal.
    OutputPolicy policy = shot.policy;
    policy.cancel = &renderInterrupted;
    return policy;
}

// Values converted on the way out, when --out-colorspace asks for it.
class OutputColor {
  public:
    explicit OutputColor(const Shot& options) {
        if (!options.outColorspace.empty()) {
            transform_ = std::make_unique<ColorTransform>(
                WORKING_COLOR_SPACE, options.outColorspace, "--out-colorspace");
        }
    }
    // Returns either `frame` itself or `converted`, so the caller's `converted` must outlive the
    // returned reference; each put keeps it as a local for that reason.
    const OwnedImage& apply(const OwnedImage& frame, OwnedImage& converted) const {
        if (!transform_)
            return frame;
        converted = transform_->apply(frame);
        return converted;
    }

  private:
    std::unique_ptr<ColorTransform> transform_;
};

class ImageFiles : public FrameOutput {
  public:
    ImageFiles(const Shot& options, const Scene& scene)
        : color_(options), settings_(writeSettingsFor(options, scene)) {}
    void put(size_t, const FramePlan& plan, const OwnedImage& frame) override {
        OwnedImage converted;
        writeImageFile(plan.file, color_.apply(frame, converted), settings_);
    }
    void finish() override {}

  private:
    OutputColor color_;
    WriteSettings settings_;
};

// Frames reach the movie in the plan's order. A worker ahead by more than WINDOW frames
// waits, so at most that many finished frames wait in memory.
class Movie : public FrameOutput {
  public:
    static constexpr size_t WINDOW = 8;

    Movie(const Shot& options, const Scene& scene, int32_t width, int32_t height)
        : color_(options) {
        // Frame rate: the option when above 0, else the input footage's own rate when it has one,
        // else 24.
        double fps = options.fps;
        if (fps <= 0.0 && scene.input && scene.input->info().fps > 0.0)
            fps = scene.input->info().fps;
        if (fps <= 0.0)
            fps = 24.0;
        writer_ = std::make_unique<MovieWriter>(options.out, *options.outFormat, width, height, fps,
                                                options.quality, policyOf(options));
    }
    void put(size_t index, const FramePlan&, const OwnedImage& frame) override {
        OwnedImage converted;
        const OwnedImage& out = color_.apply(frame, converted);
        std::unique_lock<std::mutex> lock(lock_);
        // The frame at next_ always passes this test, so the window can always advance; e.g. with
        // next_ at 0, frame 8 waits until frame 0 has been written.
        ready_.wait(lock, [&] { return aborted_ || index < next_ + WINDOW; });
        if (aborted_)
            return;
        waiting_.emplace(index, out);
        // Whoever holds the next frame writes every frame that is ready in order.
        while (!waiting_.empty() && waiting_.begin()->first == next_) {
            writer_->add(waiting_.begin()->second);
            waiting_.erase(waiting_.begin());
            ++next_;
        }
        // Wakes workers whose index now lies inside the advanced window.
        ready_.notify_all();
    }
    void finish() override { writer_->finish(); }
    // After this, waiting and later put calls return without writing their frame.
    void abort() override {
        std::lock_guard<std::mutex> lock(lock_);
        aborted_ = true;
        ready_.notify_all();
    }

  private:
    OutputColor color_;
    std::unique_ptr<MovieWriter> writer_;
    std::mutex lock_;
    std::condition_variable ready_;
    std::map<size_t, OwnedImage> waiting_;
    size_t next_ = 0;
    bool aborted_ = false;
};

class Sheet : public FrameOutput {
  public:
    Sheet(const Shot& options, const Scene& scene, size_t count, int32_t width, int32_t height)
        : color_(options),
          settings_(writeSettingsFor(options, scene)),
          out_(options.out),
          sheet_(static_cast<int32_t>(count), width, height, scene.depth, *options.contactSheet) {
        // The sheet is a picture of its own: no windows.
        settings_.source = nullptr;
    }
    void put(size_t index, const FramePlan& plan, const OwnedImage& frame) override {
        OwnedImage converted;
        // Each frame goes to the sheet cell of its plan index, labelled with its shot frame
        // number.
        sheet_.place(static_cast<int32_t>(index), color_.apply(frame, converted),
                     std::to_string(plan.number));
    }
    // The sheet reaches disk only here, after every frame has been placed.
    void finish() override { writeImageFile(out_, sheet_.image(), settings_); }

  private:
    OutputColor color_;
    WriteSettings settings_;
    std::string out_;
    ContactSheet sheet_;
};

}  // namespace

WriteSettings writeSettingsFor(const Shot& options, const Scene& scene) {
    WriteSettings s;
    s.format = options.outFormat;
    // When no output depth is set, the format picks its default for the scene's depth.
    s.sampleType = options.outDepth.value_or(options.outFormat->defaultFor(scene.depth));
    s.compression = options.compression;
    s.quality = options.quality;
    if (scene.input) {
        s.source = &scene.input->info();
        s.windows = scene.windows;
        // The input's own compression, when it is written back in its own format.
        if (s.compression.empty() && s.source->format == options.outFormat->name)
            s.compression = s.source->compression;
    }
    s.colorSpace = options.outColorspace;
    s.policy = policyOf(options);
    return s;
}

std::unique_ptr<FrameOutput> makeFrameOutput(const Shot& options, const Scene& scene,
                                             const std::vector<FramePlan>& plans, int32_t width,
                                             int32_t height) {
    // A movie format takes precedence over a contact sheet; everything else writes one file per
    // frame.
    if (options.outFormat->movie)
        return std::make_unique<Movie>(options, scene, width, height);
    if (options.contactSheet)
        return std::make_unique<Sheet>(options, scene, plans.size(), width, height);
    return std::make_unique<ImageFiles>(options, scene);
}

}  // namespace mst
