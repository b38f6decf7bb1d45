// The frame's parameter record as the smart pre-render makes it: the parameter values read from
// the host's definitions, then buildFrameParams at the frame's downsample ratio. The stand-in's
// renderer builds its records for the render core through the same two steps.
#pragma once

#include <array>

#include "core/frame_params.h"
#include "core/param_table.h"
#include "host_api/effect_api.h"

namespace mst {

// Parameter definitions indexed by ParamId.
using ParamDefs = std::array<PF_ParamDef, PARAM_COUNT>;

// The values of the parameters the record is built from ("Layer" is not one), in the form
// the host delivers them.
RawParamValues rawParamValuesOf(const ParamDefs& defs);

// The record for those values at the host's horizontal downsample ratio, with `remainder` (the
// host's ANSI fmod) for the angles.
FrameParams frameRecordOf(const ParamDefs& defs, const PF_RationalScale& downsampleX,
                          RemainderFunction remainder);

}  // namespace mst
