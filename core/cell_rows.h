// Footprint rows drawn with the core's own copy of the host's sampler (StampSampling::
// CoreBilinear), led by the stamp's cells (core/stamp_cells.h): along a row, a position in a
// uniform cell stands for every position up to the cell's reach, so flat stretches of the stamp
// and the footprint around it are painted as runs without sampling them, and only positions in
// mixed cells are sampled, a batch at a time (pixel/bilinear_batch.h). Every output bit is the
// plain loop's (splatRows with CoreRowSampler): each position's sample is the one the sampler gives
// there.
#pragma once

#include <array>
#include <cstdint>

#include "core/composite_batch.h"
#include "core/instance_color.h"
#include "core/instance_splat.h"
#include "core/stamp_cells.h"
#include "pixel/bilinear_sampler.h"

namespace mst {

// The paints of one instance's uniform samples, by cell id, each made the first time the
// instance needs it.
template <CompositeRule RULE, class P>
class CellPaints {
  public:
    CellPaints(const StampCells<P>& cells, double colorOpacity)
        : cells_(cells), colorOpacity_(colorOpacity) {}

    // Starts an instance: its colours and whether transparent tops leave the output unread.
    void begin(const ColorState<P>* colors, bool destinationVisible) {
        colors_ = colors;
        destinationVisible_ = destinationVisible;
        ++generation_;
    }
    const StampPaint<P>& paintOf(uint8_t id) {
        if (made_[id] != generation_) {
            made_[id] = generation_;
            paints_[id] =
                stampPaint<RULE>(*colors_, colorOpacity_, destinationVisible_, cells_.palette(id));
        }
        return paints_[id];
    }
    const ColorState<P>& colors() const { return *colors_; }
    double colorOpacity() const { return colorOpacity_; }
    bool destinationVisible() const { return destinationVisible_; }

