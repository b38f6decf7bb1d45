// Vector lanes for compositeBatch, one pixel per lane, compiled for every instruction set
// Highway targets and chosen at run time; builds without Highway use the plain loop.
#include "core/composite_batch.h"

#include <algorithm>
#include <cstring>

#ifndef MST_COMPOSITE_BATCH_MODES
#define MST_COMPOSITE_BATCH_MODES
namespace mst {
// The 8-bit lanes' top X, before the over step.
constexpr int32_t TOP_FILL = 0;      // {(S.a A0) / 255, P.r, P.g, P.b}
constexpr int32_t TOP_EDGE_MIX = 1;  // that alpha, X.c = (S.c P.c + (255 - S.c) E.c) / 255
constexpr int32_t TOP_SAMPLE = 2;    // S itself
}  // namespace mst
#endif

#if defined(MST_HAVE_HIGHWAY)

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "core/composite_batch.cpp"
#include <hwy/foreach_target.h>  // re-includes this file once per target
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace mst {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// 8-bit, each pixel one 32-bit lane (alpha in the low byte): the top X of `mode`, then
// over(D, X) (pixel/blend_operators.h), with every division exact: x / 255 for x <= 65025
// is (x 32897) >> 23, and over's quotient of n <= 130050 by a <= 255 is the truncated float
// quotient (the rounding, below n / (a 2^24), stays under the 1 / a that separates a
// quotient from the next whole number).
void Composite8(int32_t mode, uint32_t centre, uint32_t edge, bool noTransparentBottom,
                const uint32_t* samples, const uint32_t* bottoms, int32_t count, uint32_t* out) {
    if (count <= 0)
        return;
    (void)noTransparentBottom;  // a shortcut of the vector lanes only
    size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<uint32_t> du;
    const hn::RebindToSigned<decltype(du)> di;
    const hn::Rebind<float, decltype(du)> df;
    using VU = hn::Vec<decltype(du)>;
    const size_t lanes = hn::Lanes(du);
    const auto byteMask = hn::Set(du, 0xFFu);
    const auto full = hn::Set(du, 255u);
    const auto share = hn::Set(du, 256u);
    const auto div255 = hn::Set(du, 32897u);
    const auto zero = hn::Zero(du);
    auto byteAt = [&](VU word, int c) {
        return hn::And(hn::ShiftRightSame(word, 8 * c), byteMask);
    };
    auto over255 = [&](VU x) { return hn::ShiftRight<23>(hn::Mul(x, div255)); };
    const auto centreAlpha = hn::Set(du, centre & 0xFFu);
    const auto centreColour = hn::Set(du, centre & 0xFFFFFF00u);
    VU centreC[4], edgeC[4];
    for (int c = 1; c < 4; ++c) {
        centreC[c] = hn::Set(du, (centre >> (8 * c)) & 0xFFu);
        edgeC[c] = hn::Set(du, (edge >> (8 * c)) & 0xFFu);
    }
    // X depends on S alone: a vector whose samples all equal the last one made reuses its X,
    // and where X is opaque (over gives X) or, over visible bottoms, transparent (over gives D)
    // needs no bottom read.
    enum class Known { Opaque, Keeps, Other };
    VU lastSample = hn::Set(du, ~samples[0]);
    VU lastTop = zero;
    Known lastKnown = Known::Other;
    const bool inPlace = out == bottoms;
    auto topOf = [&](VU s) {
        VU x = s;
        if (mode != TOP_SAMPLE) {
            const auto xa = over255(hn::Mul(hn::And(s, byteMask), centreAlpha));
            if (mode == TOP_FILL) {
                x = hn::Or(centreColour, xa);
            } else {
                x = xa;
                for (int c = 1; c < 4; ++c) {
                    const auto sc = byteAt(s, c);
                    const auto mixed = over255(
                        hn::Add(hn::Mul(sc, centreC[c]), hn::Mul(hn::Sub(full, sc), edgeC[c])));
                    x = hn::Or(x, hn::ShiftLeftSame(mixed, 8 * c));
                }
            }
        }
        // The last lane's: the next vector goes on from there.
        const uint32_t top = hn::ExtractLane(x, lanes - 1);
        lastSample = hn::Set(du, hn::ExtractLane(s, lanes - 1));
        lastTop = hn::Set(du, top);
        lastKnown = (top & 0xFFu) == 0xFFu                                 ? Known::Opaque
                    : (top & 0xFFu) == 0 && noTransparentBottom && inPlace ? Known::Keeps
                                                                           : Known::Other;
        return x;
    };
    // over(D, X): X where D.a = 0 or X.a = MAX, else D where X.a = 0, else the mix.
    auto over = [&](VU d, VU x) {
        const auto xa = hn::And(x, byteMask);
        const auto da = hn::And(d, byteMask);
        const auto takeTop = hn::Or(hn::Eq(da, zero), hn::Eq(xa, full));
        const auto takeBottom = hn::Eq(xa, zero);
        const auto settled = hn::IfThenElse(takeTop, x, d);
        if (hn::AllTrue(du, hn::Or(takeTop, takeBottom)))
            return settled;
        const auto t = hn::ShiftRight<8>(hn::Mul(hn::Sub(share, xa), da));
        const auto a = hn::Min(hn::Add(xa, t), full);
        const auto af = hn::ConvertTo(df, hn::BitCast(di, a));
        VU mixed = a;
        for (int c = 1; c < 4; ++c) {
            const auto n = hn::Add(hn::Mul(byteAt(x, c), xa), hn::Mul(byteAt(d, c), t));
            const auto q = hn::BitCast(
                du, hn::ConvertTo(di, hn::Div(hn::ConvertTo(df, hn::BitCast(di, n)), af)));
            mixed = hn::Or(mixed, hn::ShiftLeftSame(hn::Min(q, full), 8 * c));
        }
        return hn::IfThenElse(hn::Or(takeTop, takeBottom), settled, mixed);
    };
    for (; i + lanes <= static_cast<size_t>(count); i += lanes) {
        const auto s = hn::LoadU(du, samples + i);
        VU x;
        if (hn::AllTrue(du, hn::Eq(s, lastSample))) {
            if (lastKnown == Known::Opaque) {
                hn::StoreU(lastTop, du, out + i);
                continue;
            }
            if (lastKnown == Known::Keeps)
                continue;
            x = lastTop;
        } else {
            x = topOf(s);
        }
        hn::StoreU(over(hn::LoadU(du, bottoms + i), x), du, out + i);
    }
    if (i < static_cast<size_t>(count)) {
#if HWY_TARGET <= HWY_AVX2
        // The last few by masked loads and a masked store, which touch no memory past count.
        const auto valid = hn::FirstN(du, static_cast<size_t>(count) - i);
        const auto x = topOf(hn::MaskedLoad(valid, du, samples + i));
        hn::BlendedStore(over(hn::MaskedLoad(valid, du, bottoms + i), x), valid, du, out + i);
        i = static_cast<size_t>(count);
#else
        // The last few through a vector of their own, its spare lanes filled and dropped.
        alignas(64) uint32_t tailS[hn::MaxLanes(du)] = {};
        alignas(64) uint32_t tailD[hn::MaxLanes(du)] = {};
        const size_t rest = static_cast<size_t>(count) - i;
        for (size_t k = 0; k < rest; ++k) {
            tailS[k] = samples[i + k];
            tailD[k] = bottoms[i + k];
        }
        hn::Store(over(hn::Load(du, tailD), topOf(hn::Load(du, tailS))), du, tailD);
        for (size_t k = 0; k < rest; ++k)
            out[i + k] = tailD[k];
        i = static_cast<size_t>(count);
#endif
    }
#endif
    // The tail through the plain rule.
    for (; i < static_cast<size_t>(count); ++i) {
        Pixel8 s, d, c, e;
        std::memcpy(&s, samples + i, 4);
        std::memcpy(&d, bottoms + i, 4);
        std::memcpy(&c, &centre, 4);
        std::memcpy(&e, &edge, 4);
        ColorState<Pixel8> state;
        state.centerColor = c;
        state.centerAlpha = c.alpha;
        state.currentEdgeColor = e;
        Pixel8 r;
        switch (mode) {
            case TOP_FILL:
                r = compositeByRule<CompositeRule::ShapeFill>(state, 0.0, s, d);
                break;
            case TOP_EDGE_MIX:
                r = compositeByRule<CompositeRule::ShapeEdgeMix>(state, 0.0, s, d);
                break;
            default:
                r = compositeByRule<CompositeRule::LayerUntinted>(state, 0.0, s, d);
                break;
        }
        std::memcpy(out + i, &r, 4);
    }
}

// 16-bit, each pixel one 64-bit lane (alpha in the low 16 bits), for batches whose instance
// colours lie in 0..32768 (compositeBatch checks): the top X of `mode`, then over(D, X). With
// every channel in that range no product passes 2^31, so the 32-bit unsigned mix and the 64-bit
// signed over compute the same values in 64-bit lanes, and over's quotient of n <= 2^31 by
// a <= 32768 is the truncated double quotient (the rounding, below 2^-36, stays under the
// 1 / a that separates it from the next whole number). A vector holding a channel above 32768
// goes through the plain rule.
void Composite16(int32_t mode, uint64_t centre, uint64_t edge, const uint64_t* samples,
                 const uint64_t* bottoms, int32_t count, uint64_t* out) {
    size_t i = 0;
    Pixel16 centrePixel, edgePixel;
    std::memcpy(&centrePixel, &centre, 8);
    std::memcpy(&edgePixel, &edge, 8);
    auto plain = [&](size_t k) {
        Pixel16 s, d, r;
        std::memcpy(&s, samples + k, 8);
        std::memcpy(&d, bottoms + k, 8);
        ColorState<Pixel16> state;
        state.centerColor = centrePixel;
        state.centerAlpha = centrePixel.alpha;
        state.currentEdgeColor = edgePixel;
        switch (mode) {
            case TOP_FILL:
                r = compositeByRule<CompositeRule::ShapeFill>(state, 0.0, s, d);
                break;
            case TOP_EDGE_MIX:
                r = compositeByRule<CompositeRule::ShapeEdgeMix>(state, 0.0, s, d);
                break;
            default:
                r = compositeByRule<CompositeRule::LayerUntinted>(state, 0.0, s, d);
                break;
        }
        std::memcpy(out + k, &r, 8);
    };
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<uint64_t> d64;
    const hn::RebindToSigned<decltype(d64)> di64;
    const hn::Repartition<uint32_t, decltype(d64)> d32;
    const hn::Repartition<uint16_t, decltype(d64)> d16;
    const hn::Rebind<double, decltype(d64)> dd;
    using V = hn::Vec<decltype(d64)>;
    const size_t lanes = hn::Lanes(d64);
    const auto mask16 = hn::Set(d64, 0xFFFFu);
    const auto full = hn::Set(d64, 32768u);
    const auto zero = hn::Zero(d64);
    const auto fullScale16 = hn::Set(d16, uint16_t{32768});
    auto channel = [&](V v, int c) { return hn::And(hn::ShiftRightSame(v, 16 * c), mask16); };
    // Products of values below 2^32, each in its lane's low half.
    auto product = [&](V a, V b) { return hn::MulEven(hn::BitCast(d32, a), hn::BitCast(d32, b)); };
    auto above = [&](V v) { return hn::Gt(hn::BitCast(d16, v), fullScale16); };
    const auto centreAlpha = hn::Set(d64, centre & 0xFFFFu);
    const auto centreColour = hn::Set(d64, centre & ~uint64_t{0xFFFF});
    V centreC[4], edgeC[4];
    for (int c = 1; c < 4; ++c) {
        centreC[c] = hn::Set(d64, (centre >> (16 * c)) & 0xFFFFu);
        edgeC[c] = hn::Set(d64, (edge >> (16 * c)) & 0xFFFFu);
    }
    for (; i + lanes <= static_cast<size_t>(count); i += lanes) {
        const auto s = hn::LoadU(d64, samples + i);
        const auto d = hn::LoadU(d64, bottoms + i);
        if (!hn::AllFalse(d16, hn::Or(above(s), above(d)))) {
            for (size_t k = 0; k < lanes; ++k)
                plain(i + k);
            continue;
        }
        V x = s;
        if (mode != TOP_SAMPLE) {
            const auto xa = hn::ShiftRight<15>(product(channel(s, 0), centreAlpha));
            if (mode == TOP_FILL) {
                x = hn::Or(centreColour, xa);
            } else {
                x = xa;
                for (int c = 1; c < 4; ++c) {
                    const auto sc = channel(s, c);
                    const auto mixed = hn::ShiftRight<15>(
                        hn::Add(product(sc, centreC[c]), product(hn::Sub(full, sc), edgeC[c])));
                    x = hn::Or(x, hn::ShiftLeftSame(mixed, 16 * c));
                }
            }
        }
        const auto xa = channel(x, 0);
        const auto da = channel(d, 0);
        const auto takeTop = hn::Or(hn::Eq(da, zero), hn::Eq(xa, full));
        const auto takeBottom = hn::Eq(xa, zero);
        const auto settled = hn::IfThenElse(takeTop, x, d);
        if (hn::AllTrue(d64, hn::Or(takeTop, takeBottom))) {
            hn::StoreU(settled, d64, out + i);
            continue;
        }
        const auto t = hn::ShiftRight<15>(product(hn::Sub(full, xa), da));
        const auto a = hn::Min(hn::Add(xa, t), full);
        const auto af = hn::ConvertTo(dd, hn::BitCast(di64, a));
        V mixed = a;
        for (int c = 1; c < 4; ++c) {
            const auto n = hn::Add(product(channel(x, c), xa), product(channel(d, c), t));
            const auto q = hn::BitCast(
                d64, hn::ConvertTo(di64, hn::Div(hn::ConvertTo(dd, hn::BitCast(di64, n)), af)));
            mixed = hn::Or(mixed, hn::ShiftLeftSame(hn::Min(q, full), 16 * c));
        }
        hn::StoreU(hn::IfThenElse(hn::Or(takeTop, takeBottom), settled, mixed), d64, out + i);
    }
#endif
    for (; i < static_cast<size_t>(count); ++i)
        plain(i);
}

}  // namespace HWY_NAMESPACE
}  // namespace mst
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace mst {

HWY_EXPORT(Composite8);
HWY_EXPORT(Composite16);

void compositeBatch(CompositeRule rule, const ColorState<Pixel8>& state, double colorOpacity,
                    bool noTransparentBottom, const Pixel8* samples, const Pixel8* bottoms,
                    int32_t count, Pixel8* out) {
    uint32_t centre, edge;
    // The centre colour's own alpha is A0 (prepareInstanceColor keeps both).
    Pixel8 c = state.centerColor;
    c.alpha = state.centerAlpha;
    std::memcpy(&centre, &c, 4);
    std::memcpy(&edge, &state.currentEdgeColor, 4);
    auto lanes = [&](auto mode) {
        HWY_DYNAMIC_DISPATCH(Composite8)
        (mode, centre, edge, noTransparentBottom, reinterpret_cast<const uint32_t*>(samples),
         reinterpret_cast<const uint32_t*>(bottoms), count, reinterpret_cast<uint32_t*>(out));
    };
    switch (rule) {
        case CompositeRule::ShapeFill:
            lanes(TOP_FILL);
            break;
        case CompositeRule::ShapeEdgeMix:
            lanes(TOP_EDGE_MIX);
            break;
        case CompositeRule::LayerUntinted:
            lanes(TOP_SAMPLE);
            break;
        case CompositeRule::LayerTint:
            compositeBatchPlain<CompositeRule::LayerTint>(state, colorOpacity, samples, bottoms,
                                                          count, out);
            break;
    }
}

void compositeBatch(CompositeRule rule, const ColorState<Pixel16>& state, double colorOpacity, bool,
                    const Pixel16* samples, const Pixel16* bottoms, int32_t count, Pixel16* out) {
    Pixel16 c = state.centerColor;
    c.alpha = state.centerAlpha;
    const Pixel16& e = state.currentEdgeColor;
    auto inRange = [](const Pixel16& p) {
        return std::max({p.alpha, p.red, p.green, p.blue}) <= CHANNEL_MAX_16;
    };
    const int32_t mode = rule == CompositeRule::ShapeFill       ? TOP_FILL
                         : rule == CompositeRule::ShapeEdgeMix  ? TOP_EDGE_MIX
                         : rule == CompositeRule::LayerUntinted ? TOP_SAMPLE
                                                                : -1;
    if (mode < 0 || !inRange(c) || !inRange(e)) {
        compositeBatchByRule(rule, state, colorOpacity, samples, bottoms, count, out);
        return;
    }
    uint64_t centre, edge;
    std::memcpy(&centre, &c, 8);
    std::memcpy(&edge, &e, 8);
    HWY_DYNAMIC_DISPATCH(Composite16)
    (mode, centre, edge, reinterpret_cast<const uint64_t*>(samples),
     reinterpret_cast<const uint64_t*>(bottoms), count, reinterpret_cast<uint64_t*>(out));
}

void compositeBatch(CompositeRule rule, const ColorState<PixelFloat>& state, double colorOpacity,
                    bool, const PixelFloat* samples, const PixelFloat* bottoms, int32_t count,
                    PixelFloat* out) {
    compositeBatchByRule(rule, state, colorOpacity, samples, bottoms, count, out);
}

}  // namespace mst
#endif  // HWY_ONCE

#else  // no Highway

namespace mst {

void compositeBatch(CompositeRule rule, const ColorState<Pixel8>& state, double colorOpacity, bool,
                    const Pixel8* samples, const Pixel8* bottoms, int32_t count, Pixel8* out) {
    compositeBatchByRule(rule, state, colorOpacity, samples, bottoms, count, out);
}

void compositeBatch(CompositeRule rule, const ColorState<Pixel16>& state, double colorOpacity, bool,
                    const Pixel16* samples, const Pixel16* bottoms, int32_t count, Pixel16* out) {
    compositeBatchByRule(rule, state, colorOpacity, samples, bottoms, count, out);
}

void compositeBatch(CompositeRule rule, const ColorState<PixelFloat>& state, double colorOpacity,
                    bool, const PixelFloat* samples, const PixelFloat* bottoms, int32_t count,
                    PixelFloat* out) {
    compositeBatchByRule(rule, state, colorOpacity, samples, bottoms, count, out);
}

}  // namespace mst

#endif
