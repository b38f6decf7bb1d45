/*
 * For each planned frame whose shape is Layer, works out the bytes of the layer stamp at that
 * frame's Width, scaled for the draft resolution. On the first frame over MAX_LAYER_STAMP_BYTES it
 * throws a UsageError giving the stamp's size and the largest whole Width that fits the budget.
 */
#include "renderer/layer_budget.h"

#include <cmath>

#include "core/layer_stamp.h"
#include "renderer/errors.h"

namespace mst {
namespace {

uint64_t stampBytes(double stampWidth, int32_t layerWidth, int32_t layerHeight, PixelDepth depth) {
    const StampSize s = layerStampSize(stampWidth, layerWidth, layerHeight, standardMath());
    // Negative sides count as 0, and the sides are multiplied in 64 bits so a huge stamp cannot
    // overflow.
    return static_cast<uint64_t>(std::max(s.width, 0)) *
           static_cast<uint64_t>(std::max(s.height, 0)) * static_cast<uint64_t>(pixelSize(depth));
}

}  // namespace

void checkLayerStampBudget(const Shot& shot, const Scene& scene,
                           const std::vector<FramePlan>& plans) {
    if (!scene.layer)
        return;
    // The layer at the draft resolution, as the host hands it over.
    const ImageWindows layer = scene.layer->info().windows.reduced(shot.downsample);
    // A downsample of 2 halves the Width, matching the layer reduced by the same factor.
    const double scale = 1.0 / shot.downsample;
    for (const FramePlan& p : plans) {
        const auto params = shot.paramsAt(p.number);
        if (static_cast<ShapeKind>(params[SHAPE].u.pd.value) != ShapeKind::Layer)
            continue;
        const double width = params[WIDTH].u.fs_d.value;
        const uint64_t bytes =
            stampBytes(width * scale, layer.dataWidth, layer.dataHeight, scene.depth);
        if (bytes <= MAX_LAYER_STAMP_BYTES)
            continue;
        // The largest whole Width that fits.
        int64_t fits = static_cast<int64_t>(width);
        // Shrinks by a tenth with integer division (1000, 900, 810, ...) until the stamp fits,
        // then climbs one at a time to the largest Width that fits. If not even Width 1 fits, the
        // result stays 0.
        while (fits > 0 && stampBytes(static_cast<double>(fits) * scale, layer.dataWidth,
                                      layer.dataHeight, scene.depth) > MAX_LAYER_STAMP_BYTES) {
            fits = fits * 9 / 10;
        }
        while (stampBytes(static_cast<double>(fits + 1) * scale, layer.dataWidth, layer.dataHeight,
                          scene.depth) <= MAX_LAYER_STAMP_BYTES)
            ++fits;
        const StampSize s =
            layerStampSize(width * scale, layer.dataWidth, layer.dataHeight, standardMath());
        char size[64];
        // Bytes divided by 2^30 give GiB, shown with one decimal.
        std::snprintf(size, sizeof size, "%.1f GiB", static_cast<double>(bytes) / (1u << 30));
        throw UsageError(
            "--layer '" + scene.layer->source() + "' (" + std::to_string(layer.dataWidth) + " x " +
            std::to_string(layer.dataHeight) + "): at frame " + std::to_string(p.number) +
            " its stamp at Width " + numberText(width) + " would be " + std::to_string(s.width) +
            " x " + std::to_string(s.height) + " pixels, " + size +
            "; a layer stamp may take 1 GiB: a Width of " + std::to_string(fits) + " or less fits");
    }
}

}  // namespace mst
