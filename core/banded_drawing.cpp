/*
 * Queues stamp footprints with their colours and draws them in batches across horizontal bands of
 * the frame. Adding a footprint counts its pixels, and flush runs once BANDED_BATCH_PIXELS is
 * reached or when called directly. Flush prepares the stamp cells first, splits the rows so each
 * band gets a similar share of footprint pixels, and asks the host to run one DrawBands job per
 * band. Each job draws every queued footprint, cut down to its own rows. A separate helper splits
 * the rows evenly and reports whether every band of the output has no transparent pixel.
 */
#include "core/banded_drawing.h"

#include <algorithm>

#include "core/cell_rows.h"

namespace mst {
namespace {

// Rows [first[b], first[b + 1]) form band b.
std::vector<int64_t> bandStarts(int32_t bands, int32_t height, const std::vector<int64_t>& work) {
    // Every start beyond band 0 begins at height, so a band the loop never reaches gets an empty
    // range, which run() skips.
    std::vector<int64_t> first(static_cast<size_t>(bands) + 1, height);
    first[0] = 0;
    if (bands == 1)
        return first;
    // Rows split where the work done so far passes each equal share, so a band of busy rows
    // is short and one of idle rows long.
    int64_t total = 0;
    for (int64_t w : work)
        total += w;
    int64_t done = 0;
    int32_t band = 1;
    for (int32_t y = 0; y < height && band < bands; ++y) {
        done += work[static_cast<size_t>(y)];
        // Band b starts after the row where the running work reaches b/bands of the total. With 4
        // bands and a total of 100, band 1 starts after the row where done reaches 25. If one row
        // holds all 100, the loop sets bands 1 to 3 to start right after it, so bands 1 and 2 are
        // empty.
        while (band < bands && done * bands >= total * band)
            first[static_cast<size_t>(band++)] = y + 1;
    }
    return first;
}

template <CompositeRule RULE, class P>
class DrawBands final : public BandJob {
  public:
    DrawBands(const std::vector<typename BandedDrawing<P>::Queued>& queue,
              const std::vector<int64_t>& bandFirst, const StampCells<P>& cells, const Stamp& stamp,
              const FrameSurfaces& surfaces, double colorOpacity)
        : queue_(queue),
          bandFirst_(bandFirst),
          cells_(cells),
          stamp_(stamp),
          surfaces_(surfaces),
          colorOpacity_(colorOpacity) {}

    void run(int32_t band) override {
        const int64_t rowFirst = bandFirst_[static_cast<size_t>(band)];
        const int64_t rowLast = bandFirst_[static_cast<size_t>(band) + 1] - 1;
        if (rowFirst > rowLast)
            return;
        // Each band job builds its own paints, so jobs on different threads share no paint state.
        CellPaints<RULE, P> paints(cells_, colorOpacity_);
        for (const auto& q : queue_) {
            const Footprint& f = q.footprint;
            // The footprint's dy range is measured from its centre row cy; it is cut to the band's
            // rows, and a footprint with no rows in the band is skipped.
            const int64_t dyFirst = std::max(f.dyFirst, rowFirst - f.cy);
            const int64_t dyLast = std::min(f.dyLast, rowLast - f.cy);
            if (dyFirst > dyLast)
                continue;
            paints.begin(&q.colors, q.outputHasNoTransparentPixel);
            drawCellRows<RULE>(cells_, stamp_, surfaces_, f, dyFirst, dyLast, paints);
        }
    }

