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
#pragma once

#include <cstdint>
#include <vector>

#include "pixel/bilinear_batch.h"
#include "pixel/pixel_types.h"

namespace mst {

template <class P>
class StampCells {
  public:
    // Cell ids: MIXED, or an index into palette(). CLEAR is transparent black (but at whole
    // positions, above), which is also what every position outside the cells samples.
    static constexpr uint8_t MIXED = 0;
    static constexpr uint8_t CLEAR = 1;
    // The largest Chebyshev distance reach() records.
    static constexpr int32_t MAX_REACH = 255;

    StampCells() = default;
    // Examines `stamp`, of P's depth. Allocates; throws std::bad_alloc.
    explicit StampCells(const PixelImage& stamp);

    int32_t columns() const { return columns_; }
    int32_t rows() const { return rows_; }
    // The cell's id; index = row * columns() + column.
    uint8_t id(size_t index) const { return ids_[index]; }
    // The quadrant a walk along an output row heads into: u growing or not, v growing or not.
    static int32_t quadrantOf(int64_t uStep, int64_t vStep) {
        return (uStep < 0 ? 1 : 0) + (vStep < 0 ? 2 : 0);
    }
    // For a cell that is not mixed: every cell within reach - 1 cells of it in both axes, on
    // the side of `quadrant`, has its id (or lies outside the cells, for CLEAR). A walk whose
    // steps move u and v by at most 65536 each, the same way every step, so stays in cells of
    // this id for reach - 1 steps. At least 1.
    uint8_t reach(int32_t quadrant, size_t index) const { return reach_[quadrant][index]; }
    const uint8_t* ids() const { return ids_.data(); }
    const uint8_t* reaches(int32_t quadrant) const { return reach_[quadrant].data(); }
    // The sample of every position in a cell of a uniform id.
    const P& palette(uint8_t id) const { return palette_[id]; }
    int32_t paletteSize() const { return static_cast<int32_t>(palette_.size()); }
    // The stamp inside a transparent margin, for sampling mixed cells in batches.
    const MarginedImage<P>& margined() const { return margined_; }

  private:
    int32_t columns_ = 0;
    int32_t rows_ = 0;
    std::vector<uint8_t> ids_;
    std::vector<uint8_t> reach_[4];
    std::vector<P> palette_;
    MarginedImage<P> margined_;
};

extern template class StampCells<Pixel8>;
extern template class StampCells<Pixel16>;
extern template class StampCells<PixelFloat>;

}  // namespace mst
