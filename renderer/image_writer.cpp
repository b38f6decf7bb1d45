/*
 * Converts a frame into interleaved 8-bit, 16-bit or float samples and writes them through an
 * OpenImageIO writer into an OutputFile's temporary descriptor, committing only after open, write
 * and close have each been checked. samplesOf picks the conversion path from the sample type and
 * from whether colour must be multiplied by alpha. writeImageFile builds the ImageSpec from the
 * frame's size, the source's non-storage metadata and windows, and per-format compression
 * attributes. DescriptorOutput sits between the writer and the descriptor and keeps the first
 * system error, so check() reports it ahead of the writer's own message. writeImage takes the
 * format and the default sample type from the file name.
 */
#include "renderer/image_writer.h"

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "renderer/errors.h"
#include "renderer/image_ops.h"

namespace mst {
namespace {

// libpng's bit for the Paeth row filter (png.h), as OpenImageIO's png:filter takes it.
constexpr int PNG_FILTER_PAETH = 0x80;

using OIIO::ImageOutput;
using OIIO::ImageSpec;
using OIIO::TypeDesc;

// OpenImageIO's writers write through this to the temporary file, so a failed write reports
// the system's own reason (a full disk, say), not only the writer's.
class DescriptorOutput : public OIIO::Filesystem::IOProxy {
  public:
    // The policy is held by reference, so the OutputPolicy passed in must outlive this proxy;
    // writeImageFile passes file.policy(), and that file outlives the proxy there.
    DescriptorOutput(int fd, const OutputPolicy& policy)
        : IOProxy("", Write), fd_(fd), policy_(policy) {}
    const char* proxytype() const override { return "descriptor"; }
    // Sequential writes go through pwrite at the current position m_pos and advance it by the
    // bytes actually written, so after a short write the position sits at the end of what reached
    // the file.
    size_t write(const void* buf, size_t size) override {
        const size_t n = pwrite(buf, size, m_pos);
        m_pos += static_cast<int64_t>(n);
        return n;
    }
    // A cancelled policy writes nothing and records EINTR unless an earlier failure is already
    // kept; returning fewer bytes than asked is how the writer learns the write failed.
    size_t pwrite(const void* buf, size_t size, int64_t offset) override {
        size_t done = 0;
        if (policy_.cancelled()) {
            errno_ = errno_ != 0 ? errno_ : EINTR;
            return 0;
        }
        // Loops because ::pwrite may take only part of the buffer: asked for 1000 bytes and
        // writing 600, the next pass writes the remaining 400 at offset + 600.
        while (done < size) {
            const ssize_t n = ::pwrite(fd_, static_cast<const char*>(buf) + done, size - done,
                                       offset + static_cast<int64_t>(done));
            // A signal that interrupts the call before it writes is retried, not counted as a
            // failure.
            if (n < 0 && errno == EINTR)
                continue;
            // A zero return with no errno is recorded as EIO, so failure() is not 0 after a
            // stalled write; only the first failure's errno is kept.
            if (n <= 0) {
                if (errno_ == 0)
                    errno_ = n < 0 ? errno : EIO;
                break;
            }
            done += static_cast<size_t>(n);
        }
        // size_ tracks the furthest byte written, so a later write at an earlier offset, such as a
        // header patched after the pixels, does not shrink the reported size.
        if (static_cast<int64_t>(offset + done) > size_)
            size_ = static_cast<int64_t>(offset + done);
        return done;
    }
    size_t size() const override { return static_cast<size_t>(size_); }
    // The first write failure's errno, 0 when none.
    int failure() const { return errno_; }

