// The bilinear sampler (pixel/bilinear_sampler.h) for a batch of positions at once, each with
// its four pixels inside the image, so that no position needs a bounds test. Every sample is
// exactly sampleBilinear's: vector lanes do the same integer, double or float steps as the
// scalar blend, in the same order, and sampleBatchPlain is the scalar twin the tests hold them
// to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "pixel/bilinear_sampler.h"
#include "pixel/pixel_types.h"

namespace mst {

// The vector lanes address pixels, and a float pixel's four channels, by 32-bit indices: images
// of this many pixels (rows counted whole) or more take the plain form.
constexpr int64_t BATCH_IMAGE_PIXELS = int64_t{1} << 28;

// out[i] = sampleBilinear(image, u[i], v[i]) for positions whose four pixels lie inside the
// image: 0 <= u[i] >> 16 <= width - 2, and the same for v with height. `fullScale16` (16-bit
// only) promises that every channel lies within 0 ... 32768, which the 16-bit lanes need;
// without it, or for an image past BATCH_IMAGE_PIXELS, the plain form runs.
void sampleBatch(const PixelImage& image, bool fullScale16, const int32_t* u, const int32_t* v,
                 int32_t count, Pixel8* out);
void sampleBatch(const PixelImage& image, bool fullScale16, const int32_t* u, const int32_t* v,
                 int32_t count, Pixel16* out);
void sampleBatch(const PixelImage& image, bool fullScale16, const int32_t* u, const int32_t* v,
                 int32_t count, PixelFloat* out);

// ⌊n[i] / d[i]⌋ by the 16-bit lanes' own division, for n < 2^63, 0 < d < 2^48 and quotients
// below 2^17; exposed for its tests.
void divideBatch(const uint64_t* n, const uint64_t* d, int32_t count, uint64_t* q);

// The plain form: each position's four pixels read one by one and blended by the sampler's own
// scalar code.
template <class P>
void sampleBatchPlain(const PixelImage& image, const int32_t* u, const int32_t* v, int32_t count,
                      P* out) {
    for (int32_t i = 0; i < count; ++i) {
        const int32_t x0 = u[i] >> 16;
        const int32_t y0 = v[i] >> 16;
        const P* top = image.row<P>(y0) + x0;
        const P* bottom = top + image.pixelsPerRow;
        const P n[4] = {top[0], top[1], bottom[0], bottom[1]};
        const uint32_t fx = static_cast<uint32_t>(u[i]) & 0xFFFFu;
        const uint32_t fy = static_cast<uint32_t>(v[i]) & 0xFFFFu;
        P same;
        if ((fx | fy) == 0) {
            out[i] = n[0];
        } else if (samePixel(n[0], n[1]) && samePixel(n[0], n[2]) && samePixel(n[0], n[3]) &&
                   sampler_detail::equalNeighboursBlend(n[0], same)) {
            out[i] = same;
        } else {
            out[i] = sampler_detail::blendNeighbours<P, true>(n, fx, fy);
        }
    }
}

// Whether every channel of a 16-bit image lies within 0 ... 32768.
inline bool withinFullScale(const PixelImage& image) {
    // A channel is above 32768 when its top bit and another are set. With a pixel's four
    // channels in one word: a lane's low 15 bits plus 0x7FFF carry into its top bit exactly
    // when they are not all 0, and never into the next lane.
    constexpr uint64_t LOW = 0x7FFF7FFF7FFF7FFFull;
    constexpr uint64_t TOP = 0x8000800080008000ull;
    uint64_t over = 0;
    for (int32_t y = 0; y < image.height && over == 0; ++y) {
        const Pixel16* row = image.row<Pixel16>(y);
        for (int32_t x = 0; x < image.width; ++x) {
            uint64_t p;
            std::memcpy(&p, &row[x], sizeof p);
            over |= p & ((p & LOW) + LOW) & TOP;
        }
    }
    return over == 0;
}

}  // namespace mst
