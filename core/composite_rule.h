// Which compositing rule a frame's stamp pixels follow, and the one place where the rule,
// chosen at run time once per frame, becomes the template argument of the code it selects.
#pragma once

#include "core/frame_params.h"

namespace mst {

// The three rules of stamp compositing; the layer rule has its untinted case of its own.
enum class CompositeRule { LayerTint, LayerUntinted, ShapeFill, ShapeEdgeMix };

inline CompositeRule compositeRuleFor(const FrameParams& params, bool layerStampActive) {
    if (layerStampActive) {
        return params.colorOpacity == 0.0 ? CompositeRule::LayerUntinted : CompositeRule::LayerTint;
    }
    return params.edgeThickness == 0 ? CompositeRule::ShapeFill : CompositeRule::ShapeEdgeMix;
}

// Calls `f.template operator()<RULE>()` for the rule given, as `[&]<CompositeRule RULE>() {...}`
// is written, and returns its result.
template <class F>
decltype(auto) withCompositeRule(CompositeRule rule, F&& f) {
    switch (rule) {
        case CompositeRule::LayerTint:
            return f.template operator()<CompositeRule::LayerTint>();
        case CompositeRule::LayerUntinted:
            return f.template operator()<CompositeRule::LayerUntinted>();
        case CompositeRule::ShapeFill:
            return f.template operator()<CompositeRule::ShapeFill>();
        case CompositeRule::ShapeEdgeMix:
            break;
    }
    return f.template operator()<CompositeRule::ShapeEdgeMix>();
}

}  // namespace mst