  private:
    int fd_;
    const OutputPolicy& policy_;
    int64_t size_ = 0;
    int errno_ = 0;
};

// Keeps the text up to its first newline so a multi-line library error becomes one message line;
// text without a newline comes back whole.
std::string firstLine(std::string text) {
    const size_t end = text.find('\n');
    if (end != std::string::npos)
        text.resize(end);
    return text;
}

// Attributes that describe how the input file was stored, not the picture: they must not
// steer how the output is stored.
bool isStorageAttribute(const std::string& name) {
    // rfind(p, 0) == 0 tests whether the name starts with p without searching the rest of it.
    static const char* const PREFIXES[] = {"oiio:", "ffmpeg:", "thumbnail_", "png:", "jpeg:"};
    for (const char* p : PREFIXES) {
        if (name.rfind(p, 0) == 0)
            return true;
    }
    static const char* const NAMES[] = {"compression",
                                        "CompressionQuality",
                                        "planarconfig",
                                        "tiff:Compression",
                                        "tiff:PhotometricInterpretation",
                                        "tiff:PlanarConfiguration",
                                        "tiff:RowsPerStrip",
                                        "tiff:ExtraSamples",
                                        "tiff:subfiletype",
                                        "openexr:chunkCount",
                                        "openexr:lineOrder",
                                        "openexr:levelmode",
                                        "openexr:roundingmode",
                                        "dpx:ImageDescriptor",
                                        "dpx:Packing",
                                        "dpx:EndOfLinePadding",
                                        "dpx:EndOfImagePadding",
                                        "dpx:DataOffset",
                                        "dpx:Encoding",
                                        "BitsPerSample",
                                        "Exif:PixelXDimension",
                                        "Exif:PixelYDimension",
                                        "major_brand",
                                        "minor_version",
                                        "compatible_brands",
                                        "encoder"};
    for (const char* n : NAMES) {
        if (name == n)
            return true;
    }
    return false;
}

// Float falls out of the switch to the final return, as would any value outside the listed cases.
TypeDesc typeOf(SampleType t) {
    switch (t) {
        case SampleType::U8:
            return TypeDesc::UINT8;
        case SampleType::U16:
            return TypeDesc::UINT16;
        case SampleType::Half:
            return TypeDesc::HALF;
        case SampleType::Float:
            break;
    }
    return TypeDesc::FLOAT;
}

// The frame's pixels as interleaved RGB(A) samples for the file.
struct Samples {
    // Selects which of the three vectors data() hands out; samplesOf fills only that one.
    TypeDesc type;
    std::vector<uint8_t> u8;
    std::vector<uint16_t> u16;
    std::vector<float> f32;
    const void* data() const {
        return type == TypeDesc::UINT8    ? static_cast<const void*>(u8.data())
               : type == TypeDesc::UINT16 ? static_cast<const void*>(u16.data())
                                          : static_cast<const void*>(f32.data());
    }
};

// 8-bit frame values to 16-bit file values: v x 257 is v / 255 of full scale exactly.
uint16_t frame8ToFile16(uint8_t v) {
    // 255 becomes 65535 and 1 becomes 257; the product never exceeds 65535, so the cast cannot
    // wrap.
    return static_cast<uint16_t>(v * 257u);
}

// Interleaved samples: each colour channel as `colour(c, a)`, then alpha as `alpha(a)` when
// the file keeps it.
template <class P, class C, class F, class G>
void gather(const OwnedImage& frame, std::vector<C>& out, int channels, F colour, G alpha) {
    // Sized once for the whole frame, width x height x channels: 1920 x 1080 x 4 gives 8294400
    // samples, and k walks them row by row.
    out.resize(static_cast<size_t>(frame.width()) * frame.height() * channels);
    size_t k = 0;
    for (int32_t y = 0; y < frame.height(); ++y) {
        for (int32_t x = 0; x < frame.width(); ++x) {
            const P& p = frame.at<P>(x, y);
            out[k++] = colour(p.red, p.alpha);
            out[k++] = colour(p.green, p.alpha);
            out[k++] = colour(p.blue, p.alpha);
            // Alpha is still handed to colour when the file keeps no alpha channel, so colour can
            // be multiplied by it.
            if (channels == 4)
                out[k++] = alpha(p.alpha);
        }
    }
}

// Uses one of two routes. Float or half output, and any output whose colour must be multiplied by
// alpha, goes through a float copy of the frame. Straight integer output converts from the frame's
// own depth without a float image.
Samples samplesOf(const OwnedImage& frame, const OutputFormat& format, SampleType type) {
    Samples s;
    const int channels = format.alpha ? 4 : 3;
    // Premultiplied files, and files without alpha (the colour over black), take colour
    // times alpha, formed in float.
    const bool multiply = format.premultiplied || !format.alpha;
    // Half is gathered as float samples too, while typeOf gives the spec HALF, so OpenImageIO
    // converts the float samples to half as it writes.
    const bool real = type == SampleType::Half || type == SampleType::Float;
    if (real || multiply) {
        // The multiplication is done in float before any rounding to integers: 8-bit colour 255
        // with alpha 128 becomes 1.0 x about 0.502, roughly 128 in an 8-bit file.
        const OwnedImage f = frame.depth() == PixelDepth::DepthFloat
                                 ? frame
                                 : convertDepth(frame, PixelDepth::DepthFloat);
        // For float output with straight alpha, multiply is false and colour passes through
        // unchanged.
        auto colour = [multiply](float c, float a) { return multiply ? c * a : c; };
        if (real) {
            s.type = TypeDesc::FLOAT;
            gather<PixelFloat>(f, s.f32, channels, colour, [](float a) { return a; });
        } else if (type == SampleType::U16) {
            s.type = TypeDesc::UINT16;
            gather<PixelFloat>(
                f, s.u16, channels, [&](float c, float a) { return floatToFile16(colour(c, a)); },
                [](float a) { return floatToFile16(a); });
        } else {
            s.type = TypeDesc::UINT8;
            gather<PixelFloat>(
                f, s.u8, channels, [&](float c, float a) { return floatTo8(colour(c, a)); },
                [](float a) { return floatTo8(a); });
        }
        return s;
    }
    // Straight 16-bit output maps each depth by its own conversion: 8-bit by 257, 16-bit through
    // frameToFile16, and float through floatToFile16.
    if (type == SampleType::U16) {
        s.type = TypeDesc::UINT16;
        switch (frame.depth()) {
            case PixelDepth::Depth8:
                gather<Pixel8>(
                    frame, s.u16, channels, [](uint8_t c, uint8_t) { return frame8ToFile16(c); },
                    frame8ToFile16);
                break;
            case PixelDepth::Depth16:
                gather<Pixel16>(
                    frame, s.u16, channels, [](uint16_t c, uint16_t) { return frameToFile16(c); },
                    frameToFile16);
                break;
            case PixelDepth::DepthFloat:
                gather<PixelFloat>(
                    frame, s.u16, channels, [](float c, float) { return floatToFile16(c); },
                    floatToFile16);
                break;
        }
        return s;
    }
    // Straight 8-bit output: a frame of another depth is converted to 8-bit once, and its samples
    // are then copied as they are.
    s.type = TypeDesc::UINT8;
    const OwnedImage eight =
        frame.depth() == PixelDepth::Depth8 ? frame : convertDepth(frame, PixelDepth::Depth8);
    gather<Pixel8>(
        eight, s.u8, channels, [](uint8_t c, uint8_t) { return c; }, [](uint8_t a) { return a; });
    return s;
}

}  // namespace

// The OutputFile is created outside the try so the bad_alloc handler can still report through it.
void writeImageFile(const std::string& path, const OwnedImage& frame,
                    const WriteSettings& settings) {
    const OutputFormat& format = *settings.format;
    OutputFile file(path, settings.policy);
    try {
        const Samples samples = samplesOf(frame, format, settings.sampleType);
        ImageSpec spec(frame.width(), frame.height(), format.alpha ? 4 : 3,
                       typeOf(settings.sampleType));
        // Marks channel 3 as alpha so the writer stores it as alpha and not as a fourth colour
        // channel.
        if (format.alpha)
            spec.alpha_channel = 3;
        // Metadata and windows are copied only from a source; without one the file has the frame's
        // own size at origin 0.
        if (settings.source != nullptr) {
            for (const OIIO::ParamValue& p : settings.source->metadata) {
                // Storage attributes of the input are dropped, so a TIFF input's compression
                // cannot decide how a PNG is stored; the attributes set below take their place.
                if (!isStorageAttribute(p.name().string()))
                    spec.attribute(p.name(), p.type(), p.data());
            }
            // Data and display windows are written only for formats whose OutputFormat says they
            // can hold them.
            if (format.windows) {
                const ImageWindows& w = settings.windows;
                spec.x = w.dataX;
                spec.y = w.dataY;
                spec.full_x = w.displayX;
                spec.full_y = w.displayY;
                spec.full_width = w.displayWidth;
                spec.full_height = w.displayHeight;
            }
        }
        // Declares the alpha as straight, so the writer does not treat the stored colour as
        // premultiplied.
        if (format.alpha && !format.premultiplied)
            spec.attribute("oiio:UnassociatedAlpha", 1);
        // An explicit compression word wins, and the PNG tuning applies only when none is given.
        if (!settings.compression.empty()) {
            spec.attribute("compression", settings.compression);
        } else if (std::string(format.name) == "png") {
            // zlib level 3 with the Paeth filter alone: a third of the default's time (level 6,
            // every filter tried on every row), files about a fifth larger, the same pixels. A
            // sequence's frames otherwise wait on the encoder.
            spec.attribute("png:compressionLevel", 3);
            spec.attribute("png:filter", PNG_FILTER_PAETH);
        }
        // A quality of 0 leaves the writer's default in place.
        if (settings.quality > 0)
            spec.attribute("CompressionQuality", settings.quality);
        if (!settings.colorSpace.empty())
            spec.attribute("oiio:ColorSpace", settings.colorSpace);

        // The proxy outlives the writer: a writer given up on after a failed write still
        // finishes its file through it as it is destroyed (OpenEXR writes its offset table).
        DescriptorOutput io(file.descriptor(), file.policy());
        std::unique_ptr<ImageOutput> out = ImageOutput::create(format.name);
        // create gives null for a format name OpenImageIO has no writer for; the reason then comes
        // from its global error text.
        if (!out)
            file.fail(firstLine(OIIO::geterror()));
        out->set_ioproxy(&io);
        // The proxy's errno is checked before the writer's result, so a full disk is reported with
        // the system's reason and not the writer's general message.
        auto check = [&](bool ok) {
            if (io.failure() != 0)
                file.fail(io.failure());
            if (!ok)
                file.fail(firstLine(out->geterror()));
        };
        // Open, write and close are each checked in this order; close finishes the file, so a
        // failure there counts too.
        check(out->open(file.tempPath(), spec));
        check(out->write_image(samples.type, samples.data()));
        check(out->close());
    } catch (const std::bad_alloc&) {
        file.fail("out of memory");
    }
    file.commit();
}

// Refuses movie formats and unrecognised extensions; it writes with the format's default sample
// type for the frame's depth and with no source, compression, quality or colour space.
void writeImage(const std::string& path, const OwnedImage& frame) {
    const OutputFormat* format = outputFormatForName(path);
    if (format == nullptr || format->movie)
        throw RunError("cannot write '" + path + "': not an image file name");
    WriteSettings settings;
    settings.format = format;
    settings.sampleType = format->defaultFor(frame.depth());
    writeImageFile(path, frame, settings);
}

}  // namespace mst
