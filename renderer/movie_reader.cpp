/*
 * Reads movie pictures through the ffprobe and ffmpeg programs. The constructor asks ffprobe for
 * the first video stream's size, pixel format, frame rate and packet count, and fills the image
 * description from them. read() takes raw RGBA pictures from a running ffmpeg decoder, which
 * start() launches at a given picture and which is reused while reads go forward. next_ records
 * the picture the pipe gives next, so a read behind it restarts the decoder and a read ahead of it
 * skips the pictures in between.
 */
#include "renderer/movie_reader.h"

#include <cctype>
#include <map>
#include <sstream>

#include "renderer/errors.h"
#include "renderer/image_ops.h"
#include "renderer/image_reader.h"

namespace mst {
namespace {

// "25/1" or "30000/1001" as a rate; 0 when it says nothing.
double rateOf(const std::string& text) {
    // With no slash the whole text is the numerator and the denominator is 1. "30000/1001" gives
    // about 29.97. "0/0", a negative part, or text stod cannot read all give 0.
    const size_t slash = text.find('/');
    try {
        const double num = std::stod(text.substr(0, slash));
        const double den = slash == std::string::npos ? 1.0 : std::stod(text.substr(slash + 1));
        return den > 0.0 && num > 0.0 ? num / den : 0.0;
    } catch (const std::exception&) {
        return 0.0;
    }
}

// Deeper than 8 bits: a component size at the end of the name (yuv422p10le, rgb48le, gray16be)
// or a packed deep format (p010le, p016le).
bool isDeepPixelFormat(std::string name) {
    // nv12, nv16, nv21, nv24 name their layout, not their depth: 8 bits but nv20.
    if (name.rfind("nv", 0) == 0)
        return name.rfind("nv20", 0) == 0;
    // The byte-order suffix is dropped first so the size digits end the name: "yuv422p10le"
    // becomes "yuv422p10" and "rgb48le" becomes "rgb48".
    for (const char* endian : {"le", "be"}) {
        if (name.size() > 2 && name.compare(name.size() - 2, 2, endian) == 0)
            name.resize(name.size() - 2);
    }
    // A size counts only when the character before it is not a digit, so the tail of a longer
    // number is not taken for a size; "yuv420p10" matches "10" after the 'p'.
    for (const char* size : {"9", "10", "12", "14", "16", "48", "64"}) {
        const std::string s = size;
        if (name.size() > s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0 &&
            !std::isdigit(static_cast<unsigned char>(name[name.size() - s.size() - 1])))
            return true;
    }
    // What remains deep are the packed names beginning "p01", such as p010 and p016, whose
    // byte-order suffix is already gone.
    return name.rfind("p01", 0) == 0;
}

bool hasAlphaPixelFormat(const std::string& name) {
    // A format counts as carrying alpha when its name begins with one of these layouts or with
    // pal8. read() gives every other format a fixed alpha.
    for (const char* prefix : {"yuva", "rgba", "bgra", "argb", "abgr", "ya", "gbrap", "pal8"}) {
        if (name.rfind(prefix, 0) == 0)
            return true;
    }
    return false;
}

}  // namespace

MovieReader::MovieReader(const std::string& path) : path_(path) {
    // Both programs must be found: ffprobe for the description here and ffmpeg for decoding in
    // start().
    if (!programOnPath("ffprobe") || !programOnPath("ffmpeg")) {
        fail(
            "movies are read by the ffmpeg program, which is not installed (Debian's package "
            "ffmpeg)");
    }
    int status = 0;
    // Packets are counted without decoding: a video packet is a picture.
    const std::string text =
        runForOutput({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_packets",
                      "-show_entries", "stream=width,height,pix_fmt,r_frame_rate,nb_read_packets",
                      "-of", "default=noprint_wrappers=1", path},
                     status);
    // The default writer without wrappers prints one key=value line per entry. Lines without '='
    // are skipped, and a repeated key keeps its last value.
    std::map<std::string, std::string> fields;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            fields[line.substr(0, eq)] = line.substr(eq + 1);
    }
    // A nonzero exit or a missing width line means ffprobe found no first video stream.
    if (status != 0 || fields.count("width") == 0)
        fail("not a movie ffmpeg can read (no video stream)");
    int64_t width = 0, height = 0, frames = 0;
    try {
        width = std::stoll(fields["width"]);
        height = std::stoll(fields["height"]);
        // nb_read_packets is the count that -count_packets produces. A missing field is created as
        // empty text, stoll throws on it, and the catch turns that into a RunError.
        frames = std::stoll(fields["nb_read_packets"]);
    } catch (const std::exception&) {
        fail("ffprobe does not say its size and length");
    }
    if (width < 1 || height < 1 || width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE) {
        fail("the movie is " + std::to_string(width) + " x " + std::to_string(height) +
             " pixels; the largest the host takes is " + std::to_string(MAX_IMAGE_SIDE) + " x " +
             std::to_string(MAX_IMAGE_SIDE));
    }
    if (frames < 1)
        fail("the movie has no pictures");
    const std::string& format = fields["pix_fmt"];
    const bool deep = isDeepPixelFormat(format);
    hasAlpha_ = hasAlphaPixelFormat(format);
    info_.format = "movie";
    info_.movie = true;
    // A count above INT32_MAX is clamped so the 32-bit frame count cannot wrap.
    info_.frames = static_cast<int32_t>(std::min<int64_t>(frames, INT32_MAX));
    info_.fps = rateOf(fields["r_frame_rate"]);
    // Deep formats are decoded as rgba64le and given as 16-bit frames; every other format is
    // decoded as 8-bit rgba.
    info_.sampleType = deep ? SampleType::U16 : SampleType::U8;
    info_.sampleTypeText = format;
    info_.windows = ImageWindows{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height),
                                 0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
}