  private:
    const StampCells<P>& cells_;
    double colorOpacity_;
    const ColorState<P>* colors_ = nullptr;
    bool destinationVisible_ = false;
    uint32_t generation_ = 0;
    std::array<uint32_t, 256> made_{};
    std::array<StampPaint<P>, 256> paints_{};
};

namespace detail {

// Where the positions of a footprint row lie in the stamp: u(k) = u0 + k uStep, v likewise,
// for dx = dxFirst + k, as true 64-bit values. False when some position's 16.16 value leaves
// the int32 range (then the sampler sees it wrapped, and the plain loop draws the row).
struct RowPositions {
    int64_t u0, v0, uStep, vStep;
};
inline bool rowPositions(const Stamp& stamp, const Footprint& f, int64_t dy, RowPositions& r) {
    // For |offsets| <= 32767 (and -32768), (offset x 65536) >> 12 is offset x 16.
    if (f.dxFirst < -32768 || f.dxLast > 32767 || dy < -32768 || dy > 32767)
        return false;
    const int64_t a = f.firstColumn.x >> 4, b = f.secondColumn.x >> 4;
    const int64_t c = f.firstColumn.y >> 4, d = f.secondColumn.y >> 4;
    r.uStep = a * 16;
    r.vStep = c * 16;
    r.u0 = a * 16 * f.dxFirst + b * 16 * dy + int64_t{stamp.halfWidth} * 65536;
    r.v0 = c * 16 * f.dxFirst + d * 16 * dy + int64_t{stamp.halfHeight} * 65536;
    const int64_t last = f.dxLast - f.dxFirst;
    auto fits = [](int64_t x) { return x >= INT32_MIN && x <= INT32_MAX; };
    return fits(r.u0) && fits(r.v0) && fits(r.u0 + last * r.uStep) && fits(r.v0 + last * r.vStep);
}

// Chebyshev distance in cells from the cell (i, j) outside the grid to the grid.
inline int64_t distanceToGrid(int64_t i, int64_t j, int64_t columns, int64_t rows) {
    const int64_t di = i < 0 ? -i : i >= columns ? i - columns + 1 : 0;
    const int64_t dj = j < 0 ? -j : j >= rows ? j - rows + 1 : 0;
    return di > dj ? di : dj;
}

}  // namespace detail

// A run of positions that sample transparent black, except that a whole position in a
// ZERO_ALPHA cell gives its top-left pixel as stored: painted position by position where the
// output is transparent, which are the only pixels a sample of alpha 0 changes.
template <CompositeRule RULE, class P>
void paintClearRun(const PixelImage& stamp, const detail::RowPositions& r, int64_t first,
                   int64_t end, P* out, InstanceCompositor<RULE, P>& compositor) {
    for (int64_t k = first; k < end; ++k) {
        if (!(out[k].alpha == 0))
            continue;
        const int64_t u = r.u0 + k * r.uStep;
        const int64_t v = r.v0 + k * r.vStep;
        const P sample = ((u | v) & 0xFFFF) == 0
                             ? sampler_detail::pixelOrClear<P>(stamp, static_cast<int32_t>(u >> 16),
                                                               static_cast<int32_t>(v >> 16))
                             : P{};
        compositor.paintRun(sample, out + k, 1);
    }
}

// Draws footprint rows dyFirst ... dyLast of `f` with the paints' instance. Each step along a
// row lands on a position; a uniform cell there (or the outside of the stamp) settles every
// position up to its reach at once, and runs of one id are painted together.
template <CompositeRule RULE, class P>
void drawCellRows(const StampCells<P>& cells, const Stamp& stamp, const FrameSurfaces& surfaces,
                  const Footprint& f, int64_t dyFirst, int64_t dyLast,
                  CellPaints<RULE, P>& paints) {
    const int64_t columns = cells.columns();
    const int64_t rows = cells.rows();
    const uint8_t* ids = cells.ids();
    const uint8_t* reaches = cells.reaches();
    const int64_t count = f.dxLast - f.dxFirst + 1;
    // Positions in mixed cells wait for a batch of samples, composited together.
    constexpr int32_t BATCH = 256;
    P* batchOut[BATCH];
    int32_t batchU[BATCH];
    int32_t batchV[BATCH];
    P samples[BATCH];
    P bottoms[BATCH];
    int32_t pending = 0;
    auto paintMixed = [&] {
        sampleBatch(cells.margined(), batchU, batchV, pending, samples);
        for (int32_t b = 0; b < pending; ++b)
            bottoms[b] = *batchOut[b];
        compositeBatch(RULE, paints.colors(), paints.colorOpacity(), samples, bottoms, pending,
                       bottoms);
        for (int32_t b = 0; b < pending; ++b)
            *batchOut[b] = bottoms[b];
        pending = 0;
    };
    InstanceCompositor<RULE, P> mixed(paints.colors(), paints.colorOpacity(),
                                      paints.destinationVisible());
    // A sample of alpha 0 paints the same whatever its colour: a tinted layer keeps the
    // output, a fill uses the centre colour, and over a visible output nothing changes. Then
    // the whole positions of ZERO_ALPHA cells need no look.
    const bool zeroAlphaIsClear = RULE == CompositeRule::LayerTint ||
                                  RULE == CompositeRule::ShapeFill || paints.destinationVisible();
    for (int64_t dy = dyFirst; dy <= dyLast; ++dy) {
        P* out = surfaces.output.row<P>(static_cast<int32_t>(f.cy + dy)) + f.cx + f.dxFirst;
        detail::RowPositions r;
        if (!detail::rowPositions(stamp, f, dy, r)) {
            int32_t none = 0;
            splatRows<RULE>(stamp, surfaces, paints.colors(), paints.colorOpacity(),
                            paints.destinationVisible(), f, dy, dy, CoreRowSampler{}, none);
            continue;
        }
        int64_t k = 0;
        int64_t runStart = 0;
        int32_t runId = -1;  // none
        auto endRun = [&](int64_t end) {
            if (runId < 0 || end <= runStart)
                return;
            if (runId == StampCells<P>::CLEAR && !zeroAlphaIsClear) {
                paintClearRun(stamp.image, r, runStart, end, out, mixed);
            } else {
                applyPaint(paints.paintOf(static_cast<uint8_t>(runId)), out + runStart,
                           end - runStart);
            }
        };
        while (k < count) {
            const int64_t u = r.u0 + k * r.uStep;
            const int64_t v = r.v0 + k * r.vStep;
            const int64_t i = (u >> 16) + 1;
            const int64_t j = (v >> 16) + 1;
            uint8_t id = StampCells<P>::CLEAR;
            int64_t reach;
            if (static_cast<uint64_t>(i) < static_cast<uint64_t>(columns) &&
                static_cast<uint64_t>(j) < static_cast<uint64_t>(rows)) {
                const size_t cell = static_cast<size_t>(j * columns + i);
                id = ids[cell];
                if (id == StampCells<P>::ZERO_ALPHA)
                    id = StampCells<P>::CLEAR;
                if (id == StampCells<P>::MIXED) {
                    endRun(k);
                    runId = -1;
                    batchOut[pending] = out + k;
                    batchU[pending] = static_cast<int32_t>(u);
                    batchV[pending] = static_cast<int32_t>(v);
                    if (++pending == BATCH)
                        paintMixed();
                    ++k;
                    continue;
                }
                reach = reaches[cell];
            } else {
                reach = detail::distanceToGrid(i, j, columns, rows);
            }
            if (id != runId) {
                endRun(k);
                runId = id;
                runStart = k;
            }
            k += reach;
        }
        endRun(count);
    }
    paintMixed();
}

}  // namespace mst
