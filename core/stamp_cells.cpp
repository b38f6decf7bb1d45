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
    reach_.assign(cells, 0);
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

    // reach = 1 + the Chebyshev distance to the nearest cell that has a neighbour of another
    // id (mixed cells count as such, and so does the outside of the cells, whose id is CLEAR).
    // A cell k steps away from one of reach r lies within distance k of it; were its id
    // different, the straight walk between them would pass a cell of the first id next to one
    // of another within distance k - 1, so k >= r. Two chamfer passes give the exact distance.
    auto idAt = [&](int64_t i, int64_t j) -> uint8_t {
        if (i < 0 || j < 0 || i >= columns_ || j >= rows_)
            return CLEAR;
        return ids_[static_cast<size_t>(j) * columns_ + static_cast<size_t>(i)];
    };
    constexpr uint8_t FAR = MAX_REACH;
    for (int32_t j = 0; j < rows_; ++j) {
        for (int32_t i = 0; i < columns_; ++i) {
            const uint8_t own = idAt(i, j);
            bool boundary = own == MIXED;
            for (int32_t dj = -1; dj <= 1 && !boundary; ++dj)
                for (int32_t di = -1; di <= 1; ++di)
                    boundary |= idAt(i + di, j + dj) != own;
            reach_[static_cast<size_t>(j) * columns_ + i] = boundary ? 0 : FAR;
        }
    }
    auto relax = [&](int32_t i, int32_t j, int32_t di, int32_t dj, uint8_t& d) {
        const int32_t ni = i + di, nj = j + dj;
        if (ni < 0 || nj < 0 || ni >= columns_ || nj >= rows_)
            return;
        const uint8_t other = reach_[static_cast<size_t>(nj) * columns_ + ni];
        if (other + 1 < d)
            d = static_cast<uint8_t>(other + 1);
    };
    for (int32_t j = 0; j < rows_; ++j) {
        for (int32_t i = 0; i < columns_; ++i) {
            uint8_t& d = reach_[static_cast<size_t>(j) * columns_ + i];
            relax(i, j, -1, -1, d);
            relax(i, j, 0, -1, d);
            relax(i, j, 1, -1, d);
            relax(i, j, -1, 0, d);
        }
    }
    for (int32_t j = rows_ - 1; j >= 0; --j) {
        for (int32_t i = columns_ - 1; i >= 0; --i) {
            uint8_t& d = reach_[static_cast<size_t>(j) * columns_ + i];
            relax(i, j, 1, 1, d);
            relax(i, j, 0, 1, d);
            relax(i, j, -1, 1, d);
            relax(i, j, 1, 0, d);
        }
    }
    for (uint8_t& d : reach_)
        d = static_cast<uint8_t>(std::min<int32_t>(d + 1, MAX_REACH));
}

template class StampCells<Pixel8>;
template class StampCells<Pixel16>;
template class StampCells<PixelFloat>;

}  // namespace mst
