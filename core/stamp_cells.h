// The frame's stamp as the bilinear sampler (pixel/bilinear_sampler.h) sees it, prepared once
// per frame so that drawing can tell, without sampling, which positions give which sample.
//
// A position (u, v) blends the four stamp pixels whose top-left one is (x0, y0) = (u >> 16,
// v >> 16); it lies in cell (x0 + 1, y0 + 1). Cells run over 0 ... width x 0 ... height, so
// those on the edges hold positions that read pixels outside the stamp, which are transparent
// black; a position outside every cell reads no stamp pixel and samples transparent black too.
// A cell is uniform when every position in it samples the same pixel (its four pixels are
// equal and the blend of four equal pixels gives them back, as a whole position does). A cell
// whose four pixels all have alpha 0 is clear too: the blend gives transparent black whatever
// their colours, and only at a whole position, which gives its top-left pixel as stored, can
// a colour show (the outside of a circle stamp is white at no coverage). All others are mixed
// and sampled position by position.
//
// The cells are made a strip of STRIP_ROWS cell rows at a time, the first time a footprint
// needs the strip, so a frame pays for the parts of a large stamp its footprints reach.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "pixel/bilinear_batch.h"
#include "pixel/pixel_types.h"

namespace mst {

template <class P>
class StampCells {
  public:
    // Cell ids: MIXED, MIXED_RIM (a mixed cell on the grid's edge, some of whose pixels lie
    // outside the stamp), or an index into palette(). CLEAR is transparent black (but at whole
    // positions, above), which is also what every position outside the cells samples.
    static constexpr uint8_t MIXED = 0;
    static constexpr uint8_t MIXED_RIM = 1;
    static constexpr uint8_t CLEAR = 2;
    static bool mixed(uint8_t id) { return id <= MIXED_RIM; }
    // The largest Chebyshev distance reach() records.
    static constexpr int32_t MAX_REACH = 255;
    static constexpr int32_t STRIP_ROWS = 128;

    // Takes `stamp`, of P's depth, which must outlive the cells. Allocates; throws
    // std::bad_alloc.
    explicit StampCells(const PixelImage& stamp);
    StampCells(const StampCells&) = delete;
    StampCells& operator=(const StampCells&) = delete;

    int32_t columns() const { return columns_; }
    int32_t rows() const { return rows_; }
    // Cells are stored with a border of one CLEAR cell on every side: cell (i, j) is entry
    // index(i, j) of ids() and reaches(), for -1 <= i <= columns() and -1 <= j <= rows().
    int64_t stride() const { return int64_t{columns_} + 2; }
    size_t index(int64_t i, int64_t j) const {
        return static_cast<size_t>((j + 1) * stride() + i + 1);
    }
    // The quadrant a walk along an output row heads into: u growing or not, v growing or not.
    static int32_t quadrantOf(int64_t uStep, int64_t vStep) {
        return (uStep < 0 ? 1 : 0) + (vStep < 0 ? 2 : 0);
    }
    // Makes the ids and `quadrant`'s reaches of cell rows first ... last (within 0 ... rows()
    // - 1), unless made already. Not while any thread reads the cells; may throw
    // std::bad_alloc.
    void prepare(int32_t quadrant, int64_t first, int64_t last);
    // Cell ids, read only in rows prepared.
    const uint8_t* ids() const { return ids_.data(); }
    // For a cell that is not mixed, in rows prepared for `quadrant`: every cell within reach - 1
    // cells of it in both axes, on the side of `quadrant`, has its id (or lies outside the
    // cells, for CLEAR). A walk whose steps move u and v by at most 65536 each, the same way
    // every step, so stays in cells of this id for reach - 1 steps. At least 1. Null until a
    // row was prepared for the quadrant.
    const uint8_t* reaches(int32_t quadrant) const { return reach_[quadrant].data(); }
    // The sample of every position in a cell of a uniform id, for ids in rows prepared.
    const P& palette(uint8_t id) const { return palette_[id]; }
    // For 16-bit stamps: whether every channel lies within full scale, which the batch
    // sampler's vector lanes need (pixel/bilinear_batch.h).
    bool fullScale16() const { return fullScale16_; }

  private:
    void makeIds(int32_t strip);
    void makeReaches(int32_t quadrant, int32_t strip);

    PixelImage stamp_;
    int32_t columns_ = 0;
    int32_t rows_ = 0;
    int32_t strips_ = 0;
    bool fullScale16_ = false;
    std::vector<uint8_t> ids_;
    std::vector<uint8_t> reach_[4];
    // Per strip: bit 0 ids made, bit 1 + q quadrant q's reaches made.
    std::vector<uint8_t> made_;
    std::array<P, 256> palette_{};
    int32_t paletteSize_ = 0;
    std::array<uint8_t, 512> paletteSlots_{};
};

extern template class StampCells<Pixel8>;
extern template class StampCells<Pixel16>;
extern template class StampCells<PixelFloat>;

}  // namespace mst
