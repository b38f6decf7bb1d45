#include "core/instance_stage.h"

#include <optional>
#include <type_traits>

#include "core/banded_drawing.h"
#include "core/path_walk.h"

namespace mst {

namespace {

// What both sinks draw with: the frame's values, its surfaces and its colour state. The
// surfaces are a copy: the sink records in them whether the output has a transparent pixel.
template <class P>
class FrameSink : public InstanceSink {
  public:
    FrameSink(const FrameParams& params, const FrameSurfaces& surfaces, const Stamp& stamp,
              bool layerStampActive, RenderHost& host, FrameHoldings& held)
        : params_(params),
          surfaces_(surfaces),
          stamp_(stamp),
          layer_(layerStampActive),
          host_(host),
          held_(held) {}

  protected:
    // The frame's colours; false when taking the colour service failed.
    bool prepareColors(int32_t& err) {
        colors_ = prepareFrameColors<P>(params_, host_, held_, err);
        return err == 0;
    }
    // What the look at the output before the first stamp found.
    void noteOutput(bool noTransparentPixel) {
        surfaces_.outputHasNoTransparentPixel = noTransparentPixel;
        surfaces_.stampAlphasInRange =
            std::is_same_v<P, PixelFloat> && noTransparentPixel && alphasInRange(stamp_.image);
    }

    const FrameParams& params_;
    FrameSurfaces surfaces_;
    const Stamp& stamp_;
    bool layer_;
    RenderHost& host_;
    FrameHoldings& held_;
    ColorState<P> colors_;
};

// Colours and splats each instance in the frame's depth.
template <class P>
class SplatSink final : public FrameSink<P> {
  public:
    using FrameSink<P>::FrameSink;

    void beginInstances(int32_t& err) override {
        // The background is in place and nothing is drawn yet; only a frame with instances
        // to draw pays for the look.
        if (this->prepareColors(err)) {
            this->noteOutput(noTransparentPixel<P>(
                this->surfaces_.output, this->surfaces_.input.width, this->surfaces_.input.height));
        }
    }
    void drawInstance(const StampInstance& instance, int32_t& err) override {
        splatInstance(instance, this->stamp_, this->surfaces_, this->colors_, this->params_,
                      this->layer_, this->host_, err);
    }
};

// Colours each instance and queues it for drawing in bands with the core's own sampler.
template <class P>
class BandedSplatSink final : public FrameSink<P> {
  public:
    using FrameSink<P>::FrameSink;

    void beginInstances(int32_t& err) override {
        if (!this->prepareColors(err))
            return;
        FrameSurfaces& s = this->surfaces_;
        this->noteOutput(
            noTransparentPixelInBands<P>(s.output, s.input.width, s.input.height, this->host_));
        drawing_.emplace(this->params_, s, this->stamp_, this->layer_, this->host_);
    }
    void drawInstance(const StampInstance& instance, int32_t& err) override {
        FrameSurfaces& s = this->surfaces_;
        // An empty source has no centre colour to read and no pixel to draw.
        if (s.input.width <= 0 || s.input.height <= 0)
            return;
        const SplatGeometry g = splatGeometry(instance, this->stamp_, this->host_.math());
        const bool placed = colourInstance(instance, g, s, this->colors_, this->params_,
                                           this->layer_, this->host_, err);
        s.outputHasNoTransparentPixel =
            s.outputHasNoTransparentPixel && topsKeepVisible(this->colors_, this->layer_, s);
        Footprint f;
        if (placed && err == 0 && placeFootprint(g, s.input.width, s.input.height, f))
            drawing_->add(f, this->colors_, s.outputHasNoTransparentPixel);
    }
    // Draws what is still queued, unless the frame has failed (its output is then undefined).
    void finish(int32_t err) {
        if (err == 0 && drawing_)
            drawing_->flush();
    }

  private:
    std::optional<BandedDrawing<P>> drawing_;
};

template <class P>
void walkTyped(const FrameParams& params, const FrameSurfaces& surfaces, const Stamp& stamp,
               bool layerStampActive, RenderHost& host, FrameHoldings& held, int32_t& err) {
    if (host.stampSampling() == StampSampling::CoreBilinear) {
        BandedSplatSink<P> sink(params, surfaces, stamp, layerStampActive, host, held);
        walkPathInstances(params, host, sink, held, err);
        sink.finish(err);
    } else {
        SplatSink<P> sink(params, surfaces, stamp, layerStampActive, host, held);
        walkPathInstances(params, host, sink, held, err);
    }
}

}  // namespace

void walkPath(const FrameParams& params, const FrameSurfaces& surfaces, const Stamp& stamp,
              bool layerStampActive, RenderHost& host, FrameHoldings& held, int32_t& err) {
    switch (surfaces.depth) {
        case PixelDepth::Depth8:
            walkTyped<Pixel8>(params, surfaces, stamp, layerStampActive, host, held, err);
            break;
        case PixelDepth::Depth16:
            walkTyped<Pixel16>(params, surfaces, stamp, layerStampActive, host, held, err);
            break;
        case PixelDepth::DepthFloat:
            walkTyped<PixelFloat>(params, surfaces, stamp, layerStampActive, host, held, err);
            break;
    }
}

}  // namespace mst
