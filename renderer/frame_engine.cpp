/*
 * Builds the engine a render asks for, and turns an effect's error code into a message for the
 * user, with the host's own message appended when there is one.
 */
#include "renderer/frame_engine.h"

#include <algorithm>
#include <thread>
#include "host_api/effect_api.h"

#include "renderer/direct_engine.h"
#include "renderer/plugin_engine.h"
#include "standin_host/standin_host.h"

namespace mst {

std::unique_ptr<FrameEngine> makeFrameEngine(EngineKind kind, int32_t threads) {
    if (kind == EngineKind::Plugin)
        return makePluginEngine();
    // hardware_concurrency can report 0 when it cannot tell, so at least one thread is used; the
    // plug-in engine has already returned by here and ignores `threads`.
    if (threads <= 0)
        threads = std::max<int32_t>(1, static_cast<int32_t>(std::thread::hardware_concurrency()));
    return makeDirectEngine(threads);
}

std::string describeRenderError(int32_t err, const std::string& hostMessage) {
    std::string meaning;
    switch (err) {
        case PF_Err_OUT_OF_MEMORY:
            meaning = "out of memory (error 4)";
            break;
        case PF_Err_INTERNAL_STRUCT_DAMAGED:
            meaning = "internal structure damaged (error 512)";
            break;
        case PF_Err_BAD_CALLBACK_PARAM:
            meaning = "bad callback parameter (error 516)";
            break;
        case ERR_SURFACE_MISMATCH:
            meaning = "the output image does not fit the input (surface mismatch, error 255)";
            break;
        case STANDIN_CANCEL_CODE:
            meaning = "cancelled";
            break;
        default:
            meaning = "error " + std::to_string(err);
            break;
    }
    // E.g. an unlisted code 7 with host message "bad frame" gives "error 7: bad frame".
    return hostMessage.empty() ? meaning : meaning + ": " + hostMessage;
}

}  // namespace mst
