/*
 * Builds a FrameEngine that renders each frame in this process. For each frame, render copies the
 * request's parameters and points the path parameter at FRAME_MASK_ID. It then builds the frame
 * record at a 1/downsample scale and runs renderFrame on a DirectRenderHost over the request, the
 * record and a mask made from the request's path. Any error code becomes a RunError; on success
 * the host's output image is returned.
 */
#include "renderer/direct_engine.h"

#include <algorithm>
#include <new>

#include "core/render_frame.h"
#include "host/frame_record.h"
#include "renderer/band_threads.h"
#include "renderer/direct_render_host.h"
#include "renderer/errors.h"

namespace mst {
namespace {

class DirectEngine : public FrameEngine {
  public:
    // A thread count below 1 is raised to 1; the BandThreads built here are reused by every frame
    // this engine renders.
    DirectEngine(int32_t threads, uint64_t maxImageBytes, const MathFunctions& math)
        : threads_(std::max(threads, 1)), maxImageBytes_(maxImageBytes), math_(math) {}

    OwnedImage render(const FrameRequest& frame, const ProgressCallback& onProgress) override {
        // The pre-render's record: the values as the host holds them, the path as the mask
        // the plug-in engine's host knows it by, the draft ratio 1/downsample.
        ParamDefs params = frame.params;
        params[PATH].u.path_d.path_id = FRAME_MASK_ID;
        const FrameParams record = frameRecordOf(
            params, PF_RationalScale{1, static_cast<uint32_t>(frame.downsample)}, math_.fmod);
        int32_t err = PF_Err_NONE;
        OwnedImage output;
        try {
            const std::unique_ptr<BezierPath> mask = makeMask(*frame.path);
            DirectRenderHost host(frame, record, *mask, math_, threads_, onProgress,
                                  maxImageBytes_);
            err = renderFrame(host);
            if (err == PF_Err_NONE)
                output = host.takeOutput();
        } catch (const std::bad_alloc&) {
            // An allocation failure while building the mask, the host or the frame is turned into
            // the out-of-memory code, so it is reported through the same message as any other
            // render error.
            err = PF_Err_OUT_OF_MEMORY;
        }
        if (err != PF_Err_NONE)
            throw RunError("the effect failed: " + describeRenderError(err, ""));
        return output;
    }

  private:
    BandThreads threads_;
    uint64_t maxImageBytes_;
    const MathFunctions& math_;
};

}  // namespace

std::unique_ptr<FrameEngine> makeDirectEngine(int32_t threads, uint64_t maxImageBytes,
                                              const MathFunctions& math) {
    return std::make_unique<DirectEngine>(threads, maxImageBytes, math);
}

}  // namespace mst
