// Footprint rows drawn with the core's own copy of the host's sampler (StampSampling::
// CoreBilinear), led by the stamp's cells (core/stamp_cells.h): along a row, a position in a
// uniform cell stands for every position up to the cell's reach, so flat stretches of the stamp
// and the footprint around it are painted as runs without sampling them, and only positions in
// mixed cells are sampled, a batch at a time (pixel/bilinear_batch.h). Every output bit is the
// plain loop's (splatRows with CoreRowSampler): each position's sample is the one the sampler gives
// there.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/composite_batch.h"
#include "core/instance_splat.h"
#include "core/stamp_cells.h"
#include "core/stamp_compositing.h"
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
    void begin(const ColorState<P>* colors, bool noTransparentDestination) {
        colors_ = colors;
        noTransparentDestination_ = noTransparentDestination;
        ++generation_;
    }
    const StampPaint<P>& paintOf(uint8_t id) {
        if (made_[id] != generation_) {
            made_[id] = generation_;
            paints_[id] = stampPaint<RULE>(*colors_, colorOpacity_, noTransparentDestination_,
                                           cells_.palette(id));
        }
        return paints_[id];
    }
    const ColorState<P>& colors() const { return *colors_; }
    double colorOpacity() const { return colorOpacity_; }
    bool noTransparentDestination() const { return noTransparentDestination_; }

  private:
    const StampCells<P>& cells_;
    double colorOpacity_;
    const ColorState<P>* colors_ = nullptr;
    bool noTransparentDestination_ = false;
    uint32_t generation_ = 0;
    std::array<uint32_t, 256> made_{};
    std::array<StampPaint<P>, 256> paints_{};
};

