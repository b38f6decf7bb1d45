// One effect parameter over the shot: a value, or keys. Numbers (angles, sliders,
// percentages) interpolate as numbers, so an angle key of 720 is two turns; whole-number
// sliders round to the nearest whole number; a colour interpolates per channel; popups and the
// checkbox hold each key's value until the next.
#pragma once

#include <vector>

#include "renderer/keyframes.h"
#include "renderer/panel.h"

namespace mst {

struct ParamTrack {
    // One key for a plain value; none for the panel's default.
    std::vector<Key<ParamValue>> keys;

    bool animated() const { return keys.size() > 1; }
    // The value at `frame`; `fallback` when there are no keys.
    ParamValue at(const ParamOption& option, int64_t frame, const ParamValue& fallback) const;
};

}  // namespace mst