MovieReader::~MovieReader() = default;

void MovieReader::fail(const std::string& problem) const {
    throw RunError("cannot read '" + path_ + "': " + problem);
}

void MovieReader::start(int32_t index) {
    // Any running decoder is released before the new one is made.
    decoder_.reset();
    const bool deep = info_.sampleType == SampleType::U16;
    // Every picture from `index` on, in decoding order, as raw RGBA.
    decoder_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"ffmpeg", "-nostdin", "-v", "error", "-i", path_, "-map", "0:v:0",
                                 "-vf", "select=gte(n\\," + std::to_string(index) + ")", "-vsync",
                                 "passthrough", "-f", "rawvideo", "-pix_fmt",
                                 deep ? "rgba64le" : "rgba", "-"},
        false, true);
    // The select filter drops the pictures before `index`, so the first picture out of the pipe is
    // picture `index`. Passthrough vsync keeps ffmpeg from duplicating or dropping pictures to fit
    // a rate.
    next_ = index;
}

OwnedImage MovieReader::read(int32_t index, PixelDepth depth) {
    // The message counts frames from 1, so index 0 is frame 1.
    if (index < 0 || index >= info_.frames) {
        fail("it has no frame " + std::to_string(index + 1) + " (it has " +
             std::to_string(info_.frames) + ")");
    }
    // A new decoder is started when none runs or when the wanted picture has already gone past;
    // reading ahead only consumes the pipe.
    if (!decoder_ || index < next_)
        start(index);
    const bool deep = info_.sampleType == SampleType::U16;
    const int32_t w = info_.windows.dataWidth;
    const int32_t h = info_.windows.dataHeight;
    // One picture is width × height × 4 channels, at 2 bytes a channel when deep. A 1920 × 1080
    // deep movie takes 16,588,800 bytes.
    const size_t bytes = static_cast<size_t>(w) * h * 4 * (deep ? 2 : 1);
    std::vector<unsigned char> raw(bytes);
    // Pictures before `index` are read into the same buffer and discarded. The loop leaves next_
    // at index + 1 and raw holding picture `index`. On a short read the decoder is released, so
    // the next read starts a new one.
    for (; next_ <= index; ++next_) {
        if (!readFully(decoder_->output(), raw.data(), bytes)) {
            decoder_.reset();
            fail("ffmpeg gave no picture for frame " + std::to_string(next_ + 1));
        }
    }
    if (deep) {
        OwnedImage image(PixelDepth::Depth16, w, h);
        const auto* s = reinterpret_cast<const uint16_t*>(raw.data());
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x, s += 4) {
                // Pixel16 takes alpha first, then red, green and blue; each file value goes
                // through fileToFrame16. A format without alpha gets the fixed alpha 32768.
                image.at<Pixel16>(x, y) =
                    Pixel16{hasAlpha_ ? fileToFrame16(s[3]) : uint16_t{32768}, fileToFrame16(s[0]),
                            fileToFrame16(s[1]), fileToFrame16(s[2])};
            }
        }
        // Any depth other than 16 bits is made by convertDepth from the 16-bit picture.
        return depth == PixelDepth::Depth16 ? image : convertDepth(image, depth);
    }
    OwnedImage image(PixelDepth::Depth8, w, h);
    const unsigned char* s = raw.data();
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x, s += 4)
            image.at<Pixel8>(x, y) = Pixel8{hasAlpha_ ? s[3] : uint8_t{255}, s[0], s[1], s[2]};
    }
    return depth == PixelDepth::Depth8 ? image : convertDepth(image, depth);
}

}  // namespace mst
