// Vector lanes for the batch sampler, one position per lane, compiled for every instruction set
// Highway targets and chosen at run time. Builds without Highway (the Windows plug-in, which
// never samples in batches) use the plain form.
#include "pixel/bilinear_batch.h"

#include <cstring>

#if defined(MST_HAVE_HIGHWAY)

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "pixel/bilinear_batch.cpp"
#include <hwy/foreach_target.h>  // re-includes this file once per target
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace mst {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// 8-bit. With w = (65536 - fx or fx) x (65536 - fy or fy):
//   A = Σ w a,  C = Σ w a c,  alpha = (A + 2^31) >> 32,  c = (C + ⌊A / 2⌋) / A (truncated).
// Each row's sum over x, wx0 a c + wx1 a' c', is below 65536 x 65025 < 2^32, so it is formed in
// 32-bit lanes; the sum over y (below 2^49) and everything after it in doubles, where every
// step is exact: the integers stay below 2^53, and a quotient below 256 of integers below 2^50
// is never rounded across a whole number (its distance from one, at least 1 / A > 2^-40,
// exceeds the rounding, at most 2^-45). The equal-alpha shortcut of the scalar blend gives
// these same values.
void SampleBatch8(const uint32_t* pixels, int32_t columns, const int32_t* u, const int32_t* v,
                  int32_t count, uint32_t* out) {
    size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<int32_t> di;
    const hn::RebindToUnsigned<decltype(di)> du;
    const hn::Half<decltype(di)> dih;
    const hn::RebindToUnsigned<decltype(dih)> duh;
    const hn::Rebind<double, decltype(dih)> dd;
    using VU = hn::Vec<decltype(du)>;
    const size_t lanes = hn::Lanes(di);
    const auto one = hn::Set(di, 1);
    const auto cols = hn::Set(di, columns);
    const auto fraction = hn::Set(du, 0xFFFFu);
    const auto unit = hn::Set(du, 65536u);
    const auto byteMask = hn::Set(du, 0xFFu);
    const auto signBit = hn::Set(dih, INT32_MIN);
    const auto twoPow31 = hn::Set(dd, 2147483648.0);
    const auto twoPowMinus32 = hn::Set(dd, 1.0 / 4294967296.0);
    const auto half = hn::Set(dd, 0.5);
    const auto zero = hn::Zero(dd);
    for (; i + lanes <= static_cast<size_t>(count); i += lanes) {
        const auto vu = hn::LoadU(di, u + i);
        const auto vv = hn::LoadU(di, v + i);
        const auto index = hn::Add(hn::Mul(hn::ShiftRight<16>(vv), cols), hn::ShiftRight<16>(vu));
        const auto fx = hn::And(hn::BitCast(du, vu), fraction);
        const auto fy = hn::And(hn::BitCast(du, vv), fraction);
        const auto p00 = hn::GatherIndex(du, pixels, index);
        const auto p01 = hn::GatherIndex(du, pixels, hn::Add(index, one));
        const auto p10 = hn::GatherIndex(du, pixels, hn::Add(index, cols));
        const auto p11 = hn::GatherIndex(du, pixels, hn::Add(hn::Add(index, cols), one));
        const auto wx1 = fx;
        const auto wx0 = hn::Sub(unit, fx);
        const auto wy1 = fy;
        const auto wy0 = hn::Sub(unit, fy);

        // Σ over x of w a c, for the channel at byte `shift` (alpha itself for 0).
        auto rowSum = [&](VU left, VU right, int shift) {
            auto lc = hn::And(left, byteMask);
            auto rc = hn::And(right, byteMask);
            if (shift != 0) {
                lc = hn::Mul(lc, hn::And(hn::ShiftRightSame(left, shift), byteMask));
                rc = hn::Mul(rc, hn::And(hn::ShiftRightSame(right, shift), byteMask));
            }
            return hn::Add(hn::Mul(wx0, lc), hn::Mul(wx1, rc));
        };
        VU top[4], bottom[4];
        for (int c = 0; c < 4; ++c) {
            top[c] = rowSum(p00, p01, 8 * c);
            bottom[c] = rowSum(p10, p11, 8 * c);
        }

        alignas(64) uint32_t blended[hn::MaxLanes(du)];
        for (int h = 0; h < 2; ++h) {
            // Half h of a u32 vector, as exact doubles: the sign bit flipped, widened as signed,
            // and 2^31 added back.
            auto widen = [&](VU vec) {
                const auto part = h == 0 ? hn::LowerHalf(dih, hn::BitCast(di, vec))
                                         : hn::UpperHalf(dih, hn::BitCast(di, vec));
                return hn::Add(hn::PromoteTo(dd, hn::Xor(part, signBit)), twoPow31);
            };
            const auto y0 = widen(wy0);
            const auto y1 = widen(wy1);
            auto columnSum = [&](int c) {
                return hn::Add(hn::Mul(y0, widen(top[c])), hn::Mul(y1, widen(bottom[c])));
            };
            const auto a = columnSum(0);
            const auto alpha = hn::Floor(hn::Mul(hn::Add(a, twoPow31), twoPowMinus32));
            const auto visible = hn::Gt(alpha, zero);
            const auto rounding = hn::Floor(hn::Mul(a, half));
            auto byteOf = [&](decltype(a) value) {
                return hn::BitCast(duh, hn::DemoteTo(dih, hn::IfThenElseZero(visible, value)));
            };
            auto channel = [&](int c) {
                return byteOf(hn::Floor(hn::Div(hn::Add(columnSum(c), rounding), a)));
            };
            const auto packed =
                hn::Or(hn::Or(byteOf(alpha), hn::ShiftLeft<8>(channel(1))),
                       hn::Or(hn::ShiftLeft<16>(channel(2)), hn::ShiftLeft<24>(channel(3))));
            hn::Store(packed, duh, blended + h * hn::Lanes(duh));
        }
        // A whole position gives its top-left pixel as stored.
        const auto whole = hn::Eq(hn::Or(fx, fy), hn::Zero(du));
        hn::StoreU(hn::IfThenElse(whole, p00, hn::Load(du, blended)), du, out + i);
    }
#endif
    for (; i < static_cast<size_t>(count); ++i) {
        // The tail, one position at a time.
        const int32_t x0 = u[i] >> 16;
        const int32_t y0 = v[i] >> 16;
        const uint32_t* top = pixels + static_cast<std::ptrdiff_t>(y0) * columns + x0;
        Pixel8 n[4];
        std::memcpy(&n[0], top, 4);
        std::memcpy(&n[1], top + 1, 4);
        std::memcpy(&n[2], top + columns, 4);
        std::memcpy(&n[3], top + columns + 1, 4);
        const uint32_t fxs = static_cast<uint32_t>(u[i]) & 0xFFFFu;
        const uint32_t fys = static_cast<uint32_t>(v[i]) & 0xFFFFu;
        const Pixel8 p =
            (fxs | fys) == 0 ? n[0] : sampler_detail::blendNeighbours<Pixel8, true>(n, fxs, fys);
        std::memcpy(out + i, &p, 4);
    }
}

// ⌊n / d⌋ in 64-bit lanes for n < 2^63, 0 < d < 2^48 and a quotient below 2^17: the truncated
// double quotient, off by at most one (n's rounding to 53 bits moves it by under 2^-36), settled
// by the remainder n - q d, exact in 64-bit two's complement because it lies within (-d, 2d).
template <class D>
hn::Vec<D> DivideByEstimate(D d64, hn::Vec<D> n, hn::Vec<D> d) {
    const hn::RebindToSigned<D> di64;
    const hn::Repartition<uint32_t, D> d32;
    const hn::Rebind<double, D> dd;
    const auto one = hn::Set(d64, 1u);
    const auto low32 = hn::Set(d64, 0xFFFFFFFFu);
    auto q =
        hn::BitCast(d64, hn::ConvertTo(di64, hn::Div(hn::ConvertTo(dd, hn::BitCast(di64, n)),
                                                     hn::ConvertTo(dd, hn::BitCast(di64, d)))));
    // q d from d's 32-bit halves: q < 2^17 and d < 2^48.
    const auto qd = hn::Add(hn::MulEven(hn::BitCast(d32, q), hn::BitCast(d32, hn::And(d, low32))),
                            hn::ShiftLeft<32>(hn::MulEven(
                                hn::BitCast(d32, q), hn::BitCast(d32, hn::ShiftRight<32>(d)))));
    const auto remainder = hn::BitCast(di64, hn::Sub(n, qd));
    q = hn::IfThenElse(hn::RebindMask(d64, hn::Lt(remainder, hn::Zero(di64))), hn::Sub(q, one), q);
    q = hn::IfThenElse(hn::RebindMask(d64, hn::Gt(remainder, hn::BitCast(di64, hn::Sub(d, one)))),
                       hn::Add(q, one), q);
    return q;
}

// The lanes' division alone, for its tests.
void DivideBatch(const uint64_t* n, const uint64_t* d, int32_t count, uint64_t* q) {
    size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<uint64_t> d64;
    const size_t lanes = hn::Lanes(d64);
    for (; i + lanes <= static_cast<size_t>(count); i += lanes)
        hn::StoreU(DivideByEstimate(d64, hn::LoadU(d64, n + i), hn::LoadU(d64, d + i)), d64, q + i);
#endif
    for (; i < static_cast<size_t>(count); ++i)
        q[i] = n[i] / d[i];
}

// 16-bit, one position per 64-bit lane, for images whose channels all lie in 0..32768 (the
// scalar blend's form, exactly): with w = wx wy,
//   A = Σ w a,  C = Σ w a c,  alpha = (A + 2^31) >> 32,  c = ⌊(C + ⌊A / 2⌋) / A⌋.
// In range a c <= 2^30, each row's sum over x stays below 2^47 and C below 2^63, so every
// product is formed from 32-bit halves (the lanes have no 64 x 64 multiply); the quotient is
// the truncated double estimate settled by its remainder, as divideByEstimate settles it.
void SampleBatch16(const uint64_t* pixels, int32_t columns, const int32_t* u, const int32_t* v,
                   int32_t count, uint64_t* out) {
    size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<uint64_t> d64;
    const hn::RebindToSigned<decltype(d64)> di64;
    const hn::Rebind<int32_t, decltype(d64)> di32half;
    const hn::Repartition<uint32_t, decltype(d64)> d32;
    using V = hn::Vec<decltype(d64)>;
    const size_t lanes = hn::Lanes(d64);
    const auto mask16 = hn::Set(d64, 0xFFFFu);
    const auto low32 = hn::Set(d64, 0xFFFFFFFFu);
    const auto unit = hn::Set(d64, 65536u);
    const auto one = hn::Set(d64, 1u);
    const auto half = hn::Set(d64, uint64_t{1} << 31);
    const auto cols = hn::Set(d64, static_cast<uint64_t>(columns));
    const auto zero = hn::Zero(d64);
    auto product = [&](V a, V b) { return hn::MulEven(hn::BitCast(d32, a), hn::BitCast(d32, b)); };
    // w t for w <= 65536 and t < 2^63 / 65536, from t's 32-bit halves.
    auto wide = [&](V w, V t) {
        return hn::Add(product(w, hn::And(t, low32)),
                       hn::ShiftLeft<32>(product(w, hn::ShiftRight<32>(t))));
    };
    auto channel = [&](V p, int c) { return hn::And(hn::ShiftRightSame(p, 16 * c), mask16); };
    for (; i + lanes <= static_cast<size_t>(count); i += lanes) {
        const auto vu = hn::PromoteTo(di64, hn::LoadU(di32half, u + i));
        const auto vv = hn::PromoteTo(di64, hn::LoadU(di32half, v + i));
        const auto column = hn::BitCast(d64, hn::ShiftRight<16>(vu));
        const auto row = hn::BitCast(d64, hn::ShiftRight<16>(vv));
        const auto index = hn::BitCast(di64, hn::Add(product(row, cols), column));
        const auto rowBelow = hn::Add(index, hn::BitCast(di64, cols));
        const V p00 = hn::GatherIndex(d64, pixels, index);
        const V p01 = hn::GatherIndex(d64, pixels, hn::Add(index, hn::Set(di64, 1)));
        const V p10 = hn::GatherIndex(d64, pixels, rowBelow);
        const V p11 = hn::GatherIndex(d64, pixels, hn::Add(rowBelow, hn::Set(di64, 1)));
        const auto fx = hn::And(hn::BitCast(d64, vu), mask16);
        const auto fy = hn::And(hn::BitCast(d64, vv), mask16);
        const auto wx1 = fx;
        const auto wx0 = hn::Sub(unit, fx);
        const auto wy1 = fy;
        const auto wy0 = hn::Sub(unit, fy);
        // Σ over the four pixels of w a c, channel c (alpha itself for 0).
        auto sum = [&](int c) {
            auto weighted = [&](V p) {
                const auto a = channel(p, 0);
                return c == 0 ? a : product(a, channel(p, c));
            };
            const auto top = hn::Add(product(wx0, weighted(p00)), product(wx1, weighted(p01)));
            const auto bottom = hn::Add(product(wx0, weighted(p10)), product(wx1, weighted(p11)));
            return hn::Add(wide(wy0, top), wide(wy1, bottom));
        };
        const auto a = sum(0);
        const auto alpha = hn::ShiftRight<32>(hn::Add(a, half));
        const auto rounding = hn::ShiftRight<1>(a);
        // Lanes of alpha 0 are cleared below; their divisor is made 1 to keep them defined.
        const auto divisor = hn::Max(a, one);
        V pixel = alpha;
        for (int c = 1; c < 4; ++c) {
            const auto q = DivideByEstimate(d64, hn::Add(sum(c), rounding), divisor);
            pixel = hn::Or(pixel, hn::ShiftLeftSame(hn::And(q, mask16), 16 * c));
        }
        const auto blended = hn::IfThenElseZero(hn::Gt(alpha, zero), pixel);
        // A whole position gives its top-left pixel as stored.
        const auto whole = hn::Eq(hn::Or(fx, fy), zero);
        hn::StoreU(hn::IfThenElse(whole, p00, blended), d64, out + i);
    }
#endif
    for (; i < static_cast<size_t>(count); ++i) {
        const int32_t x0 = u[i] >> 16;
        const int32_t y0 = v[i] >> 16;
        const uint64_t* top = pixels + static_cast<std::ptrdiff_t>(y0) * columns + x0;
        Pixel16 n[4];
        std::memcpy(&n[0], top, 8);
        std::memcpy(&n[1], top + 1, 8);
        std::memcpy(&n[2], top + columns, 8);
        std::memcpy(&n[3], top + columns + 1, 8);
        const uint32_t fxs = static_cast<uint32_t>(u[i]) & 0xFFFFu;
        const uint32_t fys = static_cast<uint32_t>(v[i]) & 0xFFFFu;
        const Pixel16 p =
            (fxs | fys) == 0 ? n[0] : sampler_detail::blendNeighbours<Pixel16, true>(n, fxs, fys);
        std::memcpy(out + i, &p, 8);
    }
}

// Float, single precision, one axis after the other, exactly as the scalar blend:
//   A = lerp_y(lerp_x(a)),  C = lerp_y(lerp_x(a·c)),  c = C / A;  A = 0 gives transparent black.
void SampleBatchFloat(const float* pixels, int32_t columns, const int32_t* u, const int32_t* v,
                      int32_t count, float* out) {
    size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<float> df;
    const hn::RebindToSigned<decltype(df)> di;
    const size_t lanes = hn::Lanes(df);
    const auto one = hn::Set(di, 1);
    const auto cols = hn::Set(di, columns);
    const auto fraction = hn::Set(di, 0xFFFF);
    const auto scale = hn::Set(df, 1.0f / 65536.0f);
    const auto oneF = hn::Set(df, 1.0f);
    for (; i + lanes <= static_cast<size_t>(count); i += lanes) {
        const auto vu = hn::LoadU(di, u + i);
        const auto vv = hn::LoadU(di, v + i);
        const auto index = hn::Add(hn::Mul(hn::ShiftRight<16>(vv), cols), hn::ShiftRight<16>(vu));
        const auto fx = hn::And(vu, fraction);
        const auto fy = hn::And(vv, fraction);
        // Channel c of the pixel `offset` past each lane's top-left one.
        auto channel = [&](const decltype(index)& offset, int c) {
            return hn::GatherIndex(
                df, pixels, hn::Add(hn::ShiftLeft<2>(hn::Add(index, offset)), hn::Set(di, c)));
        };
        const auto o00 = hn::Zero(di);
        const auto o01 = one;
        const auto o10 = cols;
        const auto o11 = hn::Add(cols, one);
        const auto wx1 = hn::Mul(hn::ConvertTo(df, fx), scale);
        const auto wy1 = hn::Mul(hn::ConvertTo(df, fy), scale);
        const auto wx0 = hn::Sub(oneF, wx1);
        const auto wy0 = hn::Sub(oneF, wy1);
        auto lerp2 = [&](auto v00, auto v01, auto v10, auto v11) {
            return hn::Add(hn::Mul(wy0, hn::Add(hn::Mul(wx0, v00), hn::Mul(wx1, v01))),
                           hn::Mul(wy1, hn::Add(hn::Mul(wx0, v10), hn::Mul(wx1, v11))));
        };
        const auto a00 = channel(o00, 0), a01 = channel(o01, 0);
        const auto a10 = channel(o10, 0), a11 = channel(o11, 0);
        const auto a = lerp2(a00, a01, a10, a11);
        auto premultiplied = [&](int c) {
            return hn::Div(lerp2(hn::Mul(channel(o00, c), a00), hn::Mul(channel(o01, c), a01),
                                 hn::Mul(channel(o10, c), a10), hn::Mul(channel(o11, c), a11)),
                           a);
        };
        const auto clear = hn::Eq(a, hn::Zero(df));
        const auto whole = hn::RebindMask(df, hn::Eq(hn::Or(fx, fy), hn::Zero(di)));
        alignas(64) float channels[4][hn::MaxLanes(df)];
        hn::Store(hn::IfThenElse(whole, a00, hn::IfThenZeroElse(clear, a)), df, channels[0]);
        for (int c = 1; c < 4; ++c) {
            hn::Store(
                hn::IfThenElse(whole, channel(o00, c), hn::IfThenZeroElse(clear, premultiplied(c))),
                df, channels[c]);
        }
        for (size_t k = 0; k < lanes; ++k) {
            for (int c = 0; c < 4; ++c)
                out[4 * (i + k) + static_cast<size_t>(c)] = channels[c][k];
        }
    }
#endif
    for (; i < static_cast<size_t>(count); ++i) {
        const int32_t x0 = u[i] >> 16;
        const int32_t y0 = v[i] >> 16;
        const float* top = pixels + 4 * (static_cast<std::ptrdiff_t>(y0) * columns + x0);
        PixelFloat n[4];
        std::memcpy(&n[0], top, 16);
        std::memcpy(&n[1], top + 4, 16);
        std::memcpy(&n[2], top + 4 * columns, 16);
        std::memcpy(&n[3], top + 4 * columns + 4, 16);
        const uint32_t fxs = static_cast<uint32_t>(u[i]) & 0xFFFFu;
        const uint32_t fys = static_cast<uint32_t>(v[i]) & 0xFFFFu;
        const PixelFloat p = (fxs | fys) == 0
                                 ? n[0]
                                 : sampler_detail::blendNeighbours<PixelFloat, true>(n, fxs, fys);
        std::memcpy(out + 4 * i, &p, 16);
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace mst
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace mst {

HWY_EXPORT(SampleBatch8);
HWY_EXPORT(SampleBatch16);
HWY_EXPORT(DivideBatch);
HWY_EXPORT(SampleBatchFloat);

namespace {
// The lanes index pixels in 32 bits.
bool laneAddressable(const PixelImage& image) {
    return static_cast<int64_t>(image.height) * image.pixelsPerRow < BATCH_IMAGE_PIXELS;
}
}  // namespace

void sampleBatch(const PixelImage& image, bool, const int32_t* u, const int32_t* v, int32_t count,
                 Pixel8* out) {
    if (!laneAddressable(image)) {
        sampleBatchPlain(image, u, v, count, out);
        return;
    }
    HWY_DYNAMIC_DISPATCH(SampleBatch8)
    (static_cast<const uint32_t*>(image.data), image.pixelsPerRow, u, v, count,
     reinterpret_cast<uint32_t*>(out));
}

void divideBatch(const uint64_t* n, const uint64_t* d, int32_t count, uint64_t* q) {
    HWY_DYNAMIC_DISPATCH(DivideBatch)(n, d, count, q);
}

void sampleBatch(const PixelImage& image, bool fullScale16, const int32_t* u, const int32_t* v,
                 int32_t count, Pixel16* out) {
    if (!fullScale16 || !laneAddressable(image)) {
        sampleBatchPlain(image, u, v, count, out);
        return;
    }
    HWY_DYNAMIC_DISPATCH(SampleBatch16)
    (static_cast<const uint64_t*>(image.data), image.pixelsPerRow, u, v, count,
     reinterpret_cast<uint64_t*>(out));
}

void sampleBatch(const PixelImage& image, bool, const int32_t* u, const int32_t* v, int32_t count,
                 PixelFloat* out) {
    if (!laneAddressable(image)) {
        sampleBatchPlain(image, u, v, count, out);
        return;
    }
    HWY_DYNAMIC_DISPATCH(SampleBatchFloat)
    (static_cast<const float*>(image.data), image.pixelsPerRow, u, v, count,
     reinterpret_cast<float*>(out));
}

}  // namespace mst
#endif  // HWY_ONCE

#else  // no Highway

namespace mst {

void sampleBatch(const PixelImage& image, bool, const int32_t* u, const int32_t* v, int32_t count,
                 Pixel8* out) {
    sampleBatchPlain(image, u, v, count, out);
}
void sampleBatch(const PixelImage& image, bool, const int32_t* u, const int32_t* v, int32_t count,
                 Pixel16* out) {
    sampleBatchPlain(image, u, v, count, out);
}
void divideBatch(const uint64_t* n, const uint64_t* d, int32_t count, uint64_t* q) {
    for (int32_t i = 0; i < count; ++i)
        q[i] = n[i] / d[i];
}
void sampleBatch(const PixelImage& image, bool, const int32_t* u, const int32_t* v, int32_t count,
                 PixelFloat* out) {
    sampleBatchPlain(image, u, v, count, out);
}

}  // namespace mst

#endif
