// Movies read a picture at a time through the ffmpeg program, which decodes them as it encodes
// them. (OpenImageIO 2.4's FFmpeg reader repeats an earlier picture for a movie's last frames
// and for frames it seeks to near the end: it never drains the decoder of H.264 movies.)
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "renderer/child_process.h"
#include "renderer/image_info.h"
#include "standin_host/owned_image.h"

namespace mst {

class MovieReader {
  public:
    // Reads the movie's description with ffprobe. Throws RunError naming the file when it is
    // not a movie ffmpeg reads, or ffmpeg is not installed.
    explicit MovieReader(const std::string& path);
    ~MovieReader();
    MovieReader(const MovieReader&) = delete;
    MovieReader& operator=(const MovieReader&) = delete;

    const ImageInfo& info() const { return info_; }
    // Picture `index` (0-based) in `depth`: 8-bit movies as 8-bit frames, deeper ones as
    // 16-bit, then the effect's conversions. Reading forward decodes each picture once; going
    // back starts the decoder again. Throws RunError.
    OwnedImage read(int32_t index, PixelDepth depth);

  private:
    void start(int32_t index);
    [[noreturn]] void fail(const std::string& problem) const;

    std::string path_;
    ImageInfo info_;
    bool hasAlpha_ = false;
    std::unique_ptr<ChildProcess> decoder_;
    int32_t next_ = 0;  // the index of the next picture the decoder gives
};

}  // namespace mst