  private:
    const std::vector<typename BandedDrawing<P>::Queued>& queue_;
    const std::vector<int64_t>& bandFirst_;
    const StampCells<P>& cells_;
    const Stamp& stamp_;
    const FrameSurfaces& surfaces_;
    double colorOpacity_;
};

}  // namespace

template <class P>
BandedDrawing<P>::BandedDrawing(const FrameParams& params, const FrameSurfaces& surfaces,
                                const Stamp& stamp, bool layerStampActive, RenderHost& host)
    : params_(params),
      surfaces_(surfaces),
      stamp_(stamp),
      rule_(compositeRuleFor(params, layerStampActive)),
      host_(host) {}

template <class P>
BandedDrawing<P>::~BandedDrawing() = default;

template <class P>
void BandedDrawing<P>::add(const Footprint& footprint, const ColorState<P>& colors,
                           bool outputHasNoTransparentPixel) {
    queue_.push_back(Queued{footprint, colors, outputHasNoTransparentPixel});
    // Counts the footprint's whole bounding rectangle, including pixels the stamp leaves empty.
    queuedPixels_ +=
        (footprint.dxLast - footprint.dxFirst + 1) * (footprint.dyLast - footprint.dyFirst + 1);
    if (queuedPixels_ >= BANDED_BATCH_PIXELS)
        flush();
}

template <class P>
void BandedDrawing<P>::flush() {
    if (queue_.empty())
        return;
    if (!cells_)
        cells_ = std::make_unique<StampCells<P>>(stamp_.image);
    // The cells the bands will read, made here so that the bands only read them.
    for (const Queued& q : queue_)
        prepareCells(*cells_, stamp_, q.footprint);
    const int32_t height = surfaces_.input.height;
    const int32_t threads = std::max<int32_t>(1, host_.drawingThreads());
    // Bands are capped at the frame height. A single thread draws one band and skips the per-row
    // work count.
    const int32_t bands = threads == 1 ? 1 : std::min<int32_t>(threads * BANDS_PER_THREAD, height);
    std::vector<int64_t> work;
    if (bands > 1) {
        // Each row's footprint pixels, summed through the differences at each footprint's
        // first and past its last row.
        std::vector<int64_t> change(static_cast<size_t>(height) + 1, 0);
        for (const Queued& q : queue_) {
            const Footprint& f = q.footprint;
            const int64_t width = f.dxLast - f.dxFirst + 1;
            // A difference array: adding width at the first row and subtracting it past the last
            // row lets a running sum give each row's load. The indices are unchecked, so every
            // footprint's rows must lie within the input's height.
            change[static_cast<size_t>(f.cy + f.dyFirst)] += width;
            change[static_cast<size_t>(f.cy + f.dyLast + 1)] -= width;
        }
        work.resize(static_cast<size_t>(height));
        int64_t running = 0;
        for (int32_t y = 0; y < height; ++y)
            work[static_cast<size_t>(y)] = running += change[static_cast<size_t>(y)];
    }
    const std::vector<int64_t> first = bandStarts(bands, height, work);
    auto draw = [&](auto job) { host_.runBands(bands, job); };
    // Picks the DrawBands instantiation that matches the runtime composite rule.
    withCompositeRule(rule_, [&]<CompositeRule RULE>() {
        draw(DrawBands<RULE, P>(queue_, first, *cells_, stamp_, surfaces_, params_.colorOpacity));
    });
    // Clearing only after runBands returns keeps the queue intact while band jobs still read it by
    // reference.
    queue_.clear();
    queuedPixels_ = 0;
}

template <class P>
bool noTransparentPixelInBands(const PixelImage& output, int32_t width, int32_t height,
                               RenderHost& host) {
    class Look final : public BandJob {
      public:
        Look(const PixelImage& output, int32_t width, int32_t height, int32_t bands)
            : output_(output), width_(width), height_(height), bands_(bands), visible_(bands, 1) {}
        void run(int32_t band) override {
            // An even split with no weighting: a height of 10 over 3 bands gives rows 0–2, 3–5 and
            // 6–9.
            const int64_t first = int64_t{height_} * band / bands_;
            const int64_t end = int64_t{height_} * (band + 1) / bands_;
            const PixelImage rows =
                viewOfRows(output_.row<P>(static_cast<int32_t>(first)), width_,
                           static_cast<int32_t>(end - first),
                           output_.pixelsPerRow * int32_t{sizeof(P)}, output_.depth);
            // Each band writes only its own entry, and visible() combines all the entries after
            // runBands returns.
            visible_[static_cast<size_t>(band)] =
                noTransparentPixel<P>(rows, width_, rows.height) ? 1 : 0;
        }
        bool visible() const {
            return std::all_of(visible_.begin(), visible_.end(), [](uint8_t v) { return v != 0; });
        }

      private:
        const PixelImage& output_;
        int32_t width_;
        int32_t height_;
        int32_t bands_;
        std::vector<uint8_t> visible_;
    };
    // At least one band and at most one band per row; a zero height still gets one band.
    const int32_t bands = std::clamp(host.drawingThreads(), 1, std::max(height, 1));
    Look look(output, width, height, bands);
    host.runBands(bands, look);
    return look.visible();
}

template bool noTransparentPixelInBands<Pixel8>(const PixelImage&, int32_t, int32_t, RenderHost&);
template bool noTransparentPixelInBands<Pixel16>(const PixelImage&, int32_t, int32_t, RenderHost&);
template bool noTransparentPixelInBands<PixelFloat>(const PixelImage&, int32_t, int32_t,
                                                    RenderHost&);

template class BandedDrawing<Pixel8>;
template class BandedDrawing<Pixel16>;
template class BandedDrawing<PixelFloat>;

}  // namespace mst
