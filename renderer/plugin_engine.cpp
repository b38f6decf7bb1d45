#include "renderer/plugin_engine.h"

#include "host/entry_point.h"
#include "renderer/errors.h"
#include "standin_host/standin_host.h"

namespace mst {
namespace {

class PluginEngine : public FrameEngine {
  public:
    PluginEngine(uint64_t maxImageBytes, const MathFunctions& math) : host_(EntryPointFunc) {
        host_.maxImageBytes = maxImageBytes;
        PF_ANSICallbacks& ansi = host_.ansi();
        ansi.atan2 = math.atan2;
        ansi.ceil = math.ceil;
        ansi.cos = math.cos;
        ansi.floor = math.floor;
        ansi.fmod = math.fmod;
        ansi.pow = math.pow;
        ansi.sin = math.sin;
        ansi.sqrt = math.sqrt;
        if (const PF_Err err = host_.setUp()) {
            throw RunError("the plug-in's setup failed: " + describeRenderError(err, ""));
        }
    }

    OwnedImage render(const FrameRequest& frame, const ProgressCallback& onProgress) override {
        // The host keeps its own copies of the images. A picture known by its owner (a still
        // shared by every frame) is copied once; the owner is kept, so no other picture can
        // take its place at the same address and pass for it.
        if (!frame.inputOwner || frame.inputOwner != lastInput_) {
            host_.input = *frame.input;
            lastInput_ = frame.inputOwner;
        }
        if (frame.layer == nullptr) {
            host_.layer.reset();
            lastLayer_.reset();
        } else if (!frame.layerOwner || frame.layerOwner != lastLayer_ || !host_.layer) {
            host_.layer = *frame.layer;
            lastLayer_ = frame.layerOwner;
        }
        host_.masks[FRAME_MASK_ID] = makeMask(*frame.path);
        host_.downsample = PF_RationalScale{1, static_cast<uint32_t>(frame.downsample)};
        for (int32_t i = PATH; i < PARAM_COUNT; ++i) {
            if (i == LAYER)
                continue;  // the host fills it from `layer` at check-out
            host_.param(i).u = frame.params[static_cast<size_t>(i)].u;
        }
        host_.param(PATH).u.path_d.path_id = FRAME_MASK_ID;
        host_.currentTime = frame.time;
        if (onProgress) {
            host_.onProgress = [&onProgress](int32_t current, int32_t total) -> PF_Err {
                return onProgress(current, total) ? STANDIN_CANCEL_CODE : PF_Err_NONE;
            };
        } else {
            host_.onProgress = nullptr;
        }

        host_.cancelRequested = frame.cancelled;
        OwnedImage output;
        const PF_Err err = host_.renderFrame(output);
        host_.onProgress = nullptr;
        host_.cancelRequested = nullptr;
        // The stand-in's records of the frame are not needed, and would grow with every frame.
        host_.progress.clear();
        host_.checkedOutParams.clear();
        if (err != PF_Err_NONE) {
            const PF_OutData& out = host_.outData();
            const std::string message =
                (out.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE) != 0 ? out.return_msg : "";
            throw RunError("the effect failed: " + describeRenderError(err, message));
        }
        return output;
    }

  private:
    StandinHost host_;
    std::shared_ptr<const OwnedImage> lastInput_;
    std::shared_ptr<const OwnedImage> lastLayer_;
};

}  // namespace

std::unique_ptr<FrameEngine> makePluginEngine(uint64_t maxImageBytes, const MathFunctions& math) {
    return std::make_unique<PluginEngine>(maxImageBytes, math);
}

}  // namespace mst
