/*
 * Supplies input pictures for shot frames from a single still, a movie, or a numbered file
 * sequence. A sequence is found by pattern when the name is not an existing file. The constructor
 * settles which kind it is and reads the picture description, taken from the lowest-numbered file
 * for a sequence. locate maps a frame to a file or movie index and applies the hold rule for
 * missing frames; check turns a failed lookup into a RunError, and describe and picture both call
 * it first. load reads, colour-converts and downsamples a picture, keeping the four most recent in
 * a cache guarded by a mutex.
 */
#include "renderer/footage.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "renderer/errors.h"
#include "renderer/image_ops.h"

namespace mst {
namespace {

// Pictures kept: enough for every worker's frame and the next, for a sequence read by a few
// workers at once.
constexpr size_t CACHE_SIZE = 4;

bool fileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace

Footage::Footage(const std::string& source, const std::string& option, FootageSettings settings)
    : source_(source), option_(option), settings_(std::move(settings)) {
    // "-" is never tried as a pattern, and an existing file is read as itself even when its name
    // would fit a pattern.
    if (source != "-" && !fileExists(source))
        pattern_ = FramePattern::find(source);
    if (pattern_) {
        kind_ = Kind::Sequence;
        // The lowest-numbered file of the sequence describes it.
        const std::filesystem::path folder = std::filesystem::path(source).has_parent_path()
                                                 ? std::filesystem::path(source).parent_path()
                                                 : std::filesystem::path(".");
        std::optional<int64_t> first;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            // Names are built in the same form as the source, with its folder when it gave one and
            // bare otherwise, so the pattern can match them.
            const std::string name = (std::filesystem::path(source).has_parent_path()
                                          ? (folder / entry.path().filename()).string()
                                          : entry.path().filename().string());
            int64_t n = 0;
            if (pattern_->matches(name, &n) && (!first || n < *first))
                first = n;
        }
        // A folder that cannot be listed also ends here, with its error added to the message.
        if (!first) {
            throw UsageError(option + ": no file matches the frame pattern '" + source + "'" +
                             (ec ? " (" + ec.message() + ")" : ""));
        }
        info_ = ImageReader(pattern_->name(*first)).info();
        return;
    }
    reader_ = std::make_unique<ImageReader>(source);
    info_ = reader_->info();
    kind_ = info_.movie ? Kind::Movie : Kind::Still;
}

Footage::Source Footage::locate(int64_t frame) const {
    Source s;
    switch (kind_) {
        case Kind::Still:
            s.found = true;
            return s;
        case Kind::Movie: {
            // Example: with movieStart 100 and a 50-frame movie, shot frame 120 is index 20; frame
            // 160 is index 60, out of range, and under Hold becomes 49, the last picture.
            s.index = frame - settings_.movieStart;
            s.found = s.index >= 0 && s.index < info_.frames;
            // Hold only covers frames after the movie's end; frames before its start stay missing.
            if (!s.found && settings_.missing == MissingFrames::Hold && s.index >= info_.frames) {
                s.index = info_.frames - 1;
                s.found = s.held = true;
            }
            return s;
        }
        case Kind::Sequence:
            break;
    }
    s.file = pattern_->name(frame);
    s.found = fileExists(s.file);
    if (!s.found && settings_.missing == MissingFrames::Hold) {
        // The nearest earlier frame there is. A gap of thousands of frames is rare: looking
        // further back stops at a million.
        for (int64_t earlier = frame - 1; earlier >= frame - 1000000 && earlier >= 0; --earlier) {
            const std::string file = pattern_->name(earlier);
            if (fileExists(file)) {
                s.file = file;
                s.found = s.held = true;
                break;
            }
        }
    }
    return s;
}

std::string Footage::describe(int64_t frame) const {
    const Source s = locate(frame);
    // check throws for a frame that was not found, so the lines below run only for found frames.
    if (!s.found)
        check(frame);
    switch (kind_) {
        case Kind::Still:
            return source_;
        case Kind::Movie:
            // The index is shown counting from 1.
            return source_ + " frame " + std::to_string(s.index + 1) + (s.held ? " (held)" : "");
        case Kind::Sequence:
            break;
    }
    return s.file + (s.held ? " (held for frame " + std::to_string(frame) + ")" : "");
}

void Footage::check(int64_t frame) const {
    const Source s = locate(frame);
    if (s.found)
        return;
    if (kind_ == Kind::Movie) {
        throw RunError(option_ + ": the movie '" + source_ + "' has no picture for frame " +
                       std::to_string(frame) + " (its " + std::to_string(info_.frames) +
                       " frames are shot frames " + std::to_string(settings_.movieStart) + " to " +
                       std::to_string(settings_.movieStart + info_.frames - 1) +
                       "; --input-start says which shot frame is its first)");
    }
    throw RunError(option_ + ": frame " + std::to_string(frame) + " is missing: no file '" +
                   pattern_->name(frame) + "'" +
                   (settings_.missing == MissingFrames::Hold ? " and no earlier frame"
                                                             : " (--missing-frames hold uses the "
                                                               "nearest earlier frame)"));
}

std::shared_ptr<const OwnedImage> Footage::picture(int64_t frame, PixelDepth depth,
                                                   int32_t downsample) {
    const Source s = locate(frame);
    if (!s.found)
        check(frame);
    // The warning is given each time a held frame is asked for, including when the picture comes
    // from the cache.
    if (s.held && settings_.warn) {
        settings_.warn(option_ + ": frame " + std::to_string(frame) + " is missing; using " +
                       (kind_ == Kind::Movie ? "the movie's last frame" : "'" + s.file + "'"));
    }
    return load(s, depth, downsample);
}

std::shared_ptr<const OwnedImage> Footage::load(const Source& s, PixelDepth depth,
                                                int32_t downsample) {
    // The key holds the file, the movie index, the depth and the downsample, so the same frame
    // asked for at another depth or scale is cached separately.
    const std::string key = s.file + "#" + std::to_string(s.index) + "/" +
                            std::to_string(static_cast<int>(depth)) + "/" +
                            std::to_string(downsample);
    {
        // The lock is held only for the lookup; sequence files are read and converted outside it,
        // so several workers can load at once.
        std::lock_guard<std::mutex> lock(lock_);
        for (const Cached& c : cache_) {
            if (c.key == key)
                return c.picture;
        }
    }
    // Colour is converted in float, before the picture takes the frame's depth.
    const PixelDepth readDepth = settings_.colorIn ? PixelDepth::DepthFloat : depth;
    OwnedImage image;
    if (kind_ == Kind::Sequence) {
        ImageReader reader(s.file);
        const ImageInfo& info = reader.info();
        // Every file of a sequence must match the data size of the first file, because info_ was
        // taken from that file.
        if (info.windows.dataWidth != info_.windows.dataWidth ||
            info.windows.dataHeight != info_.windows.dataHeight) {
            throw RunError(
                option_ + ": '" + s.file + "' is " + std::to_string(info.windows.dataWidth) +
                " x " + std::to_string(info.windows.dataHeight) + ", not " +
                std::to_string(info_.windows.dataWidth) + " x " +
                std::to_string(info_.windows.dataHeight) + " as the sequence's first frame");
        }
        image = reader.read(0, readDepth);
    } else {
        // The one shared reader is used under the lock, so only one thread decodes from a movie or
        // still at a time.
        std::lock_guard<std::mutex> lock(lock_);
        image = reader_->read(static_cast<int32_t>(s.index), readDepth);
    }
    if (settings_.colorIn) {
        // The picture was read in float for the colour conversion and is brought to the requested
        // depth only afterwards.
        image = settings_.colorIn->apply(image);
        if (depth != PixelDepth::DepthFloat)
            image = convertDepth(image, depth);
    }
    if (downsample > 1)
        image = downsampleImage(image, downsample);
    auto picture = std::make_shared<const OwnedImage>(std::move(image));

    std::lock_guard<std::mutex> lock(lock_);
    // Newest first; once there are more than four, the oldest is dropped, while callers still
    // holding it keep it alive through the shared pointer.
    cache_.insert(cache_.begin(), Cached{key, picture});
    if (cache_.size() > CACHE_SIZE)
        cache_.pop_back();
    return picture;
}

}  // namespace mst
