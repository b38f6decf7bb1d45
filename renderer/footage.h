// A render's pictures by frame number: a still image (the same picture for every frame), a
// numbered sequence of files, or a movie.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "renderer/color_transform.h"
#include "renderer/frame_pattern.h"
#include "renderer/image_info.h"
#include "renderer/image_reader.h"
#include "standin_host/owned_image.h"

namespace mst {

// What a sequence does for a frame whose file is missing.
enum class MissingFrames { Error, Hold };

struct FootageSettings {
    // The shot frame a movie's first picture belongs to.
    int64_t movieStart = 1;
    MissingFrames missing = MissingFrames::Error;
    // Converts each picture as it is read; null for none.
    std::shared_ptr<const ColorTransform> colorIn;
    // Receives warnings (a held frame).
    std::function<void(const std::string&)> warn;
};

class Footage {
  public:
    enum class Kind { Still, Sequence, Movie };

    // Opens `source` (a file, "-" for standard input, a pattern such as plate.####.exr or
    // plate.%04d.exr, or a movie) and reads the header of its first picture: for a sequence,
    // the lowest-numbered file there is. `option` names it in messages. Throws RunError
    // (UsageError for a sequence with no file at all).
    Footage(const std::string& source, const std::string& option, FootageSettings settings);

    Kind kind() const { return kind_; }
    const std::string& source() const { return source_; }
    // The first picture's description: windows, channel type, metadata.
    const ImageInfo& info() const { return info_; }
    const std::optional<FramePattern>& pattern() const { return pattern_; }

    // The file (or movie frame) a shot frame reads, for listings; throws RunError when the
    // frame has none and missing frames are errors.
    std::string describe(int64_t frame) const;
    // Throws RunError when `frame` has no picture and missing frames are errors.
    void check(int64_t frame) const;

    // The picture for shot frame `frame` in `depth`, reduced by `downsample` as a draft
    // render sees it. Pictures are kept while they are asked for, so a still is read once.
    // Safe from several threads. Throws RunError.
    std::shared_ptr<const OwnedImage> picture(int64_t frame, PixelDepth depth, int32_t downsample);

  private:
    // What frame `frame` reads: a file name (sequence), a movie index, or nothing.
    struct Source {
        std::string file;
        int64_t index = 0;
        bool found = false;
        bool held = false;
    };
    Source locate(int64_t frame) const;
    std::shared_ptr<const OwnedImage> load(const Source& source, PixelDepth depth,
                                           int32_t downsample);

    std::string source_;
    std::string option_;
    FootageSettings settings_;
    Kind kind_ = Kind::Still;
    std::optional<FramePattern> pattern_;
    std::unique_ptr<ImageReader> reader_;  // a still's or a movie's
    ImageInfo info_;

    std::mutex lock_;  // the reader and the cache
    struct Cached {
        std::string key;
        std::shared_ptr<const OwnedImage> picture;
    };
    std::vector<Cached> cache_;  // the most recent first
};

}  // namespace mst
