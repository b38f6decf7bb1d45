#include "renderer/image_reader.h"

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

#include "renderer/errors.h"
#include "renderer/header_guards.h"
#include "renderer/image_ops.h"
#include "renderer/movie_reader.h"

namespace mst {
namespace {

using OIIO::ImageInput;
using OIIO::ImageSpec;
using OIIO::TypeDesc;
namespace Filesystem = OIIO::Filesystem;

// A frame above this size (as float) is decoded once into a small buffer before its memory
// is taken: large enough that ordinary plates up to 4K float pay nothing for it.
constexpr uint64_t DECODE_FIRST_BYTES = uint64_t{256} << 20;

std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

// OpenImageIO's messages can run over several lines; the first says what went wrong.
std::string firstLine(std::string text) {
    const size_t end = text.find('\n');
    if (end != std::string::npos)
        text.resize(end);
    return text.empty() ? "not an image file OpenImageIO can read" : text;
}

// OpenImageIO's memory reader copies from before its buffer when asked to read at a negative
// position, as a damaged OpenEXR offset table asks it to; this one reads nothing there.
class BoundedMemReader final : public Filesystem::IOMemReader {
  public:
    using IOMemReader::IOMemReader;
    size_t read(void* buf, size_t size) override {
        const size_t n = pread(buf, size, m_pos);
        m_pos += static_cast<int64_t>(n);
        return n;
    }
    size_t pread(void* buf, size_t size, int64_t offset) override {
        return offset < 0 ? 0 : IOMemReader::pread(buf, size, offset);
    }
};

// OpenImageIO's own limit on what one open may claim, set once to ours.
void limitDecoders() {
    static const bool once = [] {
        OIIO::attribute("limits:imagesize_MB", static_cast<int>(MAX_IMAGE_BYTES >> 20));
        return true;
    }();
    (void)once;
}

// The format by the file's first bytes, for a reader handed bytes rather than a name: ""
// when they say nothing (OpenImageIO then goes by the name).
std::string formatByContent(Filesystem::IOProxy& io) {
    unsigned char m[12] = {};
    const size_t got = io.pread(m, sizeof m, 0);
    auto is = [&](const char* magic, size_t n, size_t at = 0) {
        return got >= at + n && std::memcmp(m + at, magic, n) == 0;
    };
    if (is("\x89PNG\r\n\x1a\n", 8))
        return "png";
    if (is("\xff\xd8\xff", 3))
        return "jpeg";
    if (is("II*\0", 4) || is("MM\0*", 4) || is("II+\0", 4) || is("MM\0+", 4))
        return "tiff";
    if (is("SDPX", 4) || is("XPDS", 4))
        return "dpx";
    if (is("\x76\x2f\x31\x01", 4))
        return "openexr";
    if (is("RIFF", 4) && is("WEBP", 4, 8))
        return "webp";
    if (is("BM", 2))
        return "bmp";
    return "";
}

SampleType nearestSampleType(TypeDesc t) {
    switch (t.basetype) {
        case TypeDesc::UINT8:
        case TypeDesc::INT8:
            return SampleType::U8;
        case TypeDesc::UINT16:
        case TypeDesc::INT16:
            return SampleType::U16;
        case TypeDesc::HALF:
            return SampleType::Half;
        default:
            return SampleType::Float;
    }
}

double framesPerSecond(const ImageSpec& spec) {
    const OIIO::ParamValue* p = spec.find_attribute("FramesPerSecond");
    if (p == nullptr)
        return 0.0;
    if (p->type() == TypeDesc::TypeRational) {
        const int* r = static_cast<const int*>(p->data());
        return r[1] != 0 ? static_cast<double>(r[0]) / r[1] : 0.0;
    }
    return p->get_float();
}

// Where each of our channels comes from in the file's channel list; -1 for none.
struct ChannelMap {
    int red = 0, green = 0, blue = 0, alpha = -1;
};

ChannelMap channelMapOf(const ImageSpec& spec) {
    ChannelMap m;
    auto named = [&](const char* name, int fallback) {
        for (int c = 0; c < spec.nchannels; ++c) {
            if (spec.channelnames[static_cast<size_t>(c)] == name)
                return c;
        }
        return fallback;
    };
    if (spec.nchannels <= 2) {
        // Grey, or grey and alpha.
        m.red = m.green = m.blue = 0;
        if (spec.nchannels == 2)
            m.alpha = spec.alpha_channel >= 0 ? spec.alpha_channel : 1;
        return m;
    }
    m.red = named("R", 0);
    m.green = named("G", 1);
    m.blue = named("B", 2);
    m.alpha = spec.alpha_channel >= 0 ? spec.alpha_channel : named("A", -1);
    return m;
}

template <class P, class C, class F>
void arrange(OwnedImage& image, const C* samples, int nchannels, const ChannelMap& map, C opaque,
             F toChannel) {
    for (int32_t y = 0; y < image.height(); ++y) {
        const C* row = samples + static_cast<size_t>(y) * image.width() * nchannels;
        for (int32_t x = 0; x < image.width(); ++x) {
            const C* s = row + static_cast<size_t>(x) * nchannels;
            P& p = image.at<P>(x, y);
            p.alpha = toChannel(map.alpha >= 0 ? s[map.alpha] : opaque);
            p.red = toChannel(s[map.red]);
            p.green = toChannel(s[map.green]);
            p.blue = toChannel(s[map.blue]);
        }
    }
}

}  // namespace

std::string imageLimitsText() {
    return "at most " + std::to_string(MAX_IMAGE_SIDE) + " pixels a side and " +
           std::to_string(MAX_IMAGE_BYTES >> 30) +
           " GiB as a float frame (16 bytes a pixel, about " +
           std::to_string(MAX_IMAGE_BYTES / 16 / 1000000) + " million pixels)";
}

std::string imageSizeProblem(int64_t w, int64_t h) {
    const std::string size =
        "the image is " + std::to_string(w) + " x " + std::to_string(h) + " pixels";
    if (w < 1 || h < 1 || w > MAX_IMAGE_SIDE || h > MAX_IMAGE_SIDE) {
        return size + "; the largest the host takes is " + std::to_string(MAX_IMAGE_SIDE) + " x " +
               std::to_string(MAX_IMAGE_SIDE);
    }
    if (static_cast<uint64_t>(w * h) * 16 > MAX_IMAGE_BYTES) {
        return size + ", more than the " + std::to_string(MAX_IMAGE_BYTES >> 30) +
               " GiB one image may take as a float frame";
    }
    return "";
}

struct ImageReader::Impl {
    std::string name;
    FILE* file = nullptr;
    std::vector<unsigned char> bytes;
    std::unique_ptr<Filesystem::IOProxy> io;
    std::unique_ptr<ImageInput> input;
    std::unique_ptr<MovieReader> movie;
    ImageSpec spec;  // of frame 0
    ImageInfo info;

