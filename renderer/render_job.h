// A render: the scene loaded from files (or made in code), then one frame or a sequence
// rendered by an engine and written out.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "renderer/cli_options.h"
#include "renderer/footage.h"
#include "renderer/frame_engine.h"
#include "renderer/svg_path.h"

namespace mst {

// What every frame shares: where its pictures come from and the mask in the frame's pixels.
struct Scene {
    std::unique_ptr<Footage> input;          // null: the built-in demo picture
    std::shared_ptr<const OwnedImage> demo;  // the demo picture, in the frame's depth
    std::unique_ptr<Footage> layer;
    std::shared_ptr<const ColorTransform> colorIn;
    MaskPath path;  // in the frame's pixels: the data window's, at the draft resolution
    PixelDepth depth = PixelDepth::Depth8;
    ImageWindows windows;  // the frame's windows, reduced for a draft
};

// Path data is checked before any image is read, so a usage error is reported as one even
// when a file is missing too. Throws UsageError or RunError.
Scene loadScene(const RenderOptions& options);

struct FramePlan {
    int32_t number;      // 1-based number in the sequence
    double timePercent;  // the frame's Time
    std::string file;    // where it is written (OUT itself for a single frame, a movie or a sheet)
};

// The frames to render: one frame at the options' Time, or frames firstFrame..lastFrame of
// the sequence, Time going evenly from timeFrom (frame 1) to timeTo (the last frame).
std::vector<FramePlan> planFrames(const RenderOptions& options);

// OUT with a frame number: a run of '#' is replaced by the number, zero-padded to the run's
// length; otherwise "_" and the number padded to `digits` go before the extension.
std::string frameFileName(const std::string& out, int32_t number, int32_t digits);

// The engine's request for `frame` of the scene, its pictures held in `holding` for as long
// as the request is used.
FrameRequest frameRequest(Scene& scene, const RenderOptions& options, const FramePlan& frame,
                          std::vector<std::shared_ptr<const OwnedImage>>& holding);

// Set by Ctrl-C while a render runs: frames in progress are cancelled through the effect's
// progress reports, and no further frame starts.
extern std::atomic<bool> renderInterrupted;

class Interrupted : public std::runtime_error {
  public:
    Interrupted() : std::runtime_error("interrupted") {}
};

// Renders and writes everything the options ask for. Throws UsageError, RunError or
// Interrupted.
void runRender(const RenderOptions& options);

}  // namespace mst
