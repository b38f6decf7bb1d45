// A render: the scene loaded from files (or made in code), then one frame or a sequence
// rendered by an engine and written out.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "renderer/cli_options.h"
#include "renderer/frame_engine.h"
#include "renderer/progress.h"
#include "renderer/svg_path.h"
#include "standin_host/standin_host.h"

namespace mst {

// What every frame shares: input and layer already in the frame's depth and resolution, the
// mask in the same pixels.
struct Scene {
    OwnedImage input;
    std::optional<OwnedImage> layer;
    MaskPath path;
};

// Path data is checked before any image is read, so a usage error is reported as one even
// when a file is missing too. Throws UsageError or RunError.
Scene loadScene(const RenderOptions& options);

struct FramePlan {
    int32_t number;      // 1-based number in the sequence
    double timePercent;  // the frame's Time
    std::string file;    // where it is written (OUT itself for a single frame or a strip)
};

// The frames to render: one frame at the options' Time, or frames firstFrame..lastFrame of
// the sequence, Time going evenly from timeFrom (frame 1) to timeTo (the last frame).
std::vector<FramePlan> planFrames(const RenderOptions& options);

// OUT with a frame number: a run of '#' is replaced by the number, zero-padded to the run's
// length; otherwise "_" and the number padded to `digits` go before the extension.
std::string frameFileName(const std::string& out, int32_t number, int32_t digits);

// The engine's request for frame `frame` of the scene (the scene and the options must outlive
// it).
FrameRequest frameRequest(const Scene& scene, const RenderOptions& options, const FramePlan& frame);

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
