// compositeByRule for a batch of stamp samples at once: the pixels that positions in mixed
// cells paint, gathered so that vector lanes can take them together. Every result is exactly
// compositeByRule's; compositeBatchPlain is the scalar twin the tests hold the lanes to.
#pragma once

#include <cstdint>

#include "core/stamp_compositing.h"

namespace mst {

// out[i] = compositeByRule<RULE>(state, colorOpacity, samples[i], bottoms[i]).
template <CompositeRule RULE, class P>
void compositeBatchPlain(const ColorState<P>& state, double colorOpacity, const P* samples,
                         const P* bottoms, int32_t count, P* out) {
    for (int32_t i = 0; i < count; ++i)
        out[i] = compositeByRule<RULE>(state, colorOpacity, samples[i], bottoms[i]);
}

// compositeBatchPlain under a rule chosen at run time.
template <class P>
void compositeBatchByRule(CompositeRule rule, const ColorState<P>& state, double colorOpacity,
                          const P* samples, const P* bottoms, int32_t count, P* out) {
    withCompositeRule(rule, [&]<CompositeRule RULE>() {
        compositeBatchPlain<RULE>(state, colorOpacity, samples, bottoms, count, out);
    });
}

// The same; 8-bit shape stamps and untinted layers in vector lanes, the rest by the plain loop.
// `noTransparentBottom` promises that no bottom has alpha 0
// (FrameSurfaces::outputHasNoTransparentPixel): a transparent top then leaves a bottom as it is,
// and the lanes skip it when out is bottoms.
void compositeBatch(CompositeRule rule, const ColorState<Pixel8>& state, double colorOpacity,
                    bool noTransparentBottom, const Pixel8* samples, const Pixel8* bottoms,
                    int32_t count, Pixel8* out);
void compositeBatch(CompositeRule rule, const ColorState<Pixel16>& state, double colorOpacity,
                    bool noTransparentBottom, const Pixel16* samples, const Pixel16* bottoms,
                    int32_t count, Pixel16* out);
void compositeBatch(CompositeRule rule, const ColorState<PixelFloat>& state, double colorOpacity,
                    bool noTransparentBottom, const PixelFloat* samples, const PixelFloat* bottoms,
                    int32_t count, PixelFloat* out);

}  // namespace mst