    ~Impl() {
        input.reset();
        io.reset();
        if (file != nullptr)
            std::fclose(file);
    }

    // Decodes the whole frame a strip of rows at a time into one small buffer, and fails as
    // the decoder does: a damaged file is found having taken a strip of memory, not the
    // gigabytes its header can claim in a few kilobytes (an OpenEXR window of 16000 x 16000
    // over an offset table of chunks that are not there).
    void decodeInStrips(int32_t index, const ImageSpec& s) {
        constexpr int STRIP = 64;
        std::vector<float> strip(static_cast<size_t>(s.width) * STRIP * s.nchannels);
        for (int y = s.y; y < s.y + s.height; y += STRIP) {
            const int end = std::min(y + STRIP, s.y + s.height);
            if (!input->read_scanlines(index, 0, y, end, 0, 0, s.nchannels, TypeDesc::FLOAT,
                                       strip.data()))
                fail(firstLine(input->geterror()));
        }
    }

    [[noreturn]] void fail(const std::string& problem) const {
        throw RunError("cannot read " + quoted(name) + ": " + problem);
    }

    void openStream(const std::string& path) {
        if (path == "-") {
            loadAll(stdin);
            return;
        }
        file = std::fopen(path.c_str(), "rb");
        if (file == nullptr)
            fail(std::strerror(errno));
        struct stat st {};
        if (fstat(fileno(file), &st) != 0)
            fail(std::strerror(errno));
        if (S_ISDIR(st.st_mode))
            fail("it is a folder, not an image file");
        if (S_ISREG(st.st_mode)) {
            // Read in place.
            io = std::make_unique<Filesystem::IOFile>(file, Filesystem::IOProxy::Read);
            return;
        }
        // A pipe or device cannot seek, as decoders must: its bytes are read first.
        loadAll(file);
    }

