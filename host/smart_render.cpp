// The smart render: one frame drawn by the render core through the host's calls.
#include "core/render_frame.h"
#include "host/entry_point.h"
#include "host/render_adapter.h"

namespace mst {

// The codes the core makes itself are the host's numbers for the same failures, so the core's
// result is the command's result as it stands.
static_assert(ERR_NONE == PF_Err_NONE);
static_assert(ERR_OUT_OF_MEMORY == PF_Err_OUT_OF_MEMORY);
static_assert(ERR_INTERNAL_STRUCT_DAMAGED == PF_Err_INTERNAL_STRUCT_DAMAGED);
static_assert(ERR_BAD_CALLBACK_PARAM == PF_Err_BAD_CALLBACK_PARAM);

PF_Err handleSmartRender(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra) {
    SuiteCache suites(in_data->pica_basicP);
    HostRenderAdapter host(in_data, out_data, extra, suites);
    return renderFrame(host);
}

}  // namespace mst
