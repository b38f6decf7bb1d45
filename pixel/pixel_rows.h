// Row operations on runs of pixels, in vector lanes where the build has them: filling a run
// with one pixel, and looking for a transparent pixel. Each has a plain twin the tests hold it
// to; the results are the same bytes.
#pragma once

#include <algorithm>
#include <cstdint>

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

// True when some pixel of row[0 .. count - 1] has alpha 0 (as an integer; integer depths).
bool anyAlphaZero(const Pixel8* row, int64_t count);
bool anyAlphaZero(const Pixel16* row, int64_t count);

template <class P>
bool anyAlphaZeroPlain(const P* row, int64_t count) {
    return std::any_of(row, row + count, [](const P& p) { return p.alpha == 0; });
}

}  // namespace mst
