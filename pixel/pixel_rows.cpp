// Vector lanes for the row operations, compiled for every instruction set Highway targets and
// chosen at run time; builds without Highway use the plain forms.
#include "pixel/pixel_rows.h"

#include <algorithm>
#include <cstring>

#if defined(MST_HAVE_HIGHWAY)

#undef HWY_TARGET_INCLUDE
// The path names this very file so that foreach_target.h can include it again once per enabled
// target. Each pass compiles the code between HWY_BEFORE_NAMESPACE() and HWY_AFTER_NAMESPACE()
// into that target's own HWY_NAMESPACE.
#define HWY_TARGET_INCLUDE "pixel/pixel_rows.cpp"
#include <hwy/foreach_target.h>  // re-includes this file once per target
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace mst {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Fills `count` words with one word, or, for a 16-byte pixel, `count` pairs of 64-bit words with
// one pair (a vector holds whole pairs).
template <class Word>
void FillWords(Word* out, size_t count, Word word) {
    // Whole vectors are stored unaligned, then the tail goes one word at a time. With 8 lanes and
    // count 19, two stores cover words 0..15 and the loop writes 16..18. A count of 0 writes
    // nothing.
    const hn::ScalableTag<Word> d;
    const size_t lanes = hn::Lanes(d);
    const auto v = hn::Set(d, word);
    size_t i = 0;
    for (; i + lanes <= count; i += lanes)
        hn::StoreU(v, d, out + i);
    for (; i < count; ++i)
        out[i] = word;
}
// Fill32 and Fill64 are plain, non-template entry points because HWY_EXPORT takes a function name.
void Fill32(uint32_t* out, size_t count, uint32_t word) {
    FillWords(out, count, word);
}
void Fill64(uint64_t* out, size_t count, uint64_t word) {
    FillWords(out, count, word);
}
// i counts pixels. LoadDup128 repeats the {low, high} pair in every 128-bit block, so one store
// writes lanes / 2 pixels. With 4 lanes and count 5, stores at i = 0 and 2 write pixels 0..3 and
// the tail writes pixel 4. On HWY_SCALAR the vector part is compiled out and the plain loop writes
// every pixel.
void Fill128(uint64_t* out, size_t count, uint64_t low, uint64_t high) {
    size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<uint64_t> d;
    const size_t lanes = hn::Lanes(d);
    const uint64_t pair[2] = {low, high};
    const auto v = hn::LoadDup128(d, pair);
    for (; 2 * i + lanes <= 2 * count; i += lanes / 2)
        hn::StoreU(v, d, out + 2 * i);
#endif
    for (; i < count; ++i) {
        out[2 * i] = low;
        out[2 * i + 1] = high;
    }
}

// Writes start + k·step to out[k] for k below count, in uint32_t arithmetic so the sequence wraps
// modulo 2^32. The vector part may also write up to one partial vector's worth past count, but no
// further than room entries.
void FillSteps(int32_t* out, int32_t count, int32_t room, uint32_t start, uint32_t step) {
    const hn::ScalableTag<uint32_t> du;
    const size_t lanes = hn::Lanes(du);
    // Lane k starts at start + k·step; each later vector adds step·lanes to every lane.
    auto v = hn::Add(hn::Set(du, start), hn::Mul(hn::Iota(du, 0), hn::Set(du, step)));
    const auto advance = hn::Set(du, step * static_cast<uint32_t>(lanes));
    // Whole vectors while they fit the room, past count if need be.
    const size_t vectors = std::min((static_cast<size_t>(count) + lanes - 1) / lanes,
                                    static_cast<size_t>(room) / lanes);
    uint32_t* const words = reinterpret_cast<uint32_t*>(out);
    for (size_t j = 0; j < vectors; ++j) {
        hn::StoreU(v, du, words + j * lanes);
        v = hn::Add(v, advance);
    }
    size_t i = vectors * lanes;
    // The loop resumes at start + i·step, the same wrapped value the vector lanes would have held
    // at index i.
    uint32_t next = start + static_cast<uint32_t>(i) * step;
    for (; i < static_cast<size_t>(count); ++i) {
        out[i] = static_cast<int32_t>(next);
        next += step;
    }
}

// Does what FillSteps does for the u and v sequences together, with the same room rule and vector
// count for both.
void FillSteps2(int32_t* u, int32_t* v, int32_t count, int32_t room, uint32_t u0, uint32_t uStep,
                uint32_t v0, uint32_t vStep) {
    const hn::ScalableTag<uint32_t> du;
    const size_t lanes = hn::Lanes(du);
    const auto iota = hn::Iota(du, 0);
    auto nextU = hn::Add(hn::Set(du, u0), hn::Mul(iota, hn::Set(du, uStep)));
    auto nextV = hn::Add(hn::Set(du, v0), hn::Mul(iota, hn::Set(du, vStep)));
    const auto advanceU = hn::Set(du, uStep * static_cast<uint32_t>(lanes));
    const auto advanceV = hn::Set(du, vStep * static_cast<uint32_t>(lanes));
    const size_t vectors = std::min((static_cast<size_t>(count) + lanes - 1) / lanes,
                                    static_cast<size_t>(room) / lanes);
    uint32_t* const wordsU = reinterpret_cast<uint32_t*>(u);
    uint32_t* const wordsV = reinterpret_cast<uint32_t*>(v);
    size_t j = 0;
    // Two vectors a turn.
    const auto twiceU = hn::Add(advanceU, advanceU);
    const auto twiceV = hn::Add(advanceV, advanceV);
    // Each turn issues four independent stores: two consecutive vectors of u and two of v.
    for (; j + 2 <= vectors; j += 2) {
        hn::StoreU(nextU, du, wordsU + j * lanes);
        hn::StoreU(hn::Add(nextU, advanceU), du, wordsU + (j + 1) * lanes);
        hn::StoreU(nextV, du, wordsV + j * lanes);
        hn::StoreU(hn::Add(nextV, advanceV), du, wordsV + (j + 1) * lanes);
        nextU = hn::Add(nextU, twiceU);
        nextV = hn::Add(nextV, twiceV);
    }
    // With an odd number of vectors, one vector of each sequence is left over.
    if (j < vectors) {
        hn::StoreU(nextU, du, wordsU + j * lanes);
        hn::StoreU(nextV, du, wordsV + j * lanes);
    }
    const size_t i = vectors * lanes;
    // This handles entries past the vectors, which only occur when room cut the vector count
    // short. It calls the same target's FillSteps with room equal to what is left, so nothing past
    // count is written there.
    if (i < static_cast<size_t>(count)) {
        FillSteps(u + i, count - static_cast<int32_t>(i), count - static_cast<int32_t>(i),
                  u0 + static_cast<uint32_t>(i) * uStep, uStep);
        FillSteps(v + i, count - static_cast<int32_t>(i), count - static_cast<int32_t>(i),
                  v0 + static_cast<uint32_t>(i) * vStep, vStep);
    }
}

// Where each run of equal words starts: a word that differs from the one before it.
template <class Word>
int32_t WordRunStarts(const Word* words, int32_t count, int32_t* starts) {
    // Each word is compared with its predecessor by loading two vectors that overlap at an offset
    // of one word. Index 0 always counts as a start. For A A B B B C the starts are {0, 2, 5} and
    // 3 is returned. starts must have room for one entry per word.
    const hn::ScalableTag<Word> d;
    const size_t lanes = hn::Lanes(d);
    int32_t runs = 0;
    starts[runs++] = 0;
    size_t i = 1;
    for (; i + lanes <= static_cast<size_t>(count); i += lanes) {
        const auto differ = hn::Ne(hn::LoadU(d, words + i), hn::LoadU(d, words + i - 1));
        uint8_t bits[8] = {};
        // Bit k of the mask is set when lane k differs from the word before it. The loop takes the
        // lowest set bit, records i plus its position, and clears it, so starts come out in
        // increasing order.
        hn::StoreMaskBits(d, differ, bits);
        uint64_t mask;
        std::memcpy(&mask, bits, sizeof mask);
        while (mask != 0) {
            starts[runs++] = static_cast<int32_t>(i) +
                             static_cast<int32_t>(hwy::Num0BitsBelowLS1Bit_Nonzero64(mask));
            mask &= mask - 1;
        }
    }
    for (; i < static_cast<size_t>(count); ++i) {
        if (words[i] != words[i - 1])
            starts[runs++] = static_cast<int32_t>(i);
    }
    return runs;
}
// Pixel8 is compared as one 32-bit word and Pixel16 as one 64-bit word, so a run is pixels that
// are identical bit for bit. Float rows go through runStartsPlain instead.
int32_t RunStarts8(const uint32_t* words, int32_t count, int32_t* starts) {
    return WordRunStarts(words, count, starts);
}
int32_t RunStarts16(const uint64_t* words, int32_t count, int32_t* starts) {
    return WordRunStarts(words, count, starts);
}

// Whether every pixel of `count` has a non-zero alpha (the low 8 or 16 bits of its word).
template <class Word>
bool NoLowZero(const Word* words, size_t count, Word mask) {
    const hn::ScalableTag<Word> d;
    const size_t lanes = hn::Lanes(d);
    const auto m = hn::Set(d, mask);
    size_t i = 0;
    // The scan returns false at the first vector that holds any pixel whose masked alpha bits are
    // all zero. A count of 0 gives true.
    for (; i + lanes <= count; i += lanes) {
        if (!hn::AllFalse(d, hn::Eq(hn::And(hn::LoadU(d, words + i), m), hn::Zero(d))))
            return false;
    }
    for (; i < count; ++i) {
        if ((words[i] & mask) == 0)
            return false;
    }
    return true;
}
bool AllVisible8(const uint32_t* words, size_t count) {
    return NoLowZero<uint32_t>(words, count, 0xFFu);
}
bool AllVisible16(const uint64_t* words, size_t count) {
    return NoLowZero<uint64_t>(words, count, 0xFFFFu);
}
// Float pixels are four floats, alpha first: every fourth lane is an alpha, and a vector holds
// whole pixels.
bool AllVisibleFloat(const float* channels, size_t pixels) {
    const hn::ScalableTag<float> df;
    const hn::RebindToUnsigned<decltype(df)> du;
    const size_t lanes = hn::Lanes(df);
    const size_t count = 4 * pixels;
    // A lane whose index modulo 4 is not 0 holds a colour, not an alpha. The mask is true there so
    // that the Or below passes colour lanes and only alphas are tested.
    const auto notAlpha =
        hn::RebindMask(df, hn::Ne(hn::And(hn::Iota(du, 0), hn::Set(du, 3u)), hn::Zero(du)));
    const auto zero = hn::Zero(df);
    const auto one = hn::Set(df, 1.0f);
    size_t i = 0;
    // A vector of fewer than four lanes holds no whole pixel: the plain loop takes it all.
    for (; lanes >= 4 && i + lanes <= count; i += lanes) {
        const auto v = hn::LoadU(df, channels + i);
        // An alpha counts as visible only when 0 < a <= 1. A NaN fails both comparisons, and so
        // does an alpha above 1.
        const auto visible = hn::And(hn::Gt(v, zero), hn::Le(v, one));
        if (!hn::AllTrue(df, hn::Or(visible, notAlpha)))
            return false;
    }
    // i is a multiple of 4 here, so channels[i] is always an alpha.
    for (; i < count; i += 4) {
        if (!(channels[i] > 0.0f && channels[i] <= 1.0f))
            return false;
    }
    return true;
}

}  // namespace HWY_NAMESPACE
}  // namespace mst
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace mst {

// HWY_EXPORT builds a table of each function's per-target versions. HWY_DYNAMIC_DISPATCH then
// calls the best version the running CPU supports. This block is compiled only once, not once per
// target.
HWY_EXPORT(Fill32);
HWY_EXPORT(Fill64);
HWY_EXPORT(Fill128);
HWY_EXPORT(AllVisible8);
HWY_EXPORT(AllVisible16);
HWY_EXPORT(AllVisibleFloat);
HWY_EXPORT(FillSteps);
HWY_EXPORT(FillSteps2);
HWY_EXPORT(RunStarts8);
HWY_EXPORT(RunStarts16);

// A count of zero or below returns before the cast to size_t, which would otherwise turn a
// negative count into a huge one. memcpy copies the pixel's exact bytes into the word that gets
// stored.
void fillPixels(Pixel8* out, int64_t count, const Pixel8& value) {
    if (count <= 0)
        return;
    uint32_t word;
    std::memcpy(&word, &value, sizeof word);
    HWY_DYNAMIC_DISPATCH(Fill32)
    (reinterpret_cast<uint32_t*>(out), static_cast<size_t>(count), word);
}
void fillPixels(Pixel16* out, int64_t count, const Pixel16& value) {
    if (count <= 0)
        return;
    uint64_t word;
    std::memcpy(&word, &value, sizeof word);
    HWY_DYNAMIC_DISPATCH(Fill64)
    (reinterpret_cast<uint64_t*>(out), static_cast<size_t>(count), word);
}
// The 16-byte PixelFloat is passed as its two 64-bit halves in memory order, which Fill128 stores
// back in that order.
void fillPixels(PixelFloat* out, int64_t count, const PixelFloat& value) {
    if (count <= 0)
        return;
    uint64_t words[2];
    std::memcpy(words, &value, sizeof words);
    HWY_DYNAMIC_DISPATCH(Fill128)
    (reinterpret_cast<uint64_t*>(out), static_cast<size_t>(count), words[0], words[1]);
}

// out must hold at least the larger of count and room entries, since the vector path may write up
// to room.
void fillSteps(int32_t* out, int32_t count, int32_t room, uint32_t start, uint32_t step) {
    HWY_DYNAMIC_DISPATCH(FillSteps)(out, count, room, start, step);
}
void fillSteps(int32_t* u, int32_t* v, int32_t count, int32_t room, uint32_t u0, uint32_t uStep,
               uint32_t v0, uint32_t vStep) {
    HWY_DYNAMIC_DISPATCH(FillSteps2)(u, v, count, room, u0, uStep, v0, vStep);
}

int32_t runStarts(const Pixel8* pixels, int32_t count, int32_t* starts) {
    return HWY_DYNAMIC_DISPATCH(RunStarts8)(reinterpret_cast<const uint32_t*>(pixels), count,
                                            starts);
}
int32_t runStarts(const Pixel16* pixels, int32_t count, int32_t* starts) {
    return HWY_DYNAMIC_DISPATCH(RunStarts16)(reinterpret_cast<const uint64_t*>(pixels), count,
                                             starts);
}
int32_t runStarts(const PixelFloat* pixels, int32_t count, int32_t* starts) {
    return runStartsPlain(pixels, count, starts);
}

// A count of zero or below is all visible and skips the dispatch.
bool allVisible(const Pixel8* row, int64_t count) {
    return count <= 0 || HWY_DYNAMIC_DISPATCH(AllVisible8)(reinterpret_cast<const uint32_t*>(row),
                                                           static_cast<size_t>(count));
}
bool allVisible(const Pixel16* row, int64_t count) {
    return count <= 0 || HWY_DYNAMIC_DISPATCH(AllVisible16)(reinterpret_cast<const uint64_t*>(row),
                                                            static_cast<size_t>(count));
}
bool allVisible(const PixelFloat* row, int64_t count) {
    return count <= 0 || HWY_DYNAMIC_DISPATCH(AllVisibleFloat)(reinterpret_cast<const float*>(row),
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
// The plain form ignores room and writes exactly count entries.
void fillSteps(int32_t* out, int32_t count, int32_t, uint32_t start, uint32_t step) {
    fillStepsPlain(out, count, start, step);
}
void fillSteps(int32_t* u, int32_t* v, int32_t count, int32_t, uint32_t u0, uint32_t uStep,
               uint32_t v0, uint32_t vStep) {
    fillStepsPlain(u, count, u0, uStep);
    fillStepsPlain(v, count, v0, vStep);
}
int32_t runStarts(const Pixel8* pixels, int32_t count, int32_t* starts) {
    return runStartsPlain(pixels, count, starts);
}
int32_t runStarts(const Pixel16* pixels, int32_t count, int32_t* starts) {
    return runStartsPlain(pixels, count, starts);
}
int32_t runStarts(const PixelFloat* pixels, int32_t count, int32_t* starts) {
    return runStartsPlain(pixels, count, starts);
}
bool allVisible(const Pixel8* row, int64_t count) {
    return allVisiblePlain(row, count);
}
bool allVisible(const Pixel16* row, int64_t count) {
    return allVisiblePlain(row, count);
}
bool allVisible(const PixelFloat* row, int64_t count) {
    return allVisiblePlain(row, count);
}

}  // namespace mst

#endif
