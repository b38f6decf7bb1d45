// The per-pixel rules that paint a stamp sample into the output with the instance's colours,
// one pixel at a time or a run of equal samples at a time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "core/composite_rule.h"
#include "core/frame_params.h"
#include "core/instance_color.h"
#include "pixel/blend_operators.h"
#include "pixel/pixel_rows.h"

namespace mst {

namespace detail {

// True when the mix would give the centre colour exactly: every colour channel at full scale
// (integer depths only; in float, 0 x E is not 0 for an infinite E, nor -0 + 0 equal to -0).
template <class P>
bool isFullWeight(const P& s) {
    if constexpr (std::is_same_v<P, PixelFloat>) {
        return false;
    } else {
        constexpr auto FULL = PixelTraits<P>::MAX;
        return s.red == FULL && s.green == FULL && s.blue == FULL;
    }
}

// The centre alpha scaled by Color Opacity: low bits of the truncation in 8 and 16-bit.
template <class P>
typename PixelTraits<P>::Channel opacityAlpha(typename PixelTraits<P>::Channel alpha,
                                              double opacity) {
    using Channel = typename PixelTraits<P>::Channel;
    if constexpr (std::is_floating_point_v<Channel>) {
        return static_cast<float>(alpha * opacity);
    } else {
        return static_cast<Channel>(static_cast<uint32_t>(truncToInt(alpha * opacity)));
    }
}

}  // namespace detail

// The pixel X that stamp sample S paints over the output under a rule chosen once per frame. It
// depends on S and the instance's colours only, never on the output pixel. `keepDestination`
// is set where the rule leaves the output pixel as it is (a tinted layer's transparent sample).
template <CompositeRule RULE, class P>
inline P stampTop(const ColorState<P>& state, double colorOpacity, P sample,
                  bool& keepDestination) {
    using Channel = typename PixelTraits<P>::Channel;
    keepDestination = false;
    P top;
    if constexpr (RULE == CompositeRule::LayerUntinted) {
        // The layer is painted unchanged.
        top = sample;
    } else if constexpr (RULE == CompositeRule::LayerTint) {
        if (sample.alpha == 0) {
            keepDestination = true;
            return sample;
        }
        // The opaque layer pixel is the bottom, the opacity-scaled centre colour the top; the
        // layer's own alpha comes back afterwards.
        const Channel sampleAlpha = sample.alpha;
        sample.alpha = static_cast<Channel>(PixelTraits<P>::MAX);
        P tint = state.centerColor;
        tint.alpha = detail::opacityAlpha<P>(state.centerAlpha, colorOpacity);
        top = state.blendOperator(sample, tint);
        top.alpha = sampleAlpha;
    } else if constexpr (RULE == CompositeRule::ShapeFill) {
        // The stamp's alpha is coverage: the centre colour at coverage x A0.
        top = state.centerColor;
        top.alpha = PixelTraits<P>::scaleChannel(sample.alpha, state.centerAlpha);
    } else {
        // The stamp's channels weigh the centre colour against the edge colour:
        // X.c = (S.c P.c + (MAX - S.c) E.c) / MAX, X.a = S.a A0 / MAX.
        top.alpha = PixelTraits<P>::scaleChannel(sample.alpha, state.centerAlpha);
        const P& c = state.centerColor;
        const P& e = state.currentEdgeColor;
        if (detail::isFullWeight<P>(sample)) {
            // S.c at full scale gives exactly P.c.
            top.red = c.red;
            top.green = c.green;
            top.blue = c.blue;
        } else {
            top.red = PixelTraits<P>::mixChannels(sample.red, c.red, e.red);
            top.green = PixelTraits<P>::mixChannels(sample.green, c.green, e.green);
            top.blue = PixelTraits<P>::mixChannels(sample.blue, c.blue, e.blue);
        }
    }
    return top;
}

// The new value of output pixel D for stamp sample S under a rule chosen once per frame; each
// rule ends with D = over(D, X).
template <CompositeRule RULE, class P>
inline P compositeByRule(const ColorState<P>& state, double colorOpacity, P sample, P destination) {
    bool keepDestination = false;
    const P top = stampTop<RULE>(state, colorOpacity, sample, keepDestination);
    return keepDestination ? destination : compositeOver(destination, top);
}

// How the pixel X that a sample makes is painted over a run of output pixels, by the case of
// over it falls in: an opaque X replaces them, a transparent X fills only the transparent ones
// (or none, where the output has none), and only the rest mixes pixel by pixel.
enum class PaintCase : uint8_t { Keep, Replace, FillTransparent, Over };

template <class P>
struct StampPaint {
    P top{};
    PaintCase how = PaintCase::Over;
};

// The paint of sample S under a rule chosen once per frame. `noTransparentDestination`: no output
// pixel has alpha 0, nor will any (FrameSurfaces), so a transparent X leaves every pixel as it
// is. Applied to output pixel D it gives compositeByRule(S, D).
template <CompositeRule RULE, class P>
inline StampPaint<P> stampPaint(const ColorState<P>& state, double colorOpacity,
                                bool noTransparentDestination, const P& sample) {
    StampPaint<P> paint;
    bool keepDestination = false;
    paint.top = stampTop<RULE>(state, colorOpacity, sample, keepDestination);
    if (keepDestination) {
        paint.how = PaintCase::Keep;
    } else if (paint.top.alpha == PixelTraits<P>::MAX) {
        paint.how = PaintCase::Replace;
    } else if (paint.top.alpha == 0) {
        paint.how = noTransparentDestination ? PaintCase::Keep : PaintCase::FillTransparent;
    } else {
        paint.how = PaintCase::Over;
    }
    return paint;
}

// Paints out[0 .. count - 1].
template <class P>
inline void applyPaint(const StampPaint<P>& paint, P* out, int64_t count) {
    switch (paint.how) {
        case PaintCase::Keep:
            break;
        case PaintCase::Replace:
            fillPixels(out, count, paint.top);
            break;
        case PaintCase::FillTransparent:
            // over(D, X) with X.a = 0 is X where D.a = 0 and D elsewhere.
            for (int64_t k = 0; k < count; ++k) {
                if (out[k].alpha == 0)
                    out[k] = paint.top;
            }
            break;
        case PaintCase::Over:
            for (int64_t k = 0; k < count; ++k) {
                out[k] = compositeOver(out[k], paint.top);
            }
            break;
    }
}

// compositeByRule for the samples of one instance, a run of equal samples at a time. X depends
// on S alone, and a footprint is mostly long runs of one sample (outside the stamp, its flat
// inside), so the last sample's paint is kept and each run is painted by its case of over.
// Samples are matched by their bytes, so every result is compositeByRule's own.
template <CompositeRule RULE, class P>
class InstanceCompositor {
  public:
    InstanceCompositor(const ColorState<P>& state, double colorOpacity,
                       bool noTransparentDestination)
        : state_(state),
          colorOpacity_(colorOpacity),
          noTransparentDestination_(noTransparentDestination) {
        remake(P{});
    }

    // Paints `sample` over out[0 .. count - 1].
    void paintRun(const P& sample, P* out, int64_t count) {
        if (!samePixel(sample, lastSample_))
            remake(sample);
        applyPaint(paint_, out, count);
    }
    const ColorState<P>& colors() const { return state_; }
    double colorOpacity() const { return colorOpacity_; }
    bool noTransparentDestination() const { return noTransparentDestination_; }

  private:
    void remake(const P& sample) {
        lastSample_ = sample;
        paint_ = stampPaint<RULE>(state_, colorOpacity_, noTransparentDestination_, sample);
    }

    const ColorState<P>& state_;
    double colorOpacity_;
    bool noTransparentDestination_;
    P lastSample_{};
    StampPaint<P> paint_;
};

// The new value of output pixel D for stamp sample S: exactly one of three rules (the layer
// rule has its untinted case), each ending with D = over(D, X).
template <class P>
P compositeStampPixel(const ColorState<P>& state, const FrameParams& params, bool layerStampActive,
                      P sample, P destination) {
    return withCompositeRule(compositeRuleFor(params, layerStampActive), [&]<CompositeRule RULE>() {
        return compositeByRule<RULE>(state, params.colorOpacity, sample, destination);
    });
}

}  // namespace mst
