#include "core/instance_stage.h"

#include <optional>
#include <type_traits>

#include "core/banded_drawing.h"
#include "core/path_walk.h"

namespace mst {

namespace {

// Colours and splats each instance in the frame's depth.
template <class P>
class SplatSink final : public InstanceSink {
  public:
    // `surfaces` is copied: the sink fills in whether the output has any transparent pixel.
    SplatSink(const FrameParams& params, const FrameSurfaces& surfaces, const Stamp& stamp,
              bool layerStampActive, RenderHost& host, FrameHoldings& held)
        : params_(params),
          surfaces_(surfaces),
          stamp_(stamp),
          layer_(layerStampActive),
          host_(host),
          held_(held) {}

    void beginInstances(int32_t& err) override {
        colors_ = prepareFrameColors<P>(params_, host_, held_, err);
        // The background is in place and nothing is drawn yet; only a frame with instances
        // to draw pays for the look.
        if (err == 0) {
            surfaces_.outputHasNoTransparentPixel = noTransparentPixel<P>(
                surfaces_.output, surfaces_.input.width, surfaces_.input.height);
            surfaces_.stampAlphasInRange = std::is_same_v<P, PixelFloat> &&
                                           surfaces_.outputHasNoTransparentPixel &&
                                           alphasInRange(stamp_.image);
        }
    }
    void drawInstance(const StampInstance& instance, int32_t& err) override {
        splatInstance(instance, stamp_, surfaces_, colors_, params_, layer_, host_, err);
    }

  private:
    const FrameParams& params_;
    FrameSurfaces surfaces_;
    const Stamp& stamp_;
    bool layer_;
    RenderHost& host_;
    FrameHoldings& held_;
    ColorState<P> colors_;
};

// Colours each instance and queues it for drawing in bands with the core's own sampler.
template <class P>
class BandedSplatSink final : public InstanceSink {
  public:
    BandedSplatSink(const FrameParams& params, const FrameSurfaces& surfaces, const Stamp& stamp,
                    bool layerStampActive, RenderHost& host, FrameHoldings& held)
        : params_(params),
          surfaces_(surfaces),
          stamp_(stamp),
          layer_(layerStampActive),
          host_(host),
          held_(held) {}

    void beginInstances(int32_t& err) override {
        colors_ = prepareFrameColors<P>(params_, host_, held_, err);
        if (err != 0)
            return;
        surfaces_.outputHasNoTransparentPixel = noTransparentPixelInBands<P>(
            surfaces_.output, surfaces_.input.width, surfaces_.input.height, host_);
        surfaces_.stampAlphasInRange = std::is_same_v<P, PixelFloat> &&
                                       surfaces_.outputHasNoTransparentPixel &&
                                       alphasInRange(stamp_.image);
        drawing_.emplace(params_, surfaces_, stamp_, layer_, host_);
    }
    void drawInstance(const StampInstance& instance, int32_t& err) override {
        // An empty source has no centre colour to read and no pixel to draw.
        if (surfaces_.input.width <= 0 || surfaces_.input.height <= 0)
            return;
        const SplatGeometry g = splatGeometry(instance, stamp_, host_.math());
        const bool placed =
            colourInstance(instance, g, surfaces_, colors_, params_, layer_, host_, err);
        surfaces_.outputHasNoTransparentPixel =
            surfaces_.outputHasNoTransparentPixel && topsKeepVisible(colors_, layer_, surfaces_);
        Footprint f;
        if (placed && err == 0 &&
            placeFootprint(g, surfaces_.input.width, surfaces_.input.height, f))
            drawing_->add(f, colors_, surfaces_.outputHasNoTransparentPixel);
    }
    // Draws what is still queued, unless the frame has failed (its output is then undefined).
    void finish(int32_t err) {
        if (err == 0 && drawing_)
            drawing_->flush();
    }

  private:
    const FrameParams& params_;
    FrameSurfaces surfaces_;
    const Stamp& stamp_;
    bool layer_;
    RenderHost& host_;
    FrameHoldings& held_;
    ColorState<P> colors_;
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
