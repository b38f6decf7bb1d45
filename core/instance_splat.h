// Draws one stamp instance: turned by its angle, centred on a whole output pixel, sampled at
// sub-pixel precision and painted pixel by pixel over the output.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "core/composite_batch.h"
#include "core/frame_params.h"
#include "core/pending_pixels.h"
#include "core/render_host.h"
#include "core/stamp.h"
#include "core/stamp_compositing.h"
#include "pixel/bilinear_sampler.h"

namespace mst {

// The frame's images as every stage after validation sees them. All writes are bounded by the
// input's width and height; the output has at least that many pixels per row and rows.
struct FrameSurfaces {
    PixelDepth depth = PixelDepth::Depth8;
    PixelImage input;
    PixelImage output;
    // Set when, before the first stamp, every output pixel is visible: alpha above 0 (and in
    // float at most 1). It stays true through every stamp whose tops keep it (topsKeepVisible):
    // over(D, X) with D.a > 0 is X when X.a = MAX, D when X.a = 0, and otherwise has alpha
    // min(X.a + t, MAX) with t the share of D showing through: t >= 0 for X.a in range, and
    // for a 16-bit X.a above full scale X.a + t still stays at least 1 (the tests check every
    // X.a); in float, with X.a in 0..1 and D.a in (0, 1], X.a + t lies in (0, 1] after every
    // rounding. A stamp's transparent samples then leave the output as it is, unread.
    bool outputHasNoTransparentPixel = false;
    // Float: every alpha of the frame's stamp lies in 0..1, and so does every sample's (the
    // blend of values in 0..1 stays there).
    bool stampAlphasInRange = false;
};

// True when every pixel of the first `width` x `height` of the image is visible: alpha above 0,
// and in float at most 1 (NaN is neither). Stops after the first row holding a pixel that is
// not, so a cleared output costs one row.
template <class P>
bool noTransparentPixel(const PixelImage& image, int32_t width, int32_t height) {
    for (int32_t y = 0; y < height; ++y) {
        if (!allVisible(image.row<P>(y), width))
            return false;
    }
    return true;
}

// Float: whether every alpha of the image lies in 0..1.
inline bool alphasInRange(const PixelImage& image) {
    for (int32_t y = 0; y < image.height; ++y) {
        const PixelFloat* row = image.row<PixelFloat>(y);
        bool inRange = true;
        for (int32_t x = 0; x < image.width; ++x)
            inRange &= row[x].alpha >= 0.0f && row[x].alpha <= 1.0f;
        if (!inRange)
            return false;
    }
    return true;
}

// Whether every top X an instance paints keeps a visible output visible. Always in 8 and
// 16-bit; in float when X.a lies in 0..1: the samples' alphas do (the stamp's), and for shape
// stamps, whose X.a is coverage times the centre alpha, the centre alpha does too.
template <class P>
bool topsKeepVisible(const ColorState<P>& colors, bool layerStampActive,
                     const FrameSurfaces& surfaces) {
    if constexpr (std::is_same_v<P, PixelFloat>) {
        return surfaces.stampAlphasInRange &&
               (layerStampActive || (colors.centerAlpha >= 0.0f && colors.centerAlpha <= 1.0f));
    } else {
        (void)colors;
        (void)layerStampActive;
        (void)surfaces;
        return true;
    }
}

// One stamp position along the path.
struct StampInstance {
    int32_t index = 0;  // 1-based
    double x = 0.0;
    double y = 0.0;
    double tangentX = 0.0;
    double tangentY = 0.0;
    double angle = 0.0;  // radians
};

// A 16.16 point or matrix column.
struct FixedPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// point = [firstColumn secondColumn] * point with the coefficients pre-shifted right by 4 and
// the coordinates by 12 (arithmetic shifts), so each product is again 16.16. Both inputs are
// read before either output is written. The sums wrap in unsigned arithmetic: identical to the
// 32-bit result in range, and defined for a footprint beyond 32767 pixels.
inline void rotatePointFixed(FixedPoint firstColumn, FixedPoint secondColumn, FixedPoint& point) {
    const int32_t px = point.x >> 12;
    const int32_t py = point.y >> 12;
    const uint32_t u = static_cast<uint32_t>(firstColumn.x >> 4) * static_cast<uint32_t>(px) +
                       static_cast<uint32_t>(secondColumn.x >> 4) * static_cast<uint32_t>(py);
    const uint32_t v = static_cast<uint32_t>(firstColumn.y >> 4) * static_cast<uint32_t>(px) +
                       static_cast<uint32_t>(secondColumn.y >> 4) * static_cast<uint32_t>(py);
    point.x = static_cast<int32_t>(u);
    point.y = static_cast<int32_t>(v);
}

// Per-instance geometry: footprint half extents, rotation, centre pixel.
struct SplatGeometry {
    int32_t hx = 0;
    int32_t hy = 0;
    int32_t cosFixed = 0;
    int32_t sinFixed = 0;
    int32_t cx = 0;
    int32_t cy = 0;
};
SplatGeometry splatGeometry(const StampInstance& instance, const Stamp& stamp,
                            const MathFunctions& math);

// The part of an instance's footprint inside the frame, with the inverse rotation that maps its
// pixels into the stamp. Offsets from the centre pixel (cx, cy) are 64-bit, so a centre far
// outside the frame cannot overflow them.
struct Footprint {
    int64_t cx = 0;
    int64_t cy = 0;
    int64_t dxFirst = 0;
    int64_t dxLast = -1;
    int64_t dyFirst = 0;
    int64_t dyLast = -1;
    FixedPoint firstColumn;
    FixedPoint secondColumn;
};

// The footprint of an instance in a width x height frame. False when none of it lies inside
// the frame.
inline bool placeFootprint(const SplatGeometry& g, int32_t width, int32_t height, Footprint& f) {
    f.cx = g.cx;
    f.cy = g.cy;
    f.dyFirst = std::max<int64_t>(-g.hy, -f.cy);
    f.dyLast = std::min<int64_t>(g.hy, height - 1 - f.cy);
    f.dxFirst = std::max<int64_t>(-g.hx, -f.cx);
    f.dxLast = std::min<int64_t>(g.hx, width - 1 - f.cx);
    f.firstColumn = FixedPoint{g.cosFixed, -g.sinFixed};
    f.secondColumn = FixedPoint{g.sinFixed, g.cosFixed};
    return f.dyFirst <= f.dyLast && f.dxFirst <= f.dxLast;
}

// The stamp's samples for a row of positions, by the host's sampler: one host sample per
// position, in order.
struct HostRowSampler {
    RenderHost& host;
    template <class P>
    int32_t operator()(const PixelImage& stamp, const int32_t* u, const int32_t* v, int32_t count,
                       P* out) const {
        return host.sampleStamp(stamp, u, v, count, out);
    }
};

// The same by the core's own copy of the host's sampler (StampSampling::CoreBilinear).
struct CoreRowSampler {
    template <class P>
    int32_t operator()(const PixelImage& stamp, const int32_t* u, const int32_t* v, int32_t count,
                       P* out) const {
        for (int32_t k = 0; k < count; ++k)
            out[k] = sampleBilinear<P>(stamp, u[k], v[k]);
        return 0;
    }
};

namespace detail {

// Footprint pixels are sampled and painted a run of CHUNK at a time: the positions of a run
// go to the sampler in one row, then each sample is composited with the frame's rule.
constexpr int32_t SPLAT_CHUNK = 256;

// Runs of equal samples at least this long are painted by their case of over; shorter ones
// (the stamp's edges, where every sample differs) wait to be composited together.
constexpr int32_t LONG_RUN = 4;

// Paints out[k] = compositeByRule(samples[k], out[k]), now or when `pending` is flushed.
template <CompositeRule RULE, class P>
void paintSamples(InstanceCompositor<RULE, P>& compositor, PendingPixels<RULE, P>& pending,
                  const P* samples, P* out, int32_t count) {
    if constexpr (std::is_same_v<P, Pixel8> && RULE != CompositeRule::LayerTint) {
        // The batch's vector lanes take every sample: cheaper than finding the runs.
        compositeBatch(RULE, compositor.colors(), compositor.colorOpacity(),
                       compositor.noTransparentDestination(), samples, out, count, out);
        return;
    }
    int32_t starts[SPLAT_CHUNK + 1];
    const int32_t runs = runStarts(samples, count, starts);
    starts[runs] = count;
    for (int32_t r = 0; r < runs; ++r) {
        const int32_t k = starts[r];
        const int32_t run = starts[r + 1] - k;
        if (run >= LONG_RUN) {
            compositor.paintRun(samples[k], out + k, run);
        } else {
            for (int32_t j = k; j < k + run; ++j)
                pending.add(samples[j], out + j);
        }
    }
}

}  // namespace detail

// What an instance is painted with: the frame's stamp and images, the instance's colours, and
// the frame's Color Opacity and knowledge of the output (no transparent pixel in it).
template <class P>
struct PaintContext {
    const Stamp& stamp;
    const FrameSurfaces& surfaces;
    const ColorState<P>& colors;
    double colorOpacity;
    bool noTransparentDestination;
};

// Footprint rows dyFirst ... dyLast of `f`, within its own rows.
struct FootprintRows {
    const Footprint& f;
    int64_t dyFirst;
    int64_t dyLast;
};

// Samples and paints the footprint's rows, every position in order. A sampler failure becomes
// `err` and ends the drawing.
template <CompositeRule RULE, class P, class RowSampler>
void splatRows(const PaintContext<P>& paint, const FootprintRows& rows, const RowSampler& sampleRow,
               int32_t& err) {
    using detail::SPLAT_CHUNK;
    const Stamp& stamp = paint.stamp;
    const FrameSurfaces& surfaces = paint.surfaces;
    const ColorState<P>& colors = paint.colors;
    const double colorOpacity = paint.colorOpacity;
    const bool noTransparentDestination = paint.noTransparentDestination;
    const Footprint& f = rows.f;
    const int64_t dyFirst = rows.dyFirst;
    const int64_t dyLast = rows.dyLast;
    const uint32_t centreU = static_cast<uint32_t>(stamp.halfWidth) * 65536u;
    const uint32_t centreV = static_cast<uint32_t>(stamp.halfHeight) * 65536u;
    // For -32768 <= dx <= 32767, (dx x 65536) >> 12 is dx x 16, so along a row the rotation
    // adds the same (wrapping) step for each pixel: a run's positions are its first position
    // plus multiples of the step, the same bits as rotating each point. Wider footprints rotate
    // every point.
    const bool stepAlongRows = f.dxFirst >= -32768 && f.dxLast <= 32767;
    const uint32_t stepU = static_cast<uint32_t>(f.firstColumn.x >> 4) * 16u;
    const uint32_t stepV = static_cast<uint32_t>(f.firstColumn.y >> 4) * 16u;
    InstanceCompositor<RULE, P> compositor(colors, colorOpacity, noTransparentDestination);
    PendingPixels<RULE, P> pending(colors, colorOpacity, noTransparentDestination);
    int32_t us[stepsRoom(SPLAT_CHUNK)];
    int32_t vs[stepsRoom(SPLAT_CHUNK)];
    P samples[SPLAT_CHUNK];
    for (int64_t dy = dyFirst; dy <= dyLast; ++dy) {
        P* row = surfaces.output.row<P>(static_cast<int32_t>(f.cy + dy)) + f.cx;
        const int32_t fixedY = static_cast<int32_t>(static_cast<uint32_t>(dy) * 65536u);
        for (int64_t runStart = f.dxFirst; runStart <= f.dxLast; runStart += SPLAT_CHUNK) {
            const int32_t count =
                static_cast<int32_t>(std::min<int64_t>(SPLAT_CHUNK, f.dxLast - runStart + 1));
            if (err != 0)
                return;
            if (stepAlongRows) {
                FixedPoint point{static_cast<int32_t>(static_cast<uint32_t>(runStart) * 65536u),
                                 fixedY};
                rotatePointFixed(f.firstColumn, f.secondColumn, point);
                const uint32_t u0 = static_cast<uint32_t>(point.x) + centreU;
                const uint32_t v0 = static_cast<uint32_t>(point.y) + centreV;
                fillSteps(us, vs, count, stepsRoom(SPLAT_CHUNK), u0, stepU, v0, stepV);
            } else {
                for (int32_t k = 0; k < count; ++k) {
                    const int64_t dx = runStart + k;
                    FixedPoint point{static_cast<int32_t>(static_cast<uint32_t>(dx) * 65536u),
                                     fixedY};
                    rotatePointFixed(f.firstColumn, f.secondColumn, point);
                    us[k] = static_cast<int32_t>(static_cast<uint32_t>(point.x) + centreU);
                    vs[k] = static_cast<int32_t>(static_cast<uint32_t>(point.y) + centreV);
                }
            }
            err = sampleRow(stamp.image, us, vs, count, samples);
            if (err != 0)
                return;
            detail::paintSamples(compositor, pending, samples, row + runStart, count);
        }
    }
    pending.flush();
}

// splatRows under the frame's rule, chosen at run time.
template <class P, class RowSampler>
void splatRowsByRule(CompositeRule rule, const PaintContext<P>& paint, const FootprintRows& rows,
                     const RowSampler& sampleRow, int32_t& err) {
    withCompositeRule(rule,
                      [&]<CompositeRule RULE>() { splatRows<RULE>(paint, rows, sampleRow, err); });
}

// The instance's colour step: reads the centre colour from the source (clamped into it) and
// hands it to the colour state. False when there is no pixel to draw: an empty source, or a
// NaN position, which is nowhere but, like every instance, still takes its colour.
template <class P>
bool colourInstance(const StampInstance& instance, const SplatGeometry& g,
                    const FrameSurfaces& surfaces, ColorState<P>& colors, const FrameParams& params,
                    bool layerStampActive, RenderHost& host, int32_t& err) {
    const int32_t width = surfaces.input.width;
    const int32_t height = surfaces.input.height;
    const P center =
        surfaces.input.at<P>(std::clamp(g.cx, 0, width - 1), std::clamp(g.cy, 0, height - 1));
    prepareInstanceColor(colors, center, layerStampActive, params, host, err);
    return !std::isnan(instance.x) && !std::isnan(instance.y);
}

// Draws one instance over the output. Reads the centre colour from the source (clamped into
// it), hands it to the colour state, then composites every footprint pixel inside the frame
// with one host sample each. A sampler failure becomes `err` and ends the instance. A NaN
// position draws nothing but, like every instance, still takes its colour.
// `surfaces.outputHasNoTransparentPixel` turns false for good when this instance's tops might not
// keep it.
template <class P>
void splatInstance(const StampInstance& instance, const Stamp& stamp, FrameSurfaces& surfaces,
                   ColorState<P>& colors, const FrameParams& params, bool layerStampActive,
                   RenderHost& host, int32_t& err) {
    // An empty source has no centre colour to read and no pixel to draw.
    if (surfaces.input.width <= 0 || surfaces.input.height <= 0)
        return;
    const SplatGeometry g = splatGeometry(instance, stamp, host.math());
    const bool placed =
        colourInstance(instance, g, surfaces, colors, params, layerStampActive, host, err);
    surfaces.outputHasNoTransparentPixel =
        surfaces.outputHasNoTransparentPixel && topsKeepVisible(colors, layerStampActive, surfaces);
    if (!placed)
        return;
    Footprint f;
    if (!placeFootprint(g, surfaces.input.width, surfaces.input.height, f))
        return;
    const PaintContext<P> paint{stamp, surfaces, colors, params.colorOpacity,
                                surfaces.outputHasNoTransparentPixel};
    splatRowsByRule(compositeRuleFor(params, layerStampActive), paint,
                    FootprintRows{f, f.dyFirst, f.dyLast}, HostRowSampler{host}, err);
}

}  // namespace mst
