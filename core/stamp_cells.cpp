#include "core/stamp_cells.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

#include "pixel/bilinear_sampler.h"

namespace mst {
namespace {

// The stamp's pixel (x, y), transparent black outside it.
template <class P>
P pixelOrClear(const PixelImage& stamp, int64_t x, int64_t y) {
    if (x < 0 || y < 0 || x >= stamp.width || y >= stamp.height)
        return P{};
    return stamp.at<P>(static_cast<int32_t>(x), static_cast<int32_t>(y));
}

// Palette ids by pixel bytes: a small open-addressed table, so a stamp with many uniform
// colours (a layer) costs one probe or two per cell.
template <class P>
class PaletteIndex {
  public:
    explicit PaletteIndex(std::vector<P>& palette) : palette_(palette) { slots_.fill(EMPTY); }

    // The id of `p`, added when new; MIXED once the palette is full.
    uint8_t idOf(const P& p) {
        const size_t mask = slots_.size() - 1;
        for (size_t i = hash(p) & mask;; i = (i + 1) & mask) {
            if (slots_[i] == EMPTY) {
                if (palette_.size() > 255)
                    return StampCells<P>::MIXED;
                slots_[i] = static_cast<uint8_t>(palette_.size());
                palette_.push_back(p);
                return slots_[i];
            }
            if (samePixel(palette_[slots_[i]], p))
                return slots_[i];
        }
    }

  private:
    // Slot value for "no entry": id 0 is MIXED, which is never stored.
    static constexpr uint8_t EMPTY = StampCells<P>::MIXED;

    static size_t hash(const P& p) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&p);
        uint64_t h = 1469598103934665603ull;
        for (size_t k = 0; k < sizeof(P); ++k)
            h = (h ^ bytes[k]) * 1099511628211ull;
        return static_cast<size_t>(h ^ (h >> 29));
    }

    std::vector<P>& palette_;
    // Twice the largest palette, so probes stay short.
    std::array<uint8_t, 512> slots_;
};

}  // namespace

template <class P>
StampCells<P>::StampCells(const PixelImage& stamp)
    : columns_(stamp.width + 1), rows_(stamp.height + 1), margined_(withMargin<P>(stamp)) {
    const size_t cells = static_cast<size_t>(columns_) * static_cast<size_t>(rows_);
    ids_.assign(cells, MIXED);
    palette_.push_back(P{});  // MIXED: never read
    PaletteIndex<P> index(palette_);
    index.idOf(P{});  // CLEAR

    // A cell is uniform when its four pixels have the same bytes and blend to those bytes.
    // Four alphas of 0 blend to transparent black in every depth (the blend weighs colour by
    // alpha), whatever the colours. In float only +0 counts: a whole position on an alpha of -0
    // gives a sample whose alpha is -0, which paints a top of alpha -0.
    auto noAlpha = [](const P& p) {
        if constexpr (std::is_same_v<P, PixelFloat>) {
            uint32_t bits;
            std::memcpy(&bits, &p.alpha, sizeof bits);
            return bits == 0;
        } else {
            return p.alpha == 0;
        }
    };
    for (int32_t j = 0; j < rows_; ++j) {
        for (int32_t i = 0; i < columns_; ++i) {
            const int64_t x0 = i - 1, y0 = j - 1;
            const P n[4] = {pixelOrClear<P>(stamp, x0, y0), pixelOrClear<P>(stamp, x0 + 1, y0),
                            pixelOrClear<P>(stamp, x0, y0 + 1),
                            pixelOrClear<P>(stamp, x0 + 1, y0 + 1)};
            uint8_t& id = ids_[static_cast<size_t>(j) * columns_ + i];
            P blended;
            if (samePixel(n[0], n[1]) && samePixel(n[0], n[2]) && samePixel(n[0], n[3]) &&
                sampler_detail::equalNeighboursBlend(n[0], blended) && samePixel(blended, n[0])) {
                id = index.idOf(n[0]);
            } else if (noAlpha(n[0]) && noAlpha(n[1]) && noAlpha(n[2]) && noAlpha(n[3])) {
                id = CLEAR;
            }
        }
    }

    // A walk along an output row moves u and v by at most 65536 a step, each the same way at
    // every step: k steps from cell (i, j) land within the square of side k + 1 that reaches
    // from (i, j) towards the walk's quadrant. reach(q) of a cell is the side of the largest
    // such square of its own id (outside the cells counting as CLEAR), found from the squares
    // of the three cells next to it on that side: 1 + the least of them, or 1 when any of them
    // has another id.
    for (int32_t q = 0; q < 4; ++q) {
        const int32_t sx = (q & 1) != 0 ? -1 : 1;
        const int32_t sy = (q & 2) != 0 ? -1 : 1;
        std::vector<uint8_t>& reach = reach_[q];
        reach.assign(cells, 1);
        for (int32_t jj = 0; jj < rows_; ++jj) {
            const int32_t j = sy > 0 ? rows_ - 1 - jj : jj;
            for (int32_t ii = 0; ii < columns_; ++ii) {
                const int32_t i = sx > 0 ? columns_ - 1 - ii : ii;
                const uint8_t own = ids_[static_cast<size_t>(j) * columns_ + i];
                if (own == MIXED)
                    continue;
                auto square = [&](int32_t ni, int32_t nj) -> int32_t {
                    if (ni < 0 || nj < 0 || ni >= columns_ || nj >= rows_)
                        return own == CLEAR ? MAX_REACH : 0;
                    const size_t at = static_cast<size_t>(nj) * columns_ + ni;
                    return ids_[at] == own ? reach[at] : 0;
                };
                const int32_t side =
                    1 + std::min({square(i + sx, j), square(i, j + sy), square(i + sx, j + sy)});
                reach[static_cast<size_t>(j) * columns_ + i] =
                    static_cast<uint8_t>(std::min(side, MAX_REACH));
            }
        }
    }
}

template class StampCells<Pixel8>;
template class StampCells<Pixel16>;
template class StampCells<PixelFloat>;

}  // namespace mst
