#include "core/stamp_cells.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "pixel/bilinear_sampler.h"

namespace mst {
namespace {

// Palette ids by pixel bytes, in a small open-addressed table of twice the largest palette, so
// a stamp with many uniform colours (a layer) costs one probe or two per cell. Slot value 0
// (MIXED, never stored) marks an empty slot.
template <class P>
uint8_t paletteIdOf(const P& p, std::array<P, 256>& palette, int32_t& size,
                    std::array<uint8_t, 512>& slots) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&p);
    uint64_t h = 1469598103934665603ull;
    for (size_t k = 0; k < sizeof(P); ++k)
        h = (h ^ bytes[k]) * 1099511628211ull;
    const size_t mask = slots.size() - 1;
    for (size_t i = static_cast<size_t>(h ^ (h >> 29)) & mask;; i = (i + 1) & mask) {
        if (slots[i] == StampCells<P>::MIXED) {
            if (size > 255)
                return StampCells<P>::MIXED;
            slots[i] = static_cast<uint8_t>(size);
            palette[static_cast<size_t>(size++)] = p;
            return slots[i];
        }
        if (samePixel(palette[slots[i]], p))
            return slots[i];
    }
}

// Four alphas of 0 blend to transparent black in every depth (the blend weighs colour by
// alpha), whatever the colours. In float only +0 counts: a whole position on an alpha of -0
// gives a sample whose alpha is -0, which paints a top of alpha -0.
template <class P>
bool noAlpha(const P& p) {
    if constexpr (std::is_same_v<P, PixelFloat>) {
        uint32_t bits;
        std::memcpy(&bits, &p.alpha, sizeof bits);
        return bits == 0;
    } else {
        return p.alpha == 0;
    }
}

// Where the run of `own` that starts at `from` ends (the first index with another id, or
// `count`): eight ids at a time while they all match.
inline int32_t runEnd(const uint8_t* id, int32_t from, int32_t count, uint8_t own) {
    const uint64_t all = 0x0101010101010101ull * own;
    int32_t k = from;
    for (; k + 8 <= count; k += 8) {
        uint64_t word;
        std::memcpy(&word, id + k, sizeof word);
        if (word != all)
            break;
    }
    while (k < count && id[k] == own)
        ++k;
    return k;
}

}  // namespace

template <class P>
StampCells<P>::StampCells(const PixelImage& stamp)
    : stamp_(stamp),
      // An image the sampler cannot read samples transparent black everywhere: one clear cell.
      columns_((sampler_detail::usable<P>(stamp) ? std::max(stamp.width, 0) : 0) + 1),
      rows_((sampler_detail::usable<P>(stamp) ? std::max(stamp.height, 0) : 0) + 1),
      strips_((rows_ + STRIP_ROWS - 1) / STRIP_ROWS) {
    if constexpr (std::is_same_v<P, Pixel16>)
        fullScale16_ = sampler_detail::usable<P>(stamp) && withinFullScale(stamp);
    ids_.assign(static_cast<size_t>(stride()) * static_cast<size_t>(rows_ + 2), CLEAR);
    made_.assign(static_cast<size_t>(strips_), 0);
    paletteSize_ = CLEAR;  // the mixed ids have no palette entry to read
    paletteIdOf(P{}, palette_, paletteSize_, paletteSlots_);
}

template <class P>
void StampCells<P>::prepare(int32_t quadrant, int64_t first, int64_t last) {
    const auto needed = static_cast<uint8_t>(1 | (2 << quadrant));
    for (int64_t s = first / STRIP_ROWS; s <= last / STRIP_ROWS; ++s) {
        uint8_t& made = made_[static_cast<size_t>(s)];
        if ((made & 1) == 0)
            makeIds(static_cast<int32_t>(s));
        if ((made & needed) != needed)
            makeReaches(quadrant, static_cast<int32_t>(s));
        made = static_cast<uint8_t>(made | needed);
    }
}

