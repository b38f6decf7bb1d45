// Sampling over plain memory, standing in for the host's sampling services: the sub-pixel
// sampler that draws turned stamps (pixel/bilinear_sampler.h, shared with the render core) and
// the area sampler that shrinks a layer into a stamp. Neither allocates.
//
// The area sampler, like the sub-pixel one, works on premultiplied colour and hands back
// straight colour; a result whose alpha is 0 is transparent black. It expects the image's depth
// to match the pixel type asked for; on a mismatch, or an image without pixels, it reads nothing
// and returns transparent black.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "pixel/bilinear_sampler.h"
#include "pixel/pixel_types.h"

namespace mst {

// The average colour over the box [x − radius, x + radius] × [y − radius, y + radius], all in
// 16.16. Pixel i covers [i, i + 1), so its centre is at i + 0.5 and a whole position is the
// corner between pixels: the box [0, 2] × [0, 2] covers exactly pixels 0 and 1 in each axis.
// Each pixel weighs by its overlap with the box; the part of the box outside the image counts
// as transparent black. Alpha = Σ overlap·a / box area, colour = Σ overlap·a·c / Σ overlap·a.
// A radius of 0 or less is a point sample: the pixel holding (x, y), exactly as stored.
// The sums are in double precision in a fixed order; 8 and 16 bits are rounded to nearest
// (halves up), float is the double result rounded to float.
template <class P>
inline P sampleArea(const PixelImage& image, int32_t x, int32_t y, int32_t radius) {
    using namespace sampler_detail;
    if (!usable<P>(image))
        return P{};
    if (radius <= 0)
        return pixelOrClear<P>(image, x >> 16, y >> 16);

    // 64 bits: x ± radius can leave the int32 range.
    const int64_t left = int64_t{x} - radius;
    const int64_t right = int64_t{x} + radius;
    const int64_t top = int64_t{y} - radius;
    const int64_t bottom = int64_t{y} + radius;
    const int64_t firstColumn = left >> 16 < 0 ? 0 : left >> 16;
    const int64_t lastColumn =
        (right - 1) >> 16 >= image.width ? int64_t{image.width} - 1 : (right - 1) >> 16;
    const int64_t firstRow = top >> 16 < 0 ? 0 : top >> 16;
    const int64_t lastRow =
        (bottom - 1) >> 16 >= image.height ? int64_t{image.height} - 1 : (bottom - 1) >> 16;

    // Overlap of [lo, hi) with pixel k's [k, k + 1), in 1/65536 pixel units.
    auto overlap = [](int64_t lo, int64_t hi, int64_t k) {
        const int64_t start = k * 65536 > lo ? k * 65536 : lo;
        const int64_t end = (k + 1) * 65536 < hi ? (k + 1) * 65536 : hi;
        return static_cast<double>(end - start);
    };

    double sumA = 0.0, sumR = 0.0, sumG = 0.0, sumB = 0.0;
    for (int64_t j = firstRow; j <= lastRow; ++j) {
        const double oy = overlap(top, bottom, j);
        const P* row = image.row<P>(static_cast<int32_t>(j));
        double rowA = 0.0, rowR = 0.0, rowG = 0.0, rowB = 0.0;
        for (int64_t i = firstColumn; i <= lastColumn; ++i) {
            const P& p = row[static_cast<std::ptrdiff_t>(i)];
            const double wa = overlap(left, right, i) * static_cast<double>(p.alpha);
            rowA += wa;
            rowR += wa * static_cast<double>(p.red);
            rowG += wa * static_cast<double>(p.green);
            rowB += wa * static_cast<double>(p.blue);
        }
        sumA += oy * rowA;
        sumR += oy * rowR;
        sumG += oy * rowG;
        sumB += oy * rowB;
    }
    const double side = 2.0 * static_cast<double>(radius);
    const double alpha = sumA / (side * side);

    if constexpr (IS_INTEGER_PIXEL<P>) {
        using Channel = decltype(P::alpha);
        // Averages cannot exceed the largest input; the clamp only guards the cast.
        auto round = [](double value) {
            constexpr double TOP = static_cast<double>(static_cast<Channel>(~Channel{0}));
            const double rounded = static_cast<double>(truncToInt(value + 0.5));
            return static_cast<Channel>(rounded > TOP ? TOP : rounded < 0.0 ? 0.0 : rounded);
        };
        const Channel a = round(alpha);
        if (a == 0)
            return P{};
        return {a, round(sumR / sumA), round(sumG / sumA), round(sumB / sumA)};
    } else {
        if (sumA == 0.0)
            return P{};
        return {static_cast<float>(alpha), static_cast<float>(sumR / sumA),
                static_cast<float>(sumG / sumA), static_cast<float>(sumB / sumA)};
    }
}

}  // namespace mst
