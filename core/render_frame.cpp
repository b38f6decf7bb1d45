#include "core/render_frame.h"

#include "core/frame_holdings.h"
#include "core/instance_stage.h"
#include "core/layer_stamp.h"
#include "core/stamp_rasteriser.h"

namespace mst {
namespace {

PixelImage viewOf(const HostImage& image, PixelDepth depth) {
    return viewOfRows(image.data, image.width, image.height, image.rowBytes, depth);
}

bool nothingToDraw(const FrameParams& p) {
    // Time is exactly 0 or 1 at the ends of its range. A negative Number is no count at all:
    // walking it would visit billions of empty positions.
    return p.pathId == 0 || p.stampCount <= 0 || p.timeFraction == 0.0 || p.timeFraction == 1.0;
}

}  // namespace

int32_t renderFrame(RenderHost& host) {
    const FrameParams* record = host.frameParams();
    if (record == nullptr)
        return ERR_BAD_CALLBACK_PARAM;
    const FrameParams params = *record;
    const MathFunctions& math = host.math();

    FrameHoldings held(host);
    int32_t err = ERR_NONE;

    HostImage input;
    HostImage output;
    // Empty until the host names one of the three depths; a failure anywhere before leaves it so.
    std::optional<PixelDepth> depth;
    if (err == 0)
        err = host.checkoutInput(input);
    if (err == 0)
        err = host.checkoutOutput(output);
    held.acquireWorldService(err);
    if (err == 0)
        err = host.inputDepth(depth);
    // A failed query is no format, whatever it may have named.
    if (err != 0 || !depth)
        return held.release(ERR_BAD_CALLBACK_PARAM);

    FrameSurfaces surfaces;
    surfaces.depth = *depth;
    surfaces.input = viewOf(input, surfaces.depth);
    surfaces.output = viewOf(output, surfaces.depth);
    if (surfaces.input.pixelsPerRow - surfaces.input.width < 0 ||
        surfaces.output.pixelsPerRow - surfaces.input.width < 0 ||
        surfaces.output.height != surfaces.input.height) {
        return held.release(ERR_SURFACE_MISMATCH);
    }

    if (params.background == BackgroundMode::OnOriginal) {
        err = host.copyInputToOutput();
    } else {
        // A failed clear ends the frame like a failed copy: stamps drawn over an output that
        // was never cleared would be a wrong picture reported as success.
        err = host.clearOutput();
    }
    if (err != 0 || nothingToDraw(params))
        return held.release(err);

    // The frame's stamp: both size rules start from ceil(stampWidth).
    HostImage layer;
    held.checkoutLayer(layer, err);
    if (err == 0)
        err = host.pollAbort();

    // A layer with no pixels (or no area) is no layer: the circle is drawn instead.
    const bool layerStampActive = layer.data != nullptr && layer.width > 0 && layer.height > 0 &&
                                  params.shape == ShapeKind::Layer;
    StampSize size;
    LayerSampling sampling;
    if (layerStampActive) {
        if (err == 0) {
            size = layerStampSize(params.stampWidth, layer.width, layer.height, math);
            sampling = makeLayerSampling(params.stampWidth, layer.width, layer.height);
        }
    } else {
        size = shapeStampSize(params.stampWidth, params.edgeThickness, math);
    }
    const PolygonConstants polygon = makePolygonConstants(params.polygonSides, math);

    Stamp stamp;
    if (err == 0) {
        held.createStampImage(surfaces.depth, size.width, size.height, err);
        stamp.image = viewOf(held.stampImage(), surfaces.depth);
        stamp.halfWidth = size.width / 2;
        stamp.halfHeight = size.height / 2;
    }
    if (err == 0) {
        if (layerStampActive) {
            sampleLayerStamp(stamp, viewOf(layer, surfaces.depth), sampling, host, err);
        } else {
            rasteriseStamp(stamp, params, polygon, math);
        }
    }
    held.checkinLayer();

    walkPath(params, surfaces, stamp, layerStampActive, host, held, err);
    return held.release(err);
}

}  // namespace mst
