// Image files through OpenImageIO: every output format round-trips the frame depths it can
// hold, odd channel layouts and premultiplied files read as straight RGBA, headers that claim
// too much are refused, and windows and metadata survive.
#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>

#include <cmath>

#include "renderer/errors.h"
#include "renderer/file_formats.h"
#include "renderer/image_ops.h"
#include "renderer/image_reader.h"
#include "renderer/image_writer.h"
#include "renderer_fixture.h"

namespace mst::test {
namespace {

using OIIO::ImageSpec;
using OIIO::TypeDesc;

// A picture with every kind of alpha: opaque, partial, and zero with colour.
OwnedImage alphaPicture(PixelDepth depth, bool opaque = false) {
    // Every depth starts from this 9 x 7 picture. When not opaque, alpha steps by 31 along x, from
    // 0 in column 0 to 248 in column 8, whatever the colour.
    OwnedImage eight = testPicture(PixelDepth::Depth8, 9, 7);
    for (int32_t y = 0; y < 7; ++y) {
        for (int32_t x = 0; x < 9; ++x) {
            if (!opaque)
                eight.at<Pixel8>(x, y).alpha = static_cast<uint8_t>(x * 31);
        }
    }
    // The other depths are converted from the 8-bit picture, so all depths hold the same values.
    return depth == PixelDepth::Depth8 ? eight : convertDepth(eight, depth);
}

// The channel type of a sample buffer.
template <class T>
TypeDesc bufferType() {
    // A float buffer maps to FLOAT, any other 2-byte type to UINT16, and everything else to UINT8.
    return std::is_same_v<T, float> ? TypeDesc::FLOAT
           : sizeof(T) == 2         ? TypeDesc::UINT16
                                    : TypeDesc::UINT8;
}

// Writes `samples` (interleaved, `channels` a pixel) as a file of channel type `type` through
// OpenImageIO itself.
template <class T>
void writeWithOiio(const std::string& path, int width, int height, int channels, TypeDesc type,
                   const std::vector<T>& samples, ImageSpec spec = ImageSpec()) {
    // The display window is set equal to the data window. Anything the caller already put in spec
    // is kept, such as the alpha channel, compression, tiles and attributes.
    spec.width = spec.full_width = width;
    spec.height = spec.full_height = height;
    spec.nchannels = channels;
    spec.format = type;
    spec.default_channel_names();
    // OpenImageIO chooses the writer from the path's extension.
    auto out = OIIO::ImageOutput::create(path);
    ASSERT_TRUE(out) << OIIO::geterror();
    ASSERT_TRUE(out->open(path, spec)) << out->geterror();
    // The buffer type follows T and may differ from spec.format; OpenImageIO converts on the way
    // out. For example, float samples can be stored as HALF or UINT32.
    ASSERT_TRUE(out->write_image(bufferType<T>(), samples.data())) << out->geterror();
    ASSERT_TRUE(out->close());
}

// Both images go to 8-bit first, so every depth and format is measured in the same 8-bit steps.
// Alpha is always compared. Colour is compared only where the first image's alpha is not 0.
int maxChannelDifference(const OwnedImage& a, const OwnedImage& b) {
    const OwnedImage a8 = convertDepth(a, PixelDepth::Depth8);
    const OwnedImage b8 = convertDepth(b, PixelDepth::Depth8);
    int worst = 0;
    for (int32_t y = 0; y < a8.height(); ++y) {
        for (int32_t x = 0; x < a8.width(); ++x) {
            const Pixel8 p = a8.at<Pixel8>(x, y), q = b8.at<Pixel8>(x, y);
            worst = std::max(worst, std::abs(p.alpha - q.alpha));
            // The colour of a transparent pixel is nothing to keep.
            if (p.alpha != 0) {
                worst = std::max({worst, std::abs(p.red - q.red), std::abs(p.green - q.green),
                                  std::abs(p.blue - q.blue)});
            }
        }
    }
    return worst;
}

// One format and depth case. The name becomes the test name, and the file's extension chooses the
// output format.
struct RoundTrip {
    const char* name;
    const char* file;
    PixelDepth depth;
    int tolerance;  // in 8-bit steps; 0: every value exactly
    bool opaque;    // the format keeps no alpha
};

void PrintTo(const RoundTrip& c, std::ostream* os) {
    *os << c.name;
}

class FileRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(FileRoundTrip, ComesBackAsWritten) {
    const RoundTrip c = GetParam();
    ScratchDir dir;
    const OwnedImage image = alphaPicture(c.depth, c.opaque);
    const std::string path = dir / c.file;
    writeImage(path, image);
    // writeImage must leave only the final file behind, so a write that goes through a temporary
    // file must rename or remove it.
    EXPECT_EQ(dir.files(), std::vector<std::string>{c.file}) << "no temporary file is left";
    ImageReader reader(path);
    // Read in the frame's own depth: a half file holds what an 8 or 16-bit frame needs.
    const OwnedImage back = reader.read(0, c.depth);
    ASSERT_EQ(back.width(), image.width());
    ASSERT_EQ(back.height(), image.height());
    // Lossy formats are judged only by the tolerance and skip the exact checks below.
    if (c.tolerance > 0) {
        EXPECT_LE(maxChannelDifference(back, image), c.tolerance);
        return;
    }
    // Every case is compared exactly except float frames in a premultiplied format. ExrHalfFrom8
    // has an 8-bit frame, so its half file still comes back exactly.
    if (c.depth != PixelDepth::DepthFloat || !outputFormatForName(c.file)->premultiplied) {
        EXPECT_TRUE(sameImage(back, image));
        return;
    }
    // OpenEXR stores colour premultiplied: where alpha is 1 the values come back exactly, where
    // it is 0 the colour is gone (0), elsewhere dividing by alpha again is within 4 ulps.
    for (int32_t y = 0; y < image.height(); ++y) {
        for (int32_t x = 0; x < image.width(); ++x) {
            const PixelFloat p = image.at<PixelFloat>(x, y);
            const PixelFloat q = back.at<PixelFloat>(x, y);
            // Alpha is stored as it is, so it must match exactly. Only colour goes through the
            // multiply and divide.
            ASSERT_EQ(q.alpha, p.alpha);
            if (p.alpha == 0.0f) {
                EXPECT_EQ(q.red, 0.0f);
            } else if (p.alpha == 1.0f) {
                EXPECT_EQ(q.red, p.red);
            } else {
                // EXPECT_FLOAT_EQ allows the 4 ulps that the divide by alpha costs.
                EXPECT_FLOAT_EQ(q.red, p.red) << x << "," << y;
                EXPECT_FLOAT_EQ(q.blue, p.blue) << x << "," << y;
            }
        }
    }
}

// The lossy tolerance of 12 leaves room over the measured 9 and 5 steps.
INSTANTIATE_TEST_SUITE_P(
    Formats, FileRoundTrip,
    ::testing::Values(RoundTrip{"Png8", "a.png", PixelDepth::Depth8, 0, false},
                      RoundTrip{"Png16", "a.png", PixelDepth::Depth16, 0, false},
                      RoundTrip{"Tiff8", "a.tif", PixelDepth::Depth8, 0, false},
                      RoundTrip{"Tiff16", "a.tif", PixelDepth::Depth16, 0, false},
                      RoundTrip{"Dpx8", "a.dpx", PixelDepth::Depth8, 0, false},
                      RoundTrip{"Dpx16", "a.dpx", PixelDepth::Depth16, 0, false},
                      RoundTrip{"ExrHalfFrom8", "a.exr", PixelDepth::Depth8, 0, true},
                      RoundTrip{"ExrFloat", "a.exr", PixelDepth::DepthFloat, 0, false},
                      RoundTrip{"Tga8", "a.tga", PixelDepth::Depth8, 0, false},
                      // Lossy (OpenImageIO writes WebP lossy only, JPEG always): measured 9 and
                      // 5 steps on this small, busy picture.
                      RoundTrip{"WebP8", "a.webp", PixelDepth::Depth8, 12, true},
                      RoundTrip{"Jpeg8", "a.jpg", PixelDepth::Depth8, 12, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImageFiles, OpenExrOfEveryLayoutReadsAsWritten) {
    struct Case {
        const char* name;
        TypeDesc type;
        const char* compression;
        int tile;  // 0: scanlines
        double tolerance;
    };
    // Half channels carry about three decimal digits, hence 1e-3. The lossy dwaa and b44 get 0.05,
    // and lossless float must be exact.
    const Case cases[] = {
        {"half, zip, scanlines", TypeDesc::HALF, "zip", 0, 1e-3},
        {"float, piz, tiled", TypeDesc::FLOAT, "piz", 4, 0},
        {"float, none", TypeDesc::FLOAT, "none", 0, 0},
        {"half, rle, tiled", TypeDesc::HALF, "rle", 8, 1e-3},
        {"half, dwaa (lossy)", TypeDesc::HALF, "dwaa", 0, 0.05},
        {"half, b44 (lossy)", TypeDesc::HALF, "b44", 0, 0.05},
        {"uint channels", TypeDesc::UINT32, "zip", 0, 1e-6},
    };
    // An opaque picture: values 0..1 as the file holds them.
    const OwnedImage picture =
        convertDepth(alphaPicture(PixelDepth::Depth8, true), PixelDepth::DepthFloat);
    // The samples are interleaved RGBA in row order, which is the layout write_image reads.
    std::vector<float> rgba;
    for (int32_t y = 0; y < picture.height(); ++y)
        for (int32_t x = 0; x < picture.width(); ++x) {
            const PixelFloat& p = picture.at<PixelFloat>(x, y);
            rgba.insert(rgba.end(), {p.red, p.green, p.blue, p.alpha});
        }
    for (const Case& c : cases) {
        ScratchDir dir;
        ImageSpec spec;
        // The fourth channel is marked as alpha, so it reads back as alpha rather than as a fourth
        // colour.
        spec.alpha_channel = 3;
        spec.attribute("compression", c.compression);
        if (c.tile > 0) {
            spec.tile_width = spec.tile_height = c.tile;
        }
        std::vector<float> samples = rgba;
        if (c.type == TypeDesc::UINT32) {
            // Integer channels read as fractions of their full scale, as OpenImageIO gives
            // them: 0 and full scale here, exact both ways.
            for (float& v : samples)
                v = v > 0.5f ? 1.0f : 0.0f;
        }
        writeWithOiio<float>(dir / "p.exr", picture.width(), picture.height(), 4, c.type, samples,
                             spec);
        // Every layout, including integer channels, must read as a float frame.
        const OwnedImage back = readImage(dir / "p.exr");
        ASSERT_EQ(back.depth(), PixelDepth::DepthFloat) << c.name;
        double worst = 0;
        for (int32_t y = 0; y < back.height(); ++y)
            for (int32_t x = 0; x < back.width(); ++x) {
                const PixelFloat& p = back.at<PixelFloat>(x, y);
                // The sample for (x, y) starts at (y * width + x) * 4 in the interleaved buffer.
                const float* want = &samples[(static_cast<size_t>(y) * back.width() + x) * 4];
                for (float got :
                     {p.red - want[0], p.green - want[1], p.blue - want[2], p.alpha - want[3]})
                    worst = std::max(worst, std::fabs(static_cast<double>(got)));
            }
        EXPECT_LE(worst, c.tolerance) << c.name;
    }
}

TEST(ImageFiles, BmpIsRead) {
    ScratchDir dir;
    // A 2 x 1 picture with three channels and no alpha. Pixel8 lists alpha first, then red, green
    // and blue, so each pixel must read as opaque 255 with its colour unchanged.
    writeWithOiio<uint8_t>(dir / "p.bmp", 2, 1, 3, TypeDesc::UINT8, {10, 20, 30, 200, 150, 100});
    const OwnedImage bmp = readImage(dir / "p.bmp");
    EXPECT_EQ(bmp.at<Pixel8>(0, 0), (Pixel8{255, 10, 20, 30}));
    EXPECT_EQ(bmp.at<Pixel8>(1, 0), (Pixel8{255, 200, 150, 100}));
}

TEST(ImageFiles, OutputChannelTypesFollowTheFormatAndTheChoice) {
    struct Case {
        const char* file;
        PixelDepth depth;
        std::optional<SampleType> choice;
        TypeDesc::BASETYPE written;
    };
    // Without a choice, each format keeps a type it can hold. A float frame goes to PNG as UINT16,
    // a 16-bit frame to EXR as HALF, and JPEG is always UINT8. A given choice replaces the
    // default.
    const Case cases[] = {
        {"a.png", PixelDepth::Depth8, std::nullopt, TypeDesc::UINT8},
        {"a.png", PixelDepth::DepthFloat, std::nullopt, TypeDesc::UINT16},
        {"a.tif", PixelDepth::Depth16, std::nullopt, TypeDesc::UINT16},
        {"a.tif", PixelDepth::Depth8, SampleType::Float, TypeDesc::FLOAT},
        {"a.exr", PixelDepth::Depth16, std::nullopt, TypeDesc::HALF},
        {"a.exr", PixelDepth::DepthFloat, std::nullopt, TypeDesc::FLOAT},
        {"a.exr", PixelDepth::DepthFloat, SampleType::Half, TypeDesc::HALF},
        {"a.dpx", PixelDepth::Depth8, SampleType::U16, TypeDesc::UINT16},
        {"a.jpg", PixelDepth::Depth16, std::nullopt, TypeDesc::UINT8},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        WriteSettings settings;
        settings.format = outputFormatForName(c.file);
        // Without a choice, the format's default for this frame depth is used.
        settings.sampleType = c.choice.value_or(settings.format->defaultFor(c.depth));
        writeImageFile(dir / c.file, alphaPicture(c.depth), settings);
        // The file is opened with OpenImageIO itself, so the type checked is the one stored on
        // disk.
        auto in = OIIO::ImageInput::open(dir / c.file);
        ASSERT_TRUE(in) << c.file;
        EXPECT_EQ(in->spec().format.basetype, c.written) << c.file;
    }
}

TEST(ImageFiles, GreyRgbAndPremultipliedFilesReadAsStraightRgba) {
    ScratchDir dir;
    // Grey, and grey with alpha.
    writeWithOiio<uint8_t>(dir / "g.png", 2, 1, 1, TypeDesc::UINT8, {40, 200});
    ImageSpec ga;
    ga.alpha_channel = 1;
    ga.attribute("oiio:UnassociatedAlpha", 1);  // the bytes as given, not divided by alpha
    writeWithOiio<uint8_t>(dir / "ga.png", 2, 1, 2, TypeDesc::UINT8, {40, 128, 200, 0}, ga);
    writeWithOiio<uint8_t>(dir / "rgb.tif", 1, 1, 3, TypeDesc::UINT8, {1, 2, 3});
    // An associated-alpha TIFF: colour 0.25 at alpha 0.5 is straight 0.5.
    ImageSpec assoc;
    assoc.alpha_channel = 3;
    writeWithOiio<float>(dir / "assoc.tif", 1, 1, 4, TypeDesc::FLOAT, {0.25f, 0.25f, 0.125f, 0.5f},
                         assoc);

    // One grey value fills red, green and blue, and a file without alpha reads as 255.
    EXPECT_EQ(readImage(dir / "g.png").at<Pixel8>(1, 0), (Pixel8{255, 200, 200, 200}));
    const OwnedImage greyAlpha = readImage(dir / "ga.png");
    // Grey 40 at alpha 128 stays 40. The file's alpha was marked unassociated, so nothing is
    // divided out on reading.
    EXPECT_EQ(greyAlpha.at<Pixel8>(0, 0), (Pixel8{128, 40, 40, 40}));
    EXPECT_EQ(greyAlpha.at<Pixel8>(1, 0), (Pixel8{0, 200, 200, 200})) << "colour kept under 0";
    EXPECT_EQ(readImage(dir / "rgb.tif").at<Pixel8>(0, 0), (Pixel8{255, 1, 2, 3}));
    // Traced: 0.25 / 0.5 gives red 0.5, and 0.125 / 0.5 gives blue 0.25.
    const PixelFloat straight = readImage(dir / "assoc.tif").at<PixelFloat>(0, 0);
    EXPECT_EQ(straight.alpha, 0.5f);
    EXPECT_EQ(straight.red, 0.5f);
    EXPECT_EQ(straight.blue, 0.25f);
}

TEST(ImageFiles, NaturalDepthFollowsTheFilesChannels) {
    ScratchDir dir;
    writeImage(dir / "8.png", alphaPicture(PixelDepth::Depth8));
    writeImage(dir / "16.tif", alphaPicture(PixelDepth::Depth16));
    // An EXR written from an 8-bit frame still reports float as its natural depth.
    writeImage(dir / "h.exr", alphaPicture(PixelDepth::Depth8));
    // The lambda builds the spec in place, asking for 10 bits a sample.
    writeWithOiio<uint16_t>(dir / "10.dpx", 1, 1, 3, TypeDesc::UINT16, {1000, 2000, 3000}, [] {
        ImageSpec s;
        s.attribute("oiio:BitsPerSample", 10);
        return s;
    }());
    EXPECT_EQ(ImageReader(dir / "8.png").info().naturalDepth(), PixelDepth::Depth8);
    EXPECT_EQ(ImageReader(dir / "16.tif").info().naturalDepth(), PixelDepth::Depth16);
    EXPECT_EQ(ImageReader(dir / "h.exr").info().naturalDepth(), PixelDepth::DepthFloat);
    const ImageReader tenBit(dir / "10.dpx");
    // Ten-bit samples need the 16-bit frame depth. The text still names the depth the file
    // declares.
    EXPECT_EQ(tenBit.info().naturalDepth(), PixelDepth::Depth16);
    EXPECT_EQ(tenBit.info().sampleTypeText, "uint10");
}

TEST(ImageFiles, HeadersClaimingTooMuchAreRefusedBeforeThePixels) {
    ScratchDir dir;
    // Width is one over MAX_IMAGE_SIDE, which the expected message gives as 30000.
    writeWithOiio<uint8_t>(dir / "wide.tif", MAX_IMAGE_SIDE + 1, 1, 1, TypeDesc::UINT8,
                           std::vector<uint8_t>(MAX_IMAGE_SIDE + 1, 128));
    // 20000 x 20000 is within the side limit but 6.4 GB as a float frame: a DPX header says
    // so in two fields.
    writeWithOiio<uint8_t>(dir / "small.dpx", 4, 4, 3, TypeDesc::UINT8,
                           std::vector<uint8_t>(48, 9));
    // The file is read as bytes, two header fields are overwritten with the same four bytes, and
    // the result is saved as a new file. Only 48 bytes of pixels follow, so the size is claimed
    // only by the header.
    std::string dpx = readText(dir / "small.dpx");
    const char big[4] = {0x20, 0x4E, 0, 0};  // 20000, little-endian as written here
    dpx.replace(772, 4, big, 4);
    dpx.replace(776, 4, big, 4);
    writeText(dir / "huge.dpx", dpx);
    // Traced: 20000 x 20000 pixels x 4 channels x 4 bytes is 6.4e9 bytes. That is over the 4 GiB
    // (about 4.29e9 bytes) limit even though each side is allowed.
    const std::pair<const char*, const char*> cases[] = {
        {"wide.tif", "30001 x 1 pixels; the largest the host takes is 30000 x 30000"},
        {"huge.dpx", "20000 x 20000 pixels, more than the 4 GiB one image may take"},
    };
    for (const auto& [file, message] : cases) {
        // Opening or reading must throw a RunError. Reaching ADD_FAILURE means the header was
        // accepted.
        try {
            ImageReader reader(dir / file);
            reader.read(0, PixelDepth::Depth8);
            ADD_FAILURE() << file << ": no error";
        } catch (const RunError& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
}

TEST(ImageFiles, WindowsAndMetadataSurviveAnExrRoundTrip) {
    ScratchDir dir;
    // Data window 12 x 10 at (-2, -3), display window 8 x 6 at (0, 0): overscan all round.
    ImageSpec spec;
    // The origin is set here. The helper then sets the data size to 12 x 10 and the display window
    // to the same size, which is overwritten below.
    spec.x = -2;
    spec.y = -3;
    spec.alpha_channel = 3;
    spec.attribute("Copyright", "Miravo tests");
    // 24000/1001 is about 23.976 frames a second, kept as a rational.
    spec.attribute("FramesPerSecond", TypeDesc::TypeRational, std::vector<int>{24000, 1001}.data());
    spec.attribute("capture:lens", 35.0f);
    std::vector<float> samples(12 * 10 * 4, 0.5f);
    writeWithOiio<float>(dir / "plate.exr", 12, 10, 4, TypeDesc::FLOAT, samples, spec);
    {
        // ImageSpec's full window is set from width and height by the helper; put the display
        // window back to 8 x 6 at the origin.
        auto in = OIIO::ImageInput::open(dir / "plate.exr");
        ImageSpec s = in->spec();
        s.full_x = 0;
        s.full_y = 0;
        s.full_width = 8;
        s.full_height = 6;
        std::vector<float> pixels(12 * 10 * 4);
        ASSERT_TRUE(in->read_image(0, 0, 0, 4, TypeDesc::FLOAT, pixels.data()));
        in->close();
        // The name given to create only picks the EXR writer. The file itself is written at the
        // full path passed to open.
        auto out = OIIO::ImageOutput::create("plate.exr");
        ASSERT_TRUE(out->open(dir / "plate.exr", s));
        ASSERT_TRUE(out->write_image(TypeDesc::FLOAT, pixels.data()));
        out->close();
    }
    ImageReader reader(dir / "plate.exr");
    const ImageInfo& info = reader.info();
    // ImageWindows holds the data window (x, y, width, height) and then the display window in the
    // same order.
    EXPECT_EQ(info.windows, (ImageWindows{-2, -3, 12, 10, 0, 0, 8, 6}));
    EXPECT_NEAR(info.fps, 23.976, 1e-3);

    WriteSettings settings;
    settings.format = outputFormatForName("out.exr");
    settings.sampleType = SampleType::Float;
    // The source info carries the input's metadata into the new file. The windows are passed
    // separately.
    settings.source = &info;
    settings.windows = info.windows;
    writeImageFile(dir / "out.exr", reader.read(0, PixelDepth::DepthFloat), settings);
    auto out = OIIO::ImageInput::open(dir / "out.exr");
    ASSERT_TRUE(out);
    const ImageSpec& o = out->spec();
    EXPECT_EQ(o.x, -2);
    EXPECT_EQ(o.y, -3);
    EXPECT_EQ(o.width, 12);
    EXPECT_EQ(o.full_width, 8);
    EXPECT_EQ(o.full_height, 6);
    // Both a standard attribute and a custom one with a colon in its name must be copied.
    EXPECT_EQ(o.get_string_attribute("Copyright"), "Miravo tests");
    EXPECT_EQ(o.get_float_attribute("capture:lens"), 35.0f);
    const OIIO::ParamValue* fps = o.find_attribute("FramesPerSecond");
    ASSERT_NE(fps, nullptr);
    EXPECT_EQ(static_cast<const int*>(fps->data())[0], 24000);
}

TEST(ImageFiles, AFailedWriteNamesTheFinalFileAndLeavesNothing) {
    ScratchDir dir;
    // A plain file stands where a folder is needed, so the write cannot succeed.
    writeText(dir / "plain-file", "not a folder");
    const std::string path = dir / "plain-file/out.png";
    try {
        writeImage(path, testPicture(PixelDepth::Depth8, 2, 2));
        ADD_FAILURE() << "no error";
    } catch (const RunError& e) {
        // rfind at position 0 returns 0 only when the message starts with the text. The message
        // must name the requested path, not a temporary one.
        EXPECT_EQ(std::string(e.what()).rfind("cannot write '" + path + "'", 0), 0u) << e.what();
    }
    // Apart from the blocking file, the failed write leaves nothing in the folder.
    EXPECT_EQ(dir.files(), std::vector<std::string>{"plain-file"});
}

TEST(FileFormats, OutputTypeFollowsTheExtension) {
    // Extensions match in any case, only the last extension counts, and "JPEG" is a second
    // spelling. An extension on a folder does not count, and an unknown extension gives null.
    EXPECT_STREQ(outputFormatForName("a/b.PNG")->name, "png");
    EXPECT_STREQ(outputFormatForName("shot.v2.exr")->name, "openexr");
    EXPECT_STREQ(outputFormatForName("x.JPEG")->name, "jpeg");
    EXPECT_TRUE(outputFormatForName("review.mp4")->movie);
    EXPECT_TRUE(outputFormatForName("shot.mov")->alpha);
    EXPECT_EQ(outputFormatForName("a.png/b"), nullptr);
    EXPECT_EQ(outputFormatForName("a.gif"), nullptr);
}

}  // namespace
}  // namespace mst::test
