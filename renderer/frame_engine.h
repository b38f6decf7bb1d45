// An engine renders one frame of a shot from that frame's images, mask and parameter values.
// Two engines exist: the plug-in's entry point driven on the stand-in host, exactly as the
// host drives it, and the render core called directly. Both give the same bytes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/param_table.h"
#include "host_api/effect_api.h"
#include "renderer/svg_path.h"
#include "standin_host/owned_image.h"

namespace mst {

// Everything one frame needs, already in the frame's depth and resolution.
struct FrameRequest {
    const OwnedImage* input = nullptr;  // the effect's layer at this frame; required
    const OwnedImage* layer = nullptr;  // the Layer parameter's image; null when none is chosen
    const MaskPath* path = nullptr;     // the mask at this frame, in the input's pixels; required
    // Every parameter's value at this frame in the host's units, indexed by ParamId. Path and
    // Layer are taken from `path` and `layer`.
    std::array<PF_ParamDef, PARAM_COUNT> params{};
    int32_t downsample = 1;  // the host's draft ratio 1/downsample
    int32_t time = 0;        // the host's current time of the frame, in frames
    // Asked between the engine's own steps (a layer stamp's samples, say); true stops the
    // frame as a cancel does. Null: never.
    std::function<bool()> cancelled;
    // The owners of `input` and `layer`, when shared: an engine may keep one to know the same
    // picture in a later frame (a still) without copying it again.
    std::shared_ptr<const OwnedImage> inputOwner;
    std::shared_ptr<const OwnedImage> layerOwner;
};

// Receives the effect's progress reports; answering true cancels the frame.
using ProgressCallback = std::function<bool(int32_t current, int32_t total)>;

class FrameEngine {
  public:
    virtual ~FrameEngine() = default;
    // Renders one frame into a new image of the input's size and depth. Throws RunError with
    // the effect's error explained (a cancelled frame is an error too).
    virtual OwnedImage render(const FrameRequest& frame, const ProgressCallback& onProgress) = 0;
};

enum class EngineKind { Direct, Plugin };

// The mask id a frame's path goes by: what the Path parameter holds in every frame record.
constexpr uint32_t FRAME_MASK_ID = 1;

// A new engine. An engine renders one frame at a time; workers rendering frames at once each
// make their own. `threads` is what one frame may use (the plug-in engine uses one); 0 or less
// means every core.
std::unique_ptr<FrameEngine> makeFrameEngine(EngineKind kind, int32_t threads);

// What an error code from the effect means, for the user; `hostMessage` is what the effect
// asked the host to show, if anything.
std::string describeRenderError(int32_t err, const std::string& hostMessage);

}  // namespace mst