namespace detail {

// Where the positions of an instance's footprint rows lie in the stamp: in row dy, position
// k (dx = dxFirst + k) is (u0 + dy uRow + k uStep, v0 + dy vRow + k vStep), as true 64-bit
// values. For |dx|, |dy| <= 32767 (and -32768), (offset x 65536) >> 12 is offset x 16, so these
// are the rotation's own values, which the sampler sees wrapped to 32 bits.
struct FootprintPositions {
    int64_t u0, v0, uRow, vRow, uStep, vStep;
    bool exact;  // the offsets allow the form above
};
inline FootprintPositions footprintPositions(const Stamp& stamp, const Footprint& f) {
    const int64_t a = f.firstColumn.x >> 4, b = f.secondColumn.x >> 4;
    const int64_t c = f.firstColumn.y >> 4, d = f.secondColumn.y >> 4;
    FootprintPositions p;
    p.uStep = a * 16;
    p.vStep = c * 16;
    p.uRow = b * 16;
    p.vRow = d * 16;
    p.u0 = p.uStep * f.dxFirst + int64_t{stamp.halfWidth} * 65536;
    p.v0 = p.vStep * f.dxFirst + int64_t{stamp.halfHeight} * 65536;
    p.exact = f.dxFirst >= -32768 && f.dxLast <= 32767 && f.dyFirst >= -32768 && f.dyLast <= 32767;
    return p;
}

// ⌊a / b⌋ and ⌈a / b⌉ for b != 0.
inline int64_t floorDivide(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
inline int64_t ceilDivide(int64_t a, int64_t b) {
    return -floorDivide(-a, b);
}

// Narrows [first, last] to the k with lo <= p0 + k step <= hi.
inline void clipLinear(int64_t p0, int64_t step, int64_t lo, int64_t hi, int64_t& first,
                       int64_t& last) {
    if (step == 0) {
        if (p0 < lo || p0 > hi)
            last = first - 1;
    } else if (step > 0) {
        first = std::max(first, ceilDivide(lo - p0, step));
        last = std::min(last, floorDivide(hi - p0, step));
    } else {
        first = std::max(first, ceilDivide(hi - p0, step));
        last = std::min(last, floorDivide(lo - p0, step));
    }
}

}  // namespace detail

// A run of positions that sample transparent black, except that a whole position in a CLEAR
// cell whose pixels hold colour gives its top-left pixel as stored: painted position by
// position where the output is transparent, the only pixels a sample of alpha 0 changes.
template <CompositeRule RULE, class P>
void paintClearRun(const PixelImage& stamp, int64_t u0, int64_t v0, int64_t uStep, int64_t vStep,
                   int64_t first, int64_t end, P* out, InstanceCompositor<RULE, P>& compositor) {
    for (int64_t k = first; k < end; ++k) {
        if (!(out[k].alpha == 0))
            continue;
        const int64_t u = u0 + k * uStep;
        const int64_t v = v0 + k * vStep;
        const P sample = ((u | v) & 0xFFFF) == 0
                             ? sampler_detail::pixelOrClear<P>(stamp, static_cast<int32_t>(u >> 16),
                                                               static_cast<int32_t>(v >> 16))
                             : P{};
        compositor.paintRun(sample, out + k, 1);
    }
}

// Makes the cells the positions of footprint `f` reach, before bands of it are drawn: its
// walk's quadrant, over the cell rows between the least and the greatest v, which lie at the
// footprint's corners (v is linear in the row and the column).
template <class P>
void prepareCells(StampCells<P>& cells, const Stamp& stamp, const Footprint& f) {
    const detail::FootprintPositions at = detail::footprintPositions(stamp, f);
    int64_t vLow = INT64_MAX, vHigh = INT64_MIN;
    for (int64_t dy : {f.dyFirst, f.dyLast})
        for (int64_t k : {int64_t{0}, f.dxLast - f.dxFirst}) {
            const int64_t v = at.v0 + dy * at.vRow + k * at.vStep;
            vLow = std::min(vLow, v);
            vHigh = std::max(vHigh, v);
        }
    const int64_t rows = cells.rows();
    cells.prepare(StampCells<P>::quadrantOf(at.uStep, at.vStep),
                  std::clamp<int64_t>((vLow >> 16) + 1, 0, rows - 1),
                  std::clamp<int64_t>((vHigh >> 16) + 1, 0, rows - 1));
}

// Draws footprint rows dyFirst ... dyLast of `f` with the paints' instance. Positions outside
// the cells are clear; along the row inside them each step lands on a position, a uniform cell
// there settles every position up to its reach at once, runs of one id are painted together,
// and positions in mixed cells go to a batch.
template <CompositeRule RULE, class P>
void drawCellRows(const StampCells<P>& cells, const Stamp& stamp, const FrameSurfaces& surfaces,
                  const Footprint& f, int64_t dyFirst, int64_t dyLast,
                  CellPaints<RULE, P>& paints) {
    constexpr uint8_t MIXED = StampCells<P>::MIXED;
    constexpr int32_t CLEAR = StampCells<P>::CLEAR;
    const int64_t columns = cells.columns();
    const int64_t rows = cells.rows();
    const int64_t count = f.dxLast - f.dxFirst + 1;
    const detail::FootprintPositions at = detail::footprintPositions(stamp, f);
    const int32_t quadrant = StampCells<P>::quadrantOf(at.uStep, at.vStep);
    const uint8_t* ids = cells.ids();
    const uint8_t* reaches = cells.reaches(quadrant);
    // A step moves at most m = max(|uStep|, |vStep|) / 65536 cells in either axis, so k steps
    // from a cell of reach r stay within it while ⌈k m⌉ < r: k <= (r - 1) / m, found as
    // ((r - 1) stepScale) >> 16 with stepScale <= 65536 / m.
    const int64_t most = std::max(std::abs(at.uStep), std::abs(at.vStep));
    const int64_t stepScale = most == 0 ? int64_t{1} << 40 : (int64_t{65536} * 65536) / most;

    // Positions in mixed cells wait for a batch, composited together. Those whose four
    // pixels lie inside the stamp are sampled together in vector lanes; the few in cells on the
    // rim, which read the outside, are sampled one by one as they come.
    constexpr int32_t BATCH = 256;
    struct Batch {
        P* out[BATCH];
        int32_t u[BATCH];
        int32_t v[BATCH];
        P samples[BATCH];
        P bottoms[BATCH];
        int32_t pending = 0;
    };
    Batch inside;
    Batch rim;
    auto composite = [&](Batch& batch) {
        for (int32_t b = 0; b < batch.pending; ++b)
            batch.bottoms[b] = *batch.out[b];
        compositeBatch(RULE, paints.colors(), paints.colorOpacity(),
                       paints.noTransparentDestination(), batch.samples, batch.bottoms,
                       batch.pending, batch.bottoms);
        for (int32_t b = 0; b < batch.pending; ++b)
            *batch.out[b] = batch.bottoms[b];
        batch.pending = 0;
    };
    auto paintInside = [&] {
        if (inside.pending == 0)
            return;
        sampleBatch(stamp.image, cells.fullScale16(), inside.u, inside.v, inside.pending,
                    inside.samples);
        composite(inside);
    };
    auto addMixed = [&](uint8_t id, P* out, int64_t u, int64_t v) {
        if (id == MIXED) {
            inside.out[inside.pending] = out;
            inside.u[inside.pending] = static_cast<int32_t>(u);
            inside.v[inside.pending] = static_cast<int32_t>(v);
            if (++inside.pending == BATCH)
                paintInside();
            return;
        }
        rim.out[rim.pending] = out;
        rim.samples[rim.pending] =
            sampleBilinear<P>(stamp.image, static_cast<int32_t>(u), static_cast<int32_t>(v));
        if (++rim.pending == BATCH)
            composite(rim);
    };
    auto paintMixed = [&] {
        paintInside();
        if (rim.pending != 0)
            composite(rim);
    };
    InstanceCompositor<RULE, P> compositor(paints.colors(), paints.colorOpacity(),
                                           paints.noTransparentDestination());
    // A sample of alpha 0 paints the same whatever its colour: a tinted layer keeps the
    // output, a fill uses the centre colour, and over a visible output nothing changes. Then
    // whole positions in clear cells need no look.
    const bool clearIsUniform = RULE == CompositeRule::LayerTint ||
                                RULE == CompositeRule::ShapeFill ||
                                paints.noTransparentDestination();
    const StampPaint<P>& clearPaint = paints.paintOf(StampCells<P>::CLEAR);
    const bool clearKeeps = clearIsUniform && clearPaint.how == PaintCase::Keep;

    for (int64_t dy = dyFirst; dy <= dyLast; ++dy) {
        P* out = surfaces.output.row<P>(static_cast<int32_t>(f.cy + dy)) + f.cx + f.dxFirst;
        const int64_t u0 = at.u0 + dy * at.uRow;
        const int64_t v0 = at.v0 + dy * at.vRow;
        const int64_t last = count - 1;
        auto fits = [](int64_t x) { return x >= INT32_MIN && x <= INT32_MAX; };
        if (!at.exact || !fits(u0) || !fits(v0) || !fits(u0 + last * at.uStep) ||
            !fits(v0 + last * at.vStep)) {
            // The sampler sees some position wrapped: the plain loop draws the row.
            int32_t none = 0;
            const PaintContext<P> paint{stamp, surfaces, paints.colors(), paints.colorOpacity(),
                                        paints.noTransparentDestination()};
            splatRows<RULE>(paint, FootprintRows{f, dy, dy}, CoreRowSampler{}, none);
            continue;
        }
        int32_t runId = CLEAR;  // -1: none
        int64_t runStart = 0;
        auto endRun = [&](int64_t end) {
            if (runId < 0 || end <= runStart)
                return;
            if (runId == CLEAR) {
                if (clearKeeps)
                    return;
                if (!clearIsUniform) {
                    paintClearRun(stamp.image, u0, v0, at.uStep, at.vStep, runStart, end, out,
                                  compositor);
                    return;
                }
            }
            applyPaint(paints.paintOf(static_cast<uint8_t>(runId)), out + runStart, end - runStart);
        };
        // The positions inside the cells: -65536 <= u <= (columns - 1) 65536 - 1, and so v.
        int64_t kFirst = 0, kLast = last;
        detail::clipLinear(u0, at.uStep, -65536, (columns - 1) * 65536 - 1, kFirst, kLast);
        detail::clipLinear(v0, at.vStep, -65536, (rows - 1) * 65536 - 1, kFirst, kLast);
        int64_t k = kFirst;
        int64_t u = u0 + k * at.uStep;
        int64_t v = v0 + k * at.vStep;
        while (k <= kLast) {
            const size_t cell = cells.index((u >> 16) + 1, (v >> 16) + 1);
            const uint8_t id = ids[cell];
            if (StampCells<P>::mixed(id)) {
                if (runId >= 0) {
                    endRun(k);
                    runId = -1;
                }
                addMixed(id, out + k, u, v);
                ++k;
                u += at.uStep;
                v += at.vStep;
                continue;
            }
            if (id != runId) {
                endRun(k);
                runId = id;
                runStart = k;
            }
            const int64_t step = (((reaches[cell] - 1) * stepScale) >> 16) + 1;
            k += step;
            u += step * at.uStep;
            v += step * at.vStep;
        }
        // A clear run's reach may pass the last cell, beyond which all is clear; any other id's
        // ends inside the cells.
        if (runId != CLEAR) {
            endRun(std::min(k, count));
            runId = CLEAR;
            runStart = std::min(k, count);
        }
        endRun(count);
    }
    paintMixed();
}

}  // namespace mst
