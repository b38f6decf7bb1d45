// What a render keeps of an input file besides its pixels: where they sit (data and display
// windows), how they were stored, and the file's metadata, to carry into the output.
#pragma once

#include <OpenImageIO/paramlist.h>

#include <cstdint>
#include <string>

#include "pixel/pixel_types.h"
#include "renderer/file_formats.h"

namespace mst {

// The pixels held (data window) and the picture's frame (display window), in the file's
// absolute pixel coordinates. A file without windows has both at (0, 0) with its size.
struct ImageWindows {
    int32_t dataX = 0;
    int32_t dataY = 0;
    int32_t dataWidth = 0;
    int32_t dataHeight = 0;
    int32_t displayX = 0;
    int32_t displayY = 0;
    int32_t displayWidth = 0;
    int32_t displayHeight = 0;

    bool operator==(const ImageWindows&) const = default;
    // The windows of a picture `factor` times smaller (a draft render): origins and sizes
    // divided, rounding outward so the data stays inside.
    ImageWindows reduced(int32_t factor) const;
};

struct ImageInfo {
    std::string format;  // OpenImageIO's format name: "png", "openexr", "ffmpeg", ...
    ImageWindows windows;
    SampleType sampleType = SampleType::U8;  // the nearest of ours to the file's channels
    std::string sampleTypeText;              // the file's own, as "uint10"
    bool movie = false;
    int32_t frames = 1;  // a movie's frame count
    double fps = 0.0;    // frames per second a movie or sequence declares; 0 when none
    std::string compression;
    // The file's metadata, to be copied to an output that can hold it.
    OIIO::ParamValueList metadata;

    // The frame depth this file's channels call for: 8-bit files 8, 16 and 10/12-bit files
    // 16, half and float files float.
    PixelDepth naturalDepth() const;
};

}  // namespace mst
