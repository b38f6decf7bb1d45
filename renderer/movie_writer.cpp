/*
 * Encodes a movie by piping raw frames into an ffmpeg process, which writes to an OutputFile's
 * temporary name. The constructor builds one of two commands, chosen by format.alpha: 16-bit RGBA
 * encoded as ProRes 4444 in a mov, or 8-bit RGB encoded as H.264 in an mp4. add() converts each
 * frame to float and writes it row by row in the matching layout. finish() waits for ffmpeg and
 * commits the file. ffmpeg's errors go to a log file whose last line goes into the error messages.
 */
#include "renderer/movie_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "renderer/errors.h"
#include "renderer/image_ops.h"
#include "renderer/temp_files.h"

namespace mst {

std::string ffmpegRate(double fps) {
    // A rate within 0.001 of 24, 30 or 60 × 1000/1001 becomes the exact fraction: 23.976 lies
    // within 0.001 of 23.976024 and gives "24000/1001". Any other rate is printed with ten
    // significant digits, so 25 gives "25".
    for (double base : {24.0, 30.0, 60.0}) {
        if (std::fabs(fps - base * 1000.0 / 1001.0) < 1e-3)
            return std::to_string(static_cast<int>(base * 1000)) + "/1001";
    }
    std::ostringstream s;
    s.precision(10);
    s << fps;
    return s.str();
}

MovieWriter::MovieWriter(const std::string& path, const OutputFormat& format, int32_t width,
                         int32_t height, double fps, int32_t quality, const OutputPolicy& policy)
    : format_(format), width_(width), height_(height) {
    if (!programOnPath("ffmpeg")) {
        throw RunError("cannot write '" + path +
                       "': movies are encoded by the ffmpeg program, which is not installed "
                       "(Debian's package ffmpeg); write an image sequence instead");
    }
    file_ = std::make_unique<OutputFile>(path, policy);
    // format.alpha alone chooses ProRes. The input pixel format must match the rows add() writes:
    // rgba64le in the alpha branch, rgb24 otherwise.
    const bool prores = format.alpha;
    std::vector<std::string> args = {
        "ffmpeg",       "-nostdin",
        "-hide_banner", "-loglevel",
        "error",        "-y",
        "-f",           "rawvideo",
        "-pix_fmt",     prores ? "rgba64le" : "rgb24",
        "-s",           std::to_string(width) + "x" + std::to_string(height),
        "-r",           ffmpegRate(fps),
        "-i",           "-"};
    if (prores) {
        args.insert(args.end(), {"-c:v", "prores_ks", "-profile:v", "4444", "-pix_fmt",
                                 "yuva444p10le", "-f", "mov"});
    } else {
        // 4:2:0 needs even sides: an odd one gets a black pixel more.
        const int32_t crf = quality > 0 ? std::max(0, 51 - quality * 51 / 100) : 18;
        // The CRF is 51 minus quality's share of 51, using integer division. Quality 100 gives 0,
        // quality 50 gives 51 − 25 = 26, anything above 100 is clamped to 0, and quality 0 or less
        // uses 18. The pad filter rounds each side up to even.
        args.insert(args.end(), {"-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2", "-c:v", "libx264", "-crf",
                                 std::to_string(crf), "-pix_fmt", "yuv420p", "-movflags",
                                 "+faststart", "-f", "mp4"});
    }
    // ffmpeg writes to the temporary name, its last argument; the movie reaches its final name
    // only through commit().
    args.push_back(file_->tempPath());
    // ffmpeg's messages go to a log beside the movie, read when it fails.
    logPath_ = file_->tempPath() + ".log";
    // The log's slot is kept in logSlot_ so the destructor can unregister the log after removing
    // it.
    logSlot_ = registerTempFile(logPath_);
    ffmpeg_ = std::make_unique<ChildProcess>(args, true, false, logPath_);
}

MovieWriter::~MovieWriter() {
    // ffmpeg is released before its log is removed. The OutputFile, destroyed with this object,
    // removes an uncommitted temporary movie.
    ffmpeg_.reset();
    unlink(logPath_.c_str());
    unregisterTempFile(logSlot_);
}

std::string MovieWriter::ffmpegMessage() const {
    // Returns the log's last non-empty line, or empty text when the log is missing or empty.
    std::ifstream in(logPath_);
    std::string line, last;
    while (std::getline(in, line)) {
        if (!line.empty())
            last = line;
    }
    return last;
}

void MovieWriter::fail(const std::string& problem) {
    // ffmpeg is stopped before OutputFile::fail throws, so no process is left writing the
    // temporary file.
    ffmpeg_->kill();
    file_->fail(problem);
}

void MovieWriter::add(const OwnedImage& frame) {
    // frames_ counts the frames already added, so the message numbers this frame from 1.
    if (frame.width() != width_ || frame.height() != height_)
        fail("frame " + std::to_string(frames_ + 1) + " differs in size from the first");
    // Both encodings read float pixels, so each frame is converted to float once; a float frame is
    // used as given.
    const OwnedImage f = frame.depth() == PixelDepth::DepthFloat
                             ? frame
                             : convertDepth(frame, PixelDepth::DepthFloat);
    bool ok = true;
    if (format_.alpha) {
        // 16 bits a channel, straight colour: ProRes 4444 keeps the alpha beside it.
        std::vector<uint16_t> row(static_cast<size_t>(width_) * 4);
        // The row loop stops after the first failed write and leaves ok false.
        for (int32_t y = 0; y < height_ && ok; ++y) {
            for (int32_t x = 0; x < width_; ++x) {
                const PixelFloat& p = f.at<PixelFloat>(x, y);
                uint16_t* d = &row[static_cast<size_t>(x) * 4];
                d[0] = floatToFile16(p.red);
                d[1] = floatToFile16(p.green);
                d[2] = floatToFile16(p.blue);
                d[3] = floatToFile16(p.alpha);
            }
            ok = writeFully(ffmpeg_->input(), row.data(), row.size() * sizeof(uint16_t));
        }
    } else {
        // No alpha: the colour over black.
        std::vector<uint8_t> row(static_cast<size_t>(width_) * 3);
        for (int32_t y = 0; y < height_ && ok; ++y) {
            for (int32_t x = 0; x < width_; ++x) {
                const PixelFloat& p = f.at<PixelFloat>(x, y);
                uint8_t* d = &row[static_cast<size_t>(x) * 3];
                // Colour is multiplied by alpha, which puts it over black because this encoding
                // keeps no alpha.
                d[0] = floatTo8(p.red * p.alpha);
                d[1] = floatTo8(p.green * p.alpha);
                d[2] = floatTo8(p.blue * p.alpha);
            }
            ok = writeFully(ffmpeg_->input(), row.data(), row.size());
        }
    }
    if (!ok) {
        // errno is saved before kill() and the log read can change it. Its text is used only when
        // the log holds no message.
        const int err = errno;
        ffmpeg_->kill();
        const std::string message = ffmpegMessage();
        file_->fail("ffmpeg stopped" +
                    (message.empty() ? std::string(": ") + std::strerror(err) : ": " + message));
    }
    // Every failure above throws, so frames_ counts only frames that were written in full.
    ++frames_;
}

void MovieWriter::finish() {
    // A nonzero exit status throws with the log's last line, and the temporary file is not
    // renamed.
    if (ffmpeg_->wait() != 0) {
        const std::string message = ffmpegMessage();
        file_->fail("ffmpeg failed" + (message.empty() ? std::string() : ": " + message));
    }
    file_->commit();
}

}  // namespace mst
