// A frame's instances drawn with the core's own copy of the host's sampler (StampSampling::
// CoreBilinear). The walk hands each instance over coloured; it is queued, and the queue is
// drawn in bands of output rows, which the host may run at once on several threads
// (RenderHost::runBands). Each band draws every queued instance, in index order, over its own
// rows only, so an output pixel sees the same instances in the same order for any split: the
// output is the same bytes as drawing the instances one after the other.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/frame_params.h"
#include "core/instance_splat.h"
#include "core/render_host.h"
#include "core/stamp.h"
#include "core/stamp_cells.h"
#include "core/stamp_compositing.h"

namespace mst {

// Footprint pixels queued before the queue is drawn: enough to keep every band busy, few
// enough that progress reports stay close to the drawing.
constexpr int64_t BANDED_BATCH_PIXELS = int64_t{1} << 23;
// Bands per drawing thread: more bands than threads keep every thread busy when one is slow.
constexpr int32_t BANDS_PER_THREAD = 8;

template <class P>
class BandedDrawing {
  public:
    BandedDrawing(const FrameParams& params, const FrameSurfaces& surfaces, const Stamp& stamp,
                  bool layerStampActive, RenderHost& host);
    ~BandedDrawing();
    BandedDrawing(const BandedDrawing&) = delete;
    BandedDrawing& operator=(const BandedDrawing&) = delete;

    // Queues an instance whose colour step has run, with whether the output is visible when it
    // is drawn (FrameSurfaces::outputHasNoTransparentPixel); draws the queue once it holds a batch.
    void add(const Footprint& footprint, const ColorState<P>& colors,
             bool outputHasNoTransparentPixel);
    // Draws every queued instance.
    void flush();

    struct Queued {
        Footprint footprint;
        ColorState<P> colors;
        bool outputHasNoTransparentPixel;
    };

  private:
    const FrameParams& params_;
    const FrameSurfaces& surfaces_;
    const Stamp& stamp_;
    CompositeRule rule_;
    RenderHost& host_;
    std::unique_ptr<StampCells<P>> cells_;
    std::vector<Queued> queue_;
    int64_t queuedPixels_ = 0;
};

// noTransparentPixel for the first width x height of the output, its bands of rows looked at on
// the host's drawing threads.
template <class P>
bool noTransparentPixelInBands(const PixelImage& output, int32_t width, int32_t height,
                               RenderHost& host);

extern template class BandedDrawing<Pixel8>;
extern template class BandedDrawing<Pixel16>;
extern template class BandedDrawing<PixelFloat>;

}  // namespace mst
