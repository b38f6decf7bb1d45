// Row operations on runs of pixels, in vector lanes where the build has them: filling a run
// with one pixel, and looking for a transparent pixel. Each has a plain twin the tests hold it
// to; the results are the same bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "pixel/pixel_types.h"

namespace mst {

// out[0 .. count - 1] = value.
void fillPixels(Pixel8* out, int64_t count, const Pixel8& value);
void fillPixels(Pixel16* out, int64_t count, const Pixel16& value);
void fillPixels(PixelFloat* out, int64_t count, const PixelFloat& value);

template <class P>
void fillPixelsPlain(P* out, int64_t count, const P& value) {
    std::fill(out, out + count, value);
}

// out[k] = start + k step for k = 0 ... count - 1, in 32-bit sums that wrap: a row of 16.16
// sample positions. Entries from count up to `room` (>= count) may be written too, so that
// whole vectors are stored.
void fillSteps(int32_t* out, int32_t count, int32_t room, uint32_t start, uint32_t step);
// Both coordinates of a row of positions at once: fillSteps of u and of v.
void fillSteps(int32_t* u, int32_t* v, int32_t count, int32_t room, uint32_t u0, uint32_t uStep,
               uint32_t v0, uint32_t vStep);

inline void fillStepsPlain(int32_t* out, int32_t count, uint32_t start, uint32_t step) {
    for (int32_t k = 0; k < count; ++k) {
        out[k] = static_cast<int32_t>(start);
        start += step;
    }
}

// Room for a row of `count` positions that fillSteps fills in whole vectors.
constexpr int32_t stepsRoom(int32_t count) {
    return count + 64;
}

// Splits pixels[0 .. count - 1] (count >= 1) into runs of pixels with the same bytes: writes
// the index where each run starts to starts[] (starts[0] = 0; room for count entries) and
// returns the number of runs.
int32_t runStarts(const Pixel8* pixels, int32_t count, int32_t* starts);
int32_t runStarts(const Pixel16* pixels, int32_t count, int32_t* starts);
int32_t runStarts(const PixelFloat* pixels, int32_t count, int32_t* starts);

template <class P>
int32_t runStartsPlain(const P* pixels, int32_t count, int32_t* starts) {
    int32_t runs = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (i == 0 || !samePixel(pixels[i], pixels[i - 1]))
            starts[runs++] = i;
    }
    return runs;
}

// True when every pixel of row[0 .. count - 1] is visible: alpha above 0, and in float at
// most 1 (NaN is neither).
bool allVisible(const Pixel8* row, int64_t count);
bool allVisible(const Pixel16* row, int64_t count);
bool allVisible(const PixelFloat* row, int64_t count);

template <class P>
bool allVisiblePlain(const P* row, int64_t count) {
    return std::all_of(row, row + count, [](const P& p) {
        if constexpr (std::is_same_v<P, PixelFloat>) {
            return p.alpha > 0.0f && p.alpha <= 1.0f;
        } else {
            return p.alpha != 0;
        }
    });
}

}  // namespace mst
