// Vector lanes for the row operations, compiled for every instruction set Highway targets and
// chosen at run time; builds without Highway use the plain forms.
#include "pixel/pixel_rows.h"

#include <cstring>

#if defined(MST_HAVE_HIGHWAY)

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "pixel/pixel_rows.cpp"
#include <hwy/foreach_target.h>  // re-includes this file once per target
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace mst {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Fills `bytes` bytes (a whole number of pixels) with a pattern of 4, 8 or 16 bytes; a vector
// holds whole copies of it, since its size divides every vector's.
void FillPattern(uint8_t* out, size_t bytes, const uint8_t* pattern, size_t patternBytes) {
    const hn::ScalableTag<uint8_t> d8;
    const size_t lanes = hn::Lanes(d8);
    alignas(16) uint8_t block[16];
    for (size_t k = 0; k < 16; k += patternBytes)
        std::memcpy(block + k, pattern, patternBytes);
    size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
    const auto v = hn::LoadDup128(d8, block);
    for (; i + lanes <= bytes; i += lanes)
        hn::StoreU(v, d8, out + i);
#else
    (void)lanes;
#endif
    for (; i < bytes; i += patternBytes)
        std::memcpy(out + i, pattern, patternBytes);
}

// Whether some pixel of `count` has a zero alpha (the low 8 or 16 bits of its word).
template <class Word>
bool AnyLowZero(const Word* words, size_t count, Word mask) {
    const hn::ScalableTag<Word> d;
    const size_t lanes = hn::Lanes(d);
    const auto m = hn::Set(d, mask);
    size_t i = 0;
    for (; i + lanes <= count; i += lanes) {
        if (!hn::AllFalse(d, hn::Eq(hn::And(hn::LoadU(d, words + i), m), hn::Zero(d))))
            return true;
    }
    for (; i < count; ++i) {
        if ((words[i] & mask) == 0)
            return true;
    }
    return false;
}
bool AnyAlphaZero8(const uint32_t* words, size_t count) {
    return AnyLowZero<uint32_t>(words, count, 0xFFu);
}
bool AnyAlphaZero16(const uint64_t* words, size_t count) {
    return AnyLowZero<uint64_t>(words, count, 0xFFFFu);
}

}  // namespace HWY_NAMESPACE
}  // namespace mst
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace mst {

HWY_EXPORT(FillPattern);
HWY_EXPORT(AnyAlphaZero8);
HWY_EXPORT(AnyAlphaZero16);

template <class P>
void fillWithPattern(P* out, int64_t count, const P& value) {
    if (count <= 0)
        return;
    HWY_DYNAMIC_DISPATCH(FillPattern)
    (reinterpret_cast<uint8_t*>(out), static_cast<size_t>(count) * sizeof(P),
     reinterpret_cast<const uint8_t*>(&value), sizeof(P));
}

void fillPixels(Pixel8* out, int64_t count, const Pixel8& value) {
    fillWithPattern(out, count, value);
}
void fillPixels(Pixel16* out, int64_t count, const Pixel16& value) {
    fillWithPattern(out, count, value);
}
void fillPixels(PixelFloat* out, int64_t count, const PixelFloat& value) {
    fillWithPattern(out, count, value);
}

bool anyAlphaZero(const Pixel8* row, int64_t count) {
    return count > 0 && HWY_DYNAMIC_DISPATCH(AnyAlphaZero8)(reinterpret_cast<const uint32_t*>(row),
                                                            static_cast<size_t>(count));
}
bool anyAlphaZero(const Pixel16* row, int64_t count) {
    return count > 0 && HWY_DYNAMIC_DISPATCH(AnyAlphaZero16)(reinterpret_cast<const uint64_t*>(row),
                                                             static_cast<size_t>(count));
}

}  // namespace mst
#endif  // HWY_ONCE

#else  // no Highway

namespace mst {

void fillPixels(Pixel8* out, int64_t count, const Pixel8& value) {
    fillPixelsPlain(out, count, value);
}
void fillPixels(Pixel16* out, int64_t count, const Pixel16& value) {
    fillPixelsPlain(out, count, value);
}
void fillPixels(PixelFloat* out, int64_t count, const PixelFloat& value) {
    fillPixelsPlain(out, count, value);
}
bool anyAlphaZero(const Pixel8* row, int64_t count) {
    return anyAlphaZeroPlain(row, count);
}
bool anyAlphaZero(const Pixel16* row, int64_t count) {
    return anyAlphaZeroPlain(row, count);
}

}  // namespace mst

#endif