    void loadAll(FILE* stream) {
        unsigned char buffer[65536];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) {
            if (bytes.size() + got > MAX_IMAGE_BYTES)
                fail("more than " + std::to_string(MAX_IMAGE_BYTES >> 30) +
                     " GiB arrived; that is no image this program reads");
            bytes.insert(bytes.end(), buffer, buffer + got);
        }
        if (std::ferror(stream))
            fail(std::strerror(errno));
        useBytes();
    }

    void useBytes() {
        if (bytes.empty())
            fail("it is empty");
        io = std::make_unique<BoundedMemReader>(bytes.data(), bytes.size());
    }

    void openDecoder(const std::string& path) {
        limitDecoders();
        ImageSpec config;
        // Straight colour as stored where the file keeps it so; the file says which.
        config.attribute("oiio:UnassociatedAlpha", 1);
        if (io) {
            checkHeaderAgainstFileSize(name, *io);
            std::string format = formatByContent(*io);
            if (format.empty())
                format = path == "-" ? std::string("png") : path;
            if (isMovieName(path)) {
                fail("a movie is read from its file, not from a stream");
            }
            input = ImageInput::create(format, false, &config, io.get());
            if (!input)
                fail(firstLine(OIIO::geterror()));
            input->set_ioproxy(io.get());
            if (!input->open(path == "-" ? "stdin" : path, spec, config))
                fail(firstLine(input->geterror()));
        } else {
            fail("no data");
        }
    }

    void openMovie(const std::string& path) {
        struct stat st {};
        if (stat(path.c_str(), &st) != 0)
            fail(std::strerror(errno));
        if (S_ISDIR(st.st_mode))
            fail("it is a folder, not a movie file");
        movie = std::make_unique<MovieReader>(path);
        info = movie->info();
    }

    void describe() {
        if (spec.deep)
            fail("deep images are not supported");
        if (spec.nchannels < 1)
            fail("it has no channels");
        const std::string size = imageSizeProblem(spec.width, spec.height);
        if (!size.empty())
            fail(size);
        info.format = input->format_name();
        info.windows = ImageWindows{spec.x,      spec.y,      spec.width,      spec.height,
                                    spec.full_x, spec.full_y, spec.full_width, spec.full_height};
        if (info.windows.displayWidth <= 0 || info.windows.displayHeight <= 0) {
            info.windows.displayX = spec.x;
            info.windows.displayY = spec.y;
            info.windows.displayWidth = spec.width;
            info.windows.displayHeight = spec.height;
        }
        info.sampleType = nearestSampleType(spec.format);
        const int bits = spec.get_int_attribute("oiio:BitsPerSample", 0);
        info.sampleTypeText = spec.format.c_str();
        if (bits > 0 && bits != static_cast<int>(spec.format.size() * 8) &&
            spec.format.basetype != TypeDesc::HALF && spec.format.basetype != TypeDesc::FLOAT) {
            info.sampleTypeText = "uint" + std::to_string(bits);
        }
        info.movie = false;
        info.frames = 1;
        info.fps = framesPerSecond(spec);
        info.compression = spec.get_string_attribute("compression");
        info.metadata = spec.extra_attribs;
    }
};

ImageReader::ImageReader(const std::string& path) : impl_(std::make_unique<Impl>()) {
    impl_->name = path == "-" ? "standard input" : path;
    try {
        if (path != "-" && isMovieName(path)) {
            impl_->openMovie(path);
        } else {
            impl_->openStream(path);
            impl_->openDecoder(path);
            impl_->describe();
        }
    } catch (const std::bad_alloc&) {
        impl_->fail("out of memory");
    }
}