// A cell is uniform when its four pixels have the same bytes and blend to those bytes.
template <class P>
void StampCells<P>::makeIds(int32_t strip) {
    const int32_t width = columns_ - 1;
    const int32_t height = rows_ - 1;
    const int32_t first = strip * STRIP_ROWS;
    const int32_t final = std::min(first + STRIP_ROWS, rows_) - 1;
    // Cell (i, j) blends pixels (i - 1, j - 1) to (i, j) of the stamp: (i, j) to (i + 1, j + 1)
    // of two rows copied inside a transparent margin, which reads as the outside.
    const int32_t columns = columns_;
    std::vector<P> above(static_cast<size_t>(columns_) + 1, P{});
    std::vector<P> below(static_cast<size_t>(columns_) + 1, P{});
    if (first > 0)
        std::copy_n(stamp_.row<P>(first - 1), width, below.begin() + 1);
    std::vector<uint8_t> equal(static_cast<size_t>(columns_));
    P last{};
    uint8_t lastId = CLEAR;
    for (int32_t j = first; j <= final; ++j) {
        above.swap(below);
        if (j < height)
            std::copy_n(stamp_.row<P>(j), width, below.begin() + 1);
        else
            std::fill(below.begin(), below.end(), P{});
        const P* top = above.data();
        const P* bottom = below.data();
        uint8_t* id = ids_.data() + index(0, j);
        // Branch-free, so in vector lanes: whether each cell's four pixels are equal, and the
        // id of a cell whose are not: CLEAR when their alphas are all 0, else MIXED.
        auto bit = [](bool b) { return static_cast<uint8_t>(b); };
        for (int32_t i = 0; i < columns; ++i) {
            equal[static_cast<size_t>(i)] = bit(samePixel(top[i], top[i + 1])) &
                                            bit(samePixel(top[i], bottom[i])) &
                                            bit(samePixel(top[i], bottom[i + 1]));
            const uint8_t clear = bit(noAlpha(top[i])) & bit(noAlpha(top[i + 1])) &
                                  bit(noAlpha(bottom[i])) & bit(noAlpha(bottom[i + 1]));
            id[i] = clear != 0 ? CLEAR : MIXED;
        }
        // Cells of four equal pixels next to each other share them (one's right pair is the
        // next one's left): one id for a run of them.
        for (int32_t a = runEnd(equal.data(), 0, columns, 0); a < columns;) {
            const int32_t b = runEnd(equal.data(), a, columns, 1);
            const P& n0 = top[a];
            if (!samePixel(n0, last)) {
                P blended;
                lastId = sampler_detail::equalNeighboursBlend(n0, blended) && samePixel(blended, n0)
                             ? paletteIdOf(n0, palette_, paletteSize_, paletteSlots_)
                         : noAlpha(n0) ? CLEAR
                                       : MIXED;
                last = n0;
            }
            std::fill(id + a, id + b, lastId);
            a = runEnd(equal.data(), b, columns, 0);
        }
        // Mixed cells on the grid's edge read pixels outside the stamp.
        auto onRim = [id](int32_t i) {
            if (id[i] == MIXED)
                id[i] = MIXED_RIM;
        };
        if (j == 0 || j == rows_ - 1) {
            for (int32_t i = 0; i < columns; ++i)
                onRim(i);
        } else {
            onRim(0);
            onRim(columns - 1);
        }
    }
}

