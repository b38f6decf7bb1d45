// The bilinear sampler (pixel/bilinear_sampler.h) for a batch of positions at once, over the
// stamp with a one-pixel transparent margin, so that no position needs a bounds test: where
// the host's sampler reads outside the stamp, the margin holds the transparent black it reads
// there. Every sample is exactly sampleBilinear's: vector lanes do the same integer, double or
// float steps as the scalar blend, in the same order, and sampleBatchPlain is the scalar twin
// the tests hold them to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "pixel/bilinear_sampler.h"
#include "pixel/pixel_types.h"

namespace mst {

// An image with a margin of one transparent black pixel on every side: image pixel (x, y) is
// pixels[(y + 1) * columns + x + 1].
template <class P>
struct MarginedImage {
    int32_t width = 0;  // of the image, without the margin
    int32_t height = 0;
    int32_t columns = 0;  // width + 2
    std::vector<P> pixels;
    // 16-bit: every channel lies in 0..32768, full scale (the vector lanes need it).
    bool inRange = false;
};

// Copies `image` (of P's depth) inside a margin. Allocates; throws std::bad_alloc.
template <class P>
MarginedImage<P> withMargin(const PixelImage& image) {
    MarginedImage<P> m;
    m.width = image.width;
    m.height = image.height;
    m.columns = image.width + 2;
    m.pixels.assign(static_cast<size_t>(m.columns) * static_cast<size_t>(image.height + 2), P{});
    for (int32_t y = 0; y < image.height; ++y) {
        const P* row = image.row<P>(y);
        std::copy(row, row + image.width,
                  m.pixels.begin() + static_cast<std::ptrdiff_t>(y + 1) * m.columns + 1);
    }
    if constexpr (std::is_same_v<P, Pixel16>) {
        m.inRange = true;
        for (const P& p : m.pixels) {
            m.inRange = m.inRange && p.alpha <= CHANNEL_MAX_16 && p.red <= CHANNEL_MAX_16 &&
                        p.green <= CHANNEL_MAX_16 && p.blue <= CHANNEL_MAX_16;
        }
    }
    return m;
}

// out[i] = sampleBilinear(image, u[i], v[i]) for positions whose four pixels lie in the
// margined image: -1 <= u[i] >> 16 <= width - 1, and the same for v with height.
void sampleBatch(const MarginedImage<Pixel8>& image, const int32_t* u, const int32_t* v,
                 int32_t count, Pixel8* out);
void sampleBatch(const MarginedImage<Pixel16>& image, const int32_t* u, const int32_t* v,
                 int32_t count, Pixel16* out);
void sampleBatch(const MarginedImage<PixelFloat>& image, const int32_t* u, const int32_t* v,
                 int32_t count, PixelFloat* out);

// ⌊n[i] / d[i]⌋ by the 16-bit lanes' own division, for n < 2^63, 0 < d < 2^48 and quotients
// below 2^17; exposed for its tests.
void divideBatch(const uint64_t* n, const uint64_t* d, int32_t count, uint64_t* q);

// The plain form: each position's four pixels read one by one and blended by the sampler's own
// scalar code.
template <class P>
void sampleBatchPlain(const MarginedImage<P>& image, const int32_t* u, const int32_t* v,
                      int32_t count, P* out) {
    for (int32_t i = 0; i < count; ++i) {
        const int32_t x0 = u[i] >> 16;
        const int32_t y0 = v[i] >> 16;
        const P* top =
            image.pixels.data() + static_cast<std::ptrdiff_t>(y0 + 1) * image.columns + (x0 + 1);
        const P* bottom = top + image.columns;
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

}  // namespace mst
