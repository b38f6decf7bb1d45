// Reading image and movie files through OpenImageIO into frames of the effect's depths.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "renderer/image_info.h"
#include "standin_host/owned_image.h"

namespace mst {

// The largest image side read: the host's own limit for a layer.
constexpr int32_t MAX_IMAGE_SIDE = 30000;
// The most memory one image may take as a float frame (16 bytes a pixel): 4 GiB, about 268
// million pixels. A header claiming more is refused before any pixel memory is taken.
constexpr uint64_t MAX_IMAGE_BYTES = uint64_t{4} << 30;
// How help and messages state the two limits.
std::string imageLimitsText();
// Why an image of width x height cannot be taken ("the image is ... pixels; the largest ..."),
// or "" when it can.
std::string imageSizeProblem(int64_t width, int64_t height);

// One image file or movie, open for reading. Its header is read and checked on opening; the
// pixels of a frame are read on request.
class ImageReader {
  public:
    // Opens `path`: an image file (recognised by its content, or its extension), a movie
    // (.mp4, .mov, .mkv, .avi: each frame a picture), or "-" for standard input (an image,
    // not a movie). Throws RunError naming the file and the problem.
    explicit ImageReader(const std::string& path);
    // Reads an image held in memory; `name` is used in messages.
    ImageReader(const std::string& name, std::vector<unsigned char> bytes);
    ~ImageReader();
    ImageReader(const ImageReader&) = delete;
    ImageReader& operator=(const ImageReader&) = delete;

    const ImageInfo& info() const;
    // Frame `index` (0 for a still; 0 .. frames - 1 of a movie) in `depth`: its data window,
    // straight colour, grey made RGB and a missing alpha opaque. Premultiplied files (OpenEXR,
    // and TIFF that says so) are divided by alpha where it is not 0. Not for use by two
    // threads at once. Throws RunError.
    OwnedImage read(int32_t index, PixelDepth depth);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A whole still image in its natural depth (the file's channel type): what tests and small
// tools need.
OwnedImage readImage(const std::string& path);

}  // namespace mst
