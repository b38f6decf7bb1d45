/*
 * Shrinks the data and display windows for draft renders and picks a frame depth from a file's
 * sample type. Origins are floored and sizes ceiled, each with its own rounding.
 */
#include "renderer/image_info.h"

namespace mst {
namespace {

// Rounds toward negative infinity for either sign, where C++ division truncates toward zero:
// floorDiv(-3, 2) is -2 and ceilDiv(3, 2) is 2.
int32_t floorDiv(int32_t a, int32_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}
int32_t ceilDiv(int32_t a, int32_t b) {
    return -floorDiv(-a, b);
}

}  // namespace

ImageWindows ImageWindows::reduced(int32_t factor) const {
    ImageWindows w;
    w.dataX = floorDiv(dataX, factor);
    w.dataY = floorDiv(dataY, factor);
    // The downsampled image is ceil(size / factor) pixels wide, from its reduced origin.
    w.dataWidth = ceilDiv(dataWidth, factor);
    w.dataHeight = ceilDiv(dataHeight, factor);
    w.displayX = floorDiv(displayX, factor);
    w.displayY = floorDiv(displayY, factor);
    w.displayWidth = ceilDiv(displayWidth, factor);
    w.displayHeight = ceilDiv(displayHeight, factor);
    return w;
}

// Half and Float, and any value the switch does not list, fall through to float.
PixelDepth ImageInfo::naturalDepth() const {
    switch (sampleType) {
        case SampleType::U8:
            return PixelDepth::Depth8;
        case SampleType::U16:
            return PixelDepth::Depth16;
        case SampleType::Half:
        case SampleType::Float:
            break;
    }
    return PixelDepth::DepthFloat;
}

}  // namespace mst
