// The host's pixel format codes of our three pixel layouts (PF_Pixel8 is mst::Pixel8, and so
// on): what the plug-in's host side turns into the render core's depth, and what the stand-in
// host reports for its images.
#pragma once

#include <initializer_list>

#include "host_api/effect_api.h"
#include "pixel/pixel_types.h"

namespace mst {

constexpr PF_PixelFormat pixelFormatOf(PixelDepth depth) {
    switch (depth) {
        case PixelDepth::Depth8:
            return PF_PixelFormat_ARGB32;
        case PixelDepth::Depth16:
            return PF_PixelFormat_ARGB64;
        case PixelDepth::DepthFloat:
            break;
    }
    return PF_PixelFormat_ARGB128;
}

// The depth of a format code; false for any code that is not one of the three.
constexpr bool pixelDepthOf(PF_PixelFormat format, PixelDepth& depth) {
    for (PixelDepth d : {PixelDepth::Depth8, PixelDepth::Depth16, PixelDepth::DepthFloat}) {
        if (pixelFormatOf(d) == format) {
            depth = d;
            return true;
        }
    }
    return false;
}

}  // namespace mst
