/*
 * Turns the host's parameter definitions into the frame's parameter record in two steps.
 * rawParamValuesOf copies each value out of the union member its parameter was declared with.
 * frameRecordOf then hands those values, the downsample ratio and the remainder function to
 * buildFrameParams.
 */
#include "host/frame_record.h"

namespace mst {

RawParamValues rawParamValuesOf(const ParamDefs& defs) {
    // Looks up a definition by ParamId and returns its union by reference.
    auto p = [&defs](ParamId id) -> const PF_ParamDefUnion& {
        return defs[static_cast<size_t>(id)].u;
    };
    RawParamValues raw;
    raw.path = p(PATH).path_d.path_id;
    raw.offset = p(OFFSET).ad.value;
    raw.number = p(NUMBER).sd.value;
    raw.length = p(LENGTH).fd.value;
    raw.time = p(TIME).fd.value;
    raw.width = p(WIDTH).fs_d.value;
    raw.angle = p(ANGLE).ad.value;
    raw.fixedAngle = p(FIXED_ANGLE).bd.value;
    raw.shape = p(SHAPE).pd.value;
    raw.inner = p(INNER).fd.value;
    raw.sides = p(N_SIDES).sd.value;
    raw.edgeThickness = p(EDGE_THICKNESS).sd.value;
    raw.edgeMode = p(EDGE_MODE).pd.value;
    raw.edgeLightness = p(EDGE_LIGHTNESS).fs_d.value;
    raw.edgeColor = p(EDGE_COLOR).cd.value;
    raw.blendMode = p(COLOR_BLEND_MODE).pd.value;
    raw.colorOpacity = p(COLOR_OPACITY).fd.value;
    raw.background = p(BACKGROUND).pd.value;
    return raw;
}

FrameParams frameRecordOf(const ParamDefs& defs, const PF_RationalScale& downsampleX,
                          RemainderFunction remainder) {
    // Only the ratio's numerator and denominator are passed on, unchecked here, so a zero or
    // negative ratio reaches buildFrameParams as it is.
    return buildFrameParams(rawParamValuesOf(defs), downsampleX.num, downsampleX.den, remainder);
}

}  // namespace mst
