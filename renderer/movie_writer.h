// Movie files through the ffmpeg program: raw frames on a pipe, encoded to H.264 (.mp4, for
// review) or ProRes 4444 with alpha (.mov).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "renderer/child_process.h"
#include "renderer/file_formats.h"
#include "renderer/output_file.h"
#include "standin_host/owned_image.h"

namespace mst {

class MovieWriter {
  public:
    // Starts ffmpeg writing `path` (under a temporary name until finish()). Throws RunError
    // when ffmpeg is not installed or cannot be started.
    MovieWriter(const std::string& path, const OutputFormat& format, int32_t width, int32_t height,
                double fps, int32_t quality, const OutputPolicy& policy);
    // Without finish(), ffmpeg is stopped and no movie file is left.
    ~MovieWriter();
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;

    // The next frame, in the movie's order; any depth, the size given at the start.
    void add(const OwnedImage& frame);
    // Ends the movie and renames it into place. Throws RunError with ffmpeg's own message.
    void finish();

  private:
    [[noreturn]] void fail(const std::string& problem);
    std::string ffmpegMessage() const;

    std::unique_ptr<OutputFile> file_;
    const OutputFormat& format_;
    int32_t width_;
    int32_t height_;
    std::string logPath_;
    int logSlot_ = -1;
    std::unique_ptr<ChildProcess> ffmpeg_;
    int64_t frames_ = 0;
};

// ffmpeg's -r value for a rate: the NTSC rates as the exact fractions.
std::string ffmpegRate(double fps);

}  // namespace mst
