// The host's parameter type for each kind of the parameter table.
#pragma once

#include "core/param_table.h"
#include "host_api/effect_api.h"

namespace mst {

// Each table kind maps to a host type: Percent to the host's fixed-point slider, FloatSlider to
// its float slider.
constexpr PF_ParamType paramTypeOf(ParamKind kind) {
    switch (kind) {
        case ParamKind::Path:
            return PF_Param_PATH;
        case ParamKind::Angle:
            return PF_Param_ANGLE;
        case ParamKind::Slider:
            return PF_Param_SLIDER;
        case ParamKind::Percent:
            return PF_Param_FIX_SLIDER;
        case ParamKind::FloatSlider:
            return PF_Param_FLOAT_SLIDER;
        case ParamKind::Checkbox:
            return PF_Param_CHECKBOX;
        case ParamKind::Popup:
            return PF_Param_POPUP;
        case ParamKind::Color:
            return PF_Param_COLOR;
        // Layer leaves the switch, so it reaches the fallback PF_Param_LAYER below, as does any
        // value outside the listed kinds.
        case ParamKind::Layer:
            break;
    }
    return PF_Param_LAYER;
}

}  // namespace mst
