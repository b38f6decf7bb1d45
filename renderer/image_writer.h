// Writing frames to image files through OpenImageIO: the format by the name's extension, the
// channel type by choice, the input's windows and metadata carried over where the format can
// hold them.
#pragma once

#include <string>

#include "renderer/file_formats.h"
#include "renderer/image_info.h"
#include "renderer/output_file.h"
#include "standin_host/owned_image.h"

namespace mst {

struct WriteSettings {
    const OutputFormat* format = nullptr;  // an image format, not a movie
    SampleType sampleType = SampleType::U8;
    std::string compression;  // the format's own word; "" for its default
    int quality = 0;          // JPEG and WebP, 1..100; 0 for the default
    // The input the frame was made from: its windows (those of the frame, already reduced
    // for a draft) and metadata go into the file where the format can hold them. Null for
    // none.
    const ImageInfo* source = nullptr;
    ImageWindows windows;  // used when `source` is set
    // The colour space the values are in, recorded in the file; "" for none.
    std::string colorSpace;
    OutputPolicy policy;
};

// Writes `frame` (straight colour in any depth) to `path` as the settings say. OpenEXR colour
// is premultiplied as the format expects; formats without alpha get the colour over black.
// Written under a temporary name and renamed when complete. Throws RunError naming `path`
// and the cause.
void writeImageFile(const std::string& path, const OwnedImage& frame,
                    const WriteSettings& settings);

// Writes `frame` by its name's extension with that format's default channel type.
void writeImage(const std::string& path, const OwnedImage& frame);

}  // namespace mst