ImageReader::ImageReader(const std::string& name, std::vector<unsigned char> bytes)
    : impl_(std::make_unique<Impl>()) {
    impl_->name = name;
    impl_->bytes = std::move(bytes);
    try {
        impl_->useBytes();
        impl_->openDecoder(name);
        impl_->describe();
    } catch (const std::bad_alloc&) {
        impl_->fail("out of memory");
    }
}

ImageReader::~ImageReader() = default;

const ImageInfo& ImageReader::info() const {
    return impl_->info;
}

OwnedImage ImageReader::read(int32_t index, PixelDepth depth) {
    Impl& m = *impl_;
    if (m.movie)
        return m.movie->read(index, depth);
    if (index < 0 || index >= m.info.frames) {
        m.fail("it has no frame " + std::to_string(index + 1) + " (it has " +
               std::to_string(m.info.frames) + ")");
    }
    try {
        const ImageSpec& spec = m.spec;
        const ChannelMap map = channelMapOf(spec);
        // OpenEXR colour is always premultiplied; TIFF says which it holds (asked for straight
        // colour, the reader marks a file that keeps it so). The other formats are straight.
        const bool premultiplied =
            map.alpha >= 0 &&
            (m.info.format == "openexr" ||
             (m.info.format == "tiff" && spec.get_int_attribute("oiio:UnassociatedAlpha", 0) == 0));
        const int n = spec.nchannels;
        const size_t samples = static_cast<size_t>(spec.width) * spec.height * n;
        auto readAs = [&](TypeDesc type, void* data) {
            if (!m.input->read_image(index, 0, 0, n, type, data))
                m.fail(firstLine(m.input->geterror()));
        };

        // Read in the file's own depth, then brought to the frame's by the effect's own
        // conversions: an 8-bit file gives a float frame exactly what the host's 8-bit layer
        // would.
        const PixelDepth natural = premultiplied ? PixelDepth::DepthFloat : m.info.naturalDepth();
        if (static_cast<uint64_t>(spec.width) * static_cast<uint64_t>(spec.height) * 16 >
            DECODE_FIRST_BYTES) {
            m.decodeInStrips(index, spec);
        }
        auto toDepth = [depth](OwnedImage image) {
            return image.depth() == depth ? image : convertDepth(image, depth);
        };
        OwnedImage image(natural, spec.width, spec.height);
        if (natural == PixelDepth::DepthFloat) {
            std::vector<float> buffer(samples);
            readAs(TypeDesc::FLOAT, buffer.data());
            arrange<PixelFloat>(image, buffer.data(), n, map, 1.0f, [](float v) { return v; });
            if (premultiplied) {
                for (int32_t y = 0; y < image.height(); ++y) {
                    for (int32_t x = 0; x < image.width(); ++x) {
                        PixelFloat& p = image.at<PixelFloat>(x, y);
                        // Where alpha is 0 the colour cannot be recovered and is kept as
                        // stored.
                        if (p.alpha != 0.0f) {
                            p.red /= p.alpha;
                            p.green /= p.alpha;
                            p.blue /= p.alpha;
                        }
                    }
                }
            }
            return toDepth(std::move(image));
        }
        if (natural == PixelDepth::Depth16) {
            std::vector<uint16_t> buffer(samples);
            readAs(TypeDesc::UINT16, buffer.data());
            arrange<Pixel16>(image, buffer.data(), n, map, uint16_t{65535}, fileToFrame16);
            return toDepth(std::move(image));
        }
        std::vector<uint8_t> buffer(samples);
        readAs(TypeDesc::UINT8, buffer.data());
        arrange<Pixel8>(image, buffer.data(), n, map, uint8_t{255}, [](uint8_t v) { return v; });
        return toDepth(std::move(image));
    } catch (const std::bad_alloc&) {
        m.fail("out of memory");
    }
}

OwnedImage readImage(const std::string& path) {
    ImageReader reader(path);
    return reader.read(0, reader.info().naturalDepth());
}

}  // namespace mst
