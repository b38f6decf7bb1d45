// Declares the effect's parameters from the parameter table, in index order.
#include <cstring>

#include "core/param_table.h"
#include "host/entry_point.h"
#include "host/param_types.h"

namespace mst {
namespace {

constexpr PF_Fixed fixedOf(double v) {
    return static_cast<int32_t>(v) * 65536;
}

// A slider's range and default in the type its definition holds them in.
template <class T, class SliderDef>
void fillSlider(SliderDef& d, const ParamSpec& s) {
    d.valid_min = static_cast<T>(s.validMin);
    d.valid_max = static_cast<T>(s.validMax);
    d.slider_min = static_cast<T>(s.sliderMin);
    d.slider_max = static_cast<T>(s.sliderMax);
    d.value = static_cast<T>(s.dflt);
    d.dephault = static_cast<T>(s.dflt);
}

// The host's definition of one table row, cleared first: the host reads every field.
PF_ParamDef declarationOf(const ParamSpec& s) {
    PF_ParamDef def;
    std::memset(&def, 0, sizeof def);
    def.param_type = paramTypeOf(s.kind);
    switch (s.kind) {
        case ParamKind::Path:
            def.u.path_d.dephault = 0;
            break;
        case ParamKind::Angle:
            def.u.ad.value = def.u.ad.dephault = fixedOf(s.dflt);
            break;
        case ParamKind::Slider: {
            fillSlider<int32_t>(def.u.sd, s);
            break;
        }
        case ParamKind::Percent: {
            // 0..100 with one decimal.
            PF_FixedSliderDef& d = def.u.fd;
            d.valid_min = d.slider_min = 0;
            d.valid_max = d.slider_max = fixedOf(100);
            d.value = d.dephault = fixedOf(s.dflt);
            d.precision = 1;
            d.display_flags |= PF_ValueDisplayFlag_PERCENT;
            break;
        }
        case ParamKind::FloatSlider: {
            // The default is single precision, widened to double for the value.
            PF_FloatSliderDef& d = def.u.fs_d;
            fillSlider<float>(d, s);
            d.precision = 2;
            d.display_flags = 0;
            d.curve_tolerance = 0.05f;
            break;
        }
        case ParamKind::Checkbox:
            def.u.bd.value = def.u.bd.dephault = static_cast<int32_t>(s.dflt);
            def.u.bd.nameptr = "";
            break;
        case ParamKind::Popup: {
            PF_PopupDef& d = def.u.pd;
            d.num_choices = static_cast<int16_t>(popupChoiceCount(s.id));
            d.dephault = static_cast<int16_t>(s.dflt);
            d.value = d.dephault;
            d.namesptr = s.choices;
            break;
        }
        case ParamKind::Color:
            def.u.cd.value = s.colorDefault;
            def.u.cd.dephault = def.u.cd.value;
            break;
        case ParamKind::Layer:
            def.u.ld.dephault = PF_LayerDefault_NONE;
            break;
    }
    def.id = s.id;
    return def;
}

}  // namespace

PF_Err handleParamsSetup(PF_InData* in_data, PF_OutData* out_data) {
    // Every refusal ends the declarations with its code, the first one's included: a panel
    // without its "Path" would shift every later index.
    for (const ParamSpec& s : PARAM_TABLE) {
        PF_ParamDef def = declarationOf(s);
        in_data->utils->ansi.strcpy(def.name, s.label);
        if (const PF_Err err = in_data->inter.add_param(in_data->effect_ref, -1, &def))
            return err;
    }
    out_data->num_params = PARAM_COUNT;
    return PF_Err_NONE;
}

}  // namespace mst