namespace {

// One row of reaches, for walks with u growing (SX = 1) or shrinking (SX = -1). The largest
// square of a cell's id from (i, j) towards (i + SX, j + sy) has side
//   min(h, 1 + s(i, j + sy), 1 + s(i + SX, j + sy)),
// where h is how far the cell's run along the row goes that way (its own row of the square) and
// s is a reach of the row beyond, counted 0 for a cell of another id: the two squares beyond
// cover the rest. `beyondIds` / `beyondReach` are null when the row beyond lies in another
// strip: the square then stops at this row. Positions are the stored ones, border included.
template <int SX>
void reachRow(const uint8_t* __restrict id, const uint8_t* __restrict beyondIds,
              const uint8_t* __restrict beyondReach, int32_t columns, uint8_t* __restrict out) {
    constexpr int32_t MAX = StampCells<Pixel8>::MAX_REACH;
    // Cells 1 ... columns of the stored row are the grid's; 0 and columns + 1 its border.
    if (beyondIds != nullptr) {
        for (int32_t i = 1; i <= columns; ++i) {
            // Branch-free, every value read whatever the ids: the loop runs in vector lanes.
            const uint8_t own = id[i];
            const uint8_t reachBelow = beyondReach[i];
            const uint8_t reachDiagonal = beyondReach[i + SX];
            const auto below = static_cast<uint8_t>(reachBelow & -(beyondIds[i] == own));
            const auto diagonal = static_cast<uint8_t>(reachDiagonal & -(beyondIds[i + SX] == own));
            const uint8_t least = below < diagonal ? below : diagonal;
            out[i] = static_cast<uint8_t>(least + (least != MAX));
        }
    } else {
        std::fill(out + 1, out + columns + 1, uint8_t{1});
    }
    // Runs along the row. The border is CLEAR and reaches on: a CLEAR run that meets it in the
    // walk's direction is not cut by it. Only a run's last MAX cells that way can be cut.
    for (int32_t a = 1; a <= columns;) {
        const uint8_t own = id[a];
        const int32_t b = runEnd(id, a, columns + 1, own);  // the run is a ... b - 1
        if (StampCells<Pixel8>::mixed(own)) {
            // A mixed cell is never walked over; its reach only stops its neighbours.
            std::fill(out + a, out + b, uint8_t{1});
        } else if (own != StampCells<Pixel8>::CLEAR || (SX > 0 ? b <= columns : a > 1)) {
            const int32_t cut = std::min(b - a, MAX);
            uint8_t* cell = SX > 0 ? out + b - cut : out + a + cut - 1;
            for (int32_t h = cut; h > 0; --h, cell += SX)
                *cell = std::min(*cell, static_cast<uint8_t>(h));
        }
        a = b;
    }
}

}  // namespace

// A walk along an output row moves u and v by at most 65536 a step, each the same way at every
// step: k steps from cell (i, j) land within the square of side k + 1 that reaches from (i, j)
// towards the walk's quadrant. A cell's reach there is the side of the largest such square of
// its own id within the cell's strip (outside the cells counting as CLEAR), made a row at a
// time from the row beyond it (reachRow).
template <class P>
void StampCells<P>::makeReaches(int32_t quadrant, int32_t strip) {
    std::vector<uint8_t>& reach = reach_[quadrant];
    // The border is CLEAR and reaches on without end: a CLEAR cell next to it loses nothing, a
    // cell of another id stops there.
    if (reach.empty())
        reach.assign(ids_.size(), static_cast<uint8_t>(MAX_REACH));
    const bool forward = (quadrant & 1) == 0;
    const int64_t sy = (quadrant & 2) != 0 ? -1 : 1;
    const int32_t first = strip * STRIP_ROWS;
    const int32_t last = std::min(first + STRIP_ROWS, rows_) - 1;
    for (int32_t jj = first; jj <= last; ++jj) {
        const int64_t j = sy > 0 ? last - (jj - first) : jj;
        // The row beyond on the quadrant's side: the border, this strip, or another strip.
        const int64_t beyond = j + sy;
        const bool open = beyond == -1 || beyond == rows_ || (beyond >= first && beyond <= last);
        const size_t row = index(-1, j);
        const size_t rowBeyond = index(-1, beyond);
        const uint8_t* beyondIds = open ? ids_.data() + rowBeyond : nullptr;
        const uint8_t* beyondReach = open ? reach.data() + rowBeyond : nullptr;
        if (forward)
            reachRow<1>(ids_.data() + row, beyondIds, beyondReach, columns_, reach.data() + row);
        else
            reachRow<-1>(ids_.data() + row, beyondIds, beyondReach, columns_, reach.data() + row);
    }
}

template class StampCells<Pixel8>;
template class StampCells<Pixel16>;
template class StampCells<PixelFloat>;

}  // namespace mst
