// The frame's instance stage: the path walk with the colouring and drawing of each instance,
// in the frame's depth, by the host's sampler or in bands by the core's own.
#pragma once

#include <cstdint>

#include "core/frame_holdings.h"
#include "core/frame_params.h"
#include "core/instance_splat.h"
#include "core/render_host.h"
#include "core/stamp.h"

namespace mst {

// Walks the path and draws every visible instance into the output; the path and the colour
// service are taken through `held`.
void walkPath(const FrameParams& params, const FrameSurfaces& surfaces, const Stamp& stamp,
              bool layerStampActive, RenderHost& host, FrameHoldings& held, int32_t& err);

}  // namespace mst
