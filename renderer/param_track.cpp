/*
 * Finds a track's value at a frame: keySpan gives the keys on either side and a weight between
 * them, and the option's kind decides how the two values combine.
 */
#include "renderer/param_track.h"

#include <cmath>

namespace mst {
namespace {

uint8_t mixByte(uint8_t a, uint8_t b, double w) {
    return static_cast<uint8_t>(std::lround(mix(a, b, w)));
}

}  // namespace

ParamValue ParamTrack::at(const ParamOption& option, int64_t frame,
                          const ParamValue& fallback) const {
    if (keys.empty())
        return fallback;
    const KeySpan s = keySpan(keys, frame);
    const ParamValue& a = keys[s.before].value;
    const ParamValue& b = keys[s.after].value;
    // At weight zero the earlier key is returned as it stands.
    if (s.weight == 0.0)
        return a;
    // Starting from the earlier key keeps the fields the kind does not blend, such as alpha,
    // choice and the checkbox, from that key.
    ParamValue v = a;
    switch (option.kind) {
        case OptionKind::Angle:
        case OptionKind::Percent:
        case OptionKind::Real:
            v.number = mix(a.number, b.number, s.weight);
            break;
        case OptionKind::Integer:
            // Rounding after the mix keeps whole-number sliders whole.
            v.number = std::round(mix(a.number, b.number, s.weight));
            break;
        case OptionKind::Color:
            v.color.red = mixByte(a.color.red, b.color.red, s.weight);
            v.color.green = mixByte(a.color.green, b.color.green, s.weight);
            v.color.blue = mixByte(a.color.blue, b.color.blue, s.weight);
            break;
        case OptionKind::Checkbox:
        case OptionKind::Popup:
            break;  // held
    }
    return v;
}

}  // namespace mst
