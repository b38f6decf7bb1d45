// Plates and movies through the real program: overscan windows and metadata survive, the
// mask lines up with the display window, movies are read a picture a frame and written
// through ffmpeg, and colour is converted only when asked.
#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>

#include <cmath>

#include "renderer/image_ops.h"
#include "renderer/image_reader.h"
#include "renderer/image_writer.h"
#include "renderer/svg_path.h"
#include "renderer_fixture.h"

namespace mst::test {
namespace {

using OIIO::ImageSpec;
using OIIO::TypeDesc;

// Writes `image` through OpenImageIO with the windows and attributes of `spec`.
void writePlate(const std::string& path, const OwnedImage& image, ImageSpec spec) {
    // Converted to float so one loop serves every depth; each colour channel is multiplied by
    // alpha, so the file holds premultiplied RGBA.
    const OwnedImage f = convertDepth(image, PixelDepth::DepthFloat);
    std::vector<float> rgba;
    for (int32_t y = 0; y < f.height(); ++y) {
        for (int32_t x = 0; x < f.width(); ++x) {
            const PixelFloat& p = f.at<PixelFloat>(x, y);
            rgba.insert(rgba.end(),
                        {p.red * p.alpha, p.green * p.alpha, p.blue * p.alpha, p.alpha});
        }
    }
    // The caller's windows and attributes are kept; only size, channels and format are set here.
    // Pixels are handed over as float and stored as half.
    spec.width = f.width();
    spec.height = f.height();
    spec.nchannels = 4;
    spec.format = TypeDesc::HALF;
    spec.default_channel_names();
    spec.alpha_channel = 3;
    auto out = OIIO::ImageOutput::create(path);
    // An ASSERT in a void helper ends only the helper; the calling test goes on after it.
    ASSERT_TRUE(out->open(path, spec)) << out->geterror();
    ASSERT_TRUE(out->write_image(TypeDesc::FLOAT, rgba.data()));
    ASSERT_TRUE(out->close());
}

// An overscan plate: a 40 x 30 picture, the data window reaching 6 pixels left and 4 above
// the 30 x 22 display window, with a few attributes a pipeline sets.
ImageSpec overscanSpec() {
    // With the 40 x 30 size writePlate sets, the data window spans -6 to 33 across and -4 to 25
    // down, around the display window 0 to 29 and 0 to 21.
    ImageSpec spec;
    spec.x = -6;
    spec.y = -4;
    spec.full_x = 0;
    spec.full_y = 0;
    spec.full_width = 30;
    spec.full_height = 22;
    // Attributes a round trip must keep: a string, a rational frame rate of 25/1, a timecode given
    // as two 32-bit words, and a namespaced string.
    spec.attribute("Copyright", "Miravo");
    spec.attribute("FramesPerSecond", TypeDesc::TypeRational, std::vector<int>{25, 1}.data());
    spec.attribute("smpte:TimeCode", TypeDesc::TypeTimeCode,
                   std::vector<unsigned>{0x01000000u, 0u}.data());
    spec.attribute("capture:shot", "sh010");
    return spec;
}

TEST(Plates, OverscanStampsSitInDisplayCoordinatesAndTheWindowsAndAttributesSurvive) {
    ScratchDir dir, logs;
    const OwnedImage picture = testPicture(PixelDepth::DepthFloat, 40, 30);
    writePlate(dir / "plate.exr", picture, overscanSpec());
    // The mask in display pixels; in the data window it sits 6 right and 4 down.
    const ProgramRun run =
        runProgram({"render", "--input", dir / "plate.exr", "--path", "M 2 2 L 26 18", "--number",
                    "4", "--width", "9", "--out", dir / "out.exr"},
                   logs);
    ASSERT_EQ(run.status, 0) << run.err;

    auto in = OIIO::ImageInput::open(dir / "out.exr");
    ASSERT_TRUE(in);
    const ImageSpec& o = in->spec();
    EXPECT_EQ(std::make_tuple(o.x, o.y, o.width, o.height), std::make_tuple(-6, -4, 40, 30));
    EXPECT_EQ(std::make_tuple(o.full_x, o.full_y, o.full_width, o.full_height),
              std::make_tuple(0, 0, 30, 22));
    EXPECT_EQ(o.get_string_attribute("Copyright"), "Miravo");
    EXPECT_EQ(o.get_string_attribute("capture:shot"), "sh010");
    EXPECT_NE(o.find_attribute("smpte:TimeCode"), nullptr);
    // The plate is half, yet the output is float unless asked otherwise.
    EXPECT_EQ(o.format, TypeDesc::FLOAT) << "a float frame's default";

    PanelValues v;
    // The same number and width as the command line; every other value keeps its default.
    v.number = 4;
    v.width = 9;
    const OwnedImage plate = readImage(dir / "plate.exr");
    const OwnedImage expected =
        renderInProcess(plate, std::nullopt, makePolylinePath({{8, 6}, {32, 22}}, false), v);
    // Both through a half file: the comparison is of what the file can hold.
    writeImage(dir / "expected.exr", expected);
    // Both sides are read back from files of the same kind, so rounding to half affects both
    // alike.
    EXPECT_TRUE(sameImage(readImage(dir / "out.exr"), readImage(dir / "expected.exr")));
}

struct RoundTripCase {
    const char* name;
    const char* file;
};

TEST(Plates, ASameFormatRoundTripGivesBackPixelsWindowsAndAttributes) {
    // Each format is written and rendered in its own scratch folders.
    const RoundTripCase cases[] = {
        {"OpenEXR with overscan", "plate.exr"},
        {"TIFF", "plate.tif"},
        {"DPX", "plate.dpx"},
        {"PNG", "plate.png"},
    };
    for (const RoundTripCase& c : cases) {
        ScratchDir dir, logs;
        ImageSpec spec = overscanSpec();
        if (std::string(c.file) != "plate.exr") {
            // Formats other than OpenEXR are given a data window equal to the display window, 40 x
            // 30 at the origin.
            spec.x = spec.y = spec.full_x = spec.full_y = 0;
            spec.full_width = 40;
            spec.full_height = 30;
        }
        OwnedImage picture = testPicture(PixelDepth::Depth16, 40, 30);
        const std::string in = dir / c.file;
        if (std::string(c.file) == "plate.exr") {
            writePlate(in, picture, spec);
        } else {
            // Written by OpenImageIO in 16 bits with the plate's attributes.
            std::vector<uint16_t> rgba;
            for (int32_t y = 0; y < 30; ++y)
                for (int32_t x = 0; x < 40; ++x) {
                    const Pixel16& p = picture.at<Pixel16>(x, y);
                    // Channels go in red, green, blue, alpha order, matching four channels with
                    // alpha as the fourth, each converted from the frame's 16-bit scale to the
                    // file's by frameToFile16.
                    for (uint16_t ch : {p.red, p.green, p.blue, p.alpha})
                        rgba.push_back(frameToFile16(ch));
                }
            spec.width = 40;
            spec.height = 30;
            spec.nchannels = 4;
            spec.format = TypeDesc::UINT16;
            spec.default_channel_names();
            spec.alpha_channel = 3;
            auto out = OIIO::ImageOutput::create(in);
            ASSERT_TRUE(out->open(in, spec)) << c.name << ": " << out->geterror();
            ASSERT_TRUE(out->write_image(TypeDesc::UINT16, rgba.data()));
            out->close();
        }
        // c.file + 5 skips "plate", so "plate.tif" becomes "back.tif" in the same format.
        const std::string back = dir / (std::string("back") + (c.file + 5));
        const ProgramRun run = runProgram(
            {"render", "--input", in, "--number", "0", "--background", "original", "--out", back},
            logs);
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
        EXPECT_TRUE(sameImage(readImage(back), readImage(in))) << c.name;
        auto a = OIIO::ImageInput::open(in);
        auto b = OIIO::ImageInput::open(back);
        ASSERT_TRUE(a && b) << c.name;
        const ImageSpec &sa = a->spec(), &sb = b->spec();
        EXPECT_EQ(std::make_tuple(sa.x, sa.y, sa.full_x, sa.full_y, sa.full_width, sa.full_height),
                  std::make_tuple(sb.x, sb.y, sb.full_x, sb.full_y, sb.full_width, sb.full_height))
            << c.name;
        // A half plate makes a float frame, written as float unless --out-depth says half.
        if (std::string(c.file) != "plate.exr") {
            EXPECT_EQ(sa.format, sb.format) << c.name;
        }
        // Every attribute the input holds must be in the output with the same value, except those
        // the writer makes anew each time; rfind(prefix, 0) == 0 tests for a prefix.
        for (const OIIO::ParamValue& p : sa.extra_attribs) {
            const std::string name = p.name().string();
            if (name == "DateTime" || name == "Software" || name.rfind("oiio:", 0) == 0 ||
                name.rfind("dpx:", 0) == 0 || name.rfind("tiff:", 0) == 0 ||
                name == "planarconfig" || name == "Orientation" || name == "XResolution" ||
                name == "YResolution" || name == "ResolutionUnit")
                continue;  // made by the writer each time
            const OIIO::ParamValue* q = sb.find_attribute(name);
            ASSERT_NE(q, nullptr) << c.name << ": " << name << " is lost";
            EXPECT_EQ(sa.metadata_val(p), sb.metadata_val(*q)) << c.name << ": " << name;
        }
    }
}

// Frames of distinct flat colours, encoded by ffmpeg with a lossless codec.
void writeMovie(const ScratchDir& dir, const std::string& name, int frames) {
    // Frame i is opaque with red 20 x i, green 200 - 15 x i and blue 90 (frame 9: 180, 65, 90).
    // The values stay in 0 to 255 only for up to 13 frames; callers use 10 or fewer.
    for (int i = 0; i < frames; ++i) {
        OwnedImage f(PixelDepth::Depth8, 32, 24);
        f.fill(Pixel8{255, static_cast<uint8_t>(20 * i), static_cast<uint8_t>(200 - 15 * i), 90});
        char file[64];
        std::snprintf(file, sizeof file, "src.%04d.png", i + 1);
        writeImage(dir / file, f);
    }
    // ffv1 is lossless, so colours read back exactly; bgr0 stores no alpha.
    const std::string command = "ffmpeg -loglevel error -y -framerate 25 -i " +
                                (dir / "src.%04d.png") + " -c:v ffv1 -pix_fmt bgr0 " + (dir / name);
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(Movies, AreReadAPictureAFrameInOrder) {
    ScratchDir dir;
    writeMovie(dir, "clip.mkv", 6);
    ImageReader movie(dir / "clip.mkv");
    ASSERT_TRUE(movie.info().movie);
    ASSERT_EQ(movie.info().frames, 6);
    EXPECT_NEAR(movie.info().fps, 25.0, 1e-6);
    for (int i = 0; i < 6; ++i) {
        // Frames are read by index from 0.
        const OwnedImage f = movie.read(i, PixelDepth::Depth8);
        ASSERT_EQ(f.width(), 32);
        const Pixel8 p = f.at<Pixel8>(10, 10);
        EXPECT_EQ(
            p, (Pixel8{255, static_cast<uint8_t>(20 * i), static_cast<uint8_t>(200 - 15 * i), 90}))
            << "frame " << i;
    }
}

TEST(Movies, ARenderFollowsTheMovieAndAnMp4HoldsEveryFrame) {
    ScratchDir dir, logs;
    writeMovie(dir, "clip.mkv", 10);
    const ProgramRun run = runProgram(
        {"render", "--input", dir / "clip.mkv", "--path", "M 4 12 L 28 12", "--number", "3",
         "--width", "5", "--background", "original", "--frames", "10", "--out", dir / "out.mp4"},
        logs);
    ASSERT_EQ(run.status, 0) << run.err;
    ImageReader out(dir / "out.mp4");
    EXPECT_EQ(out.info().frames, 10);
    EXPECT_EQ(out.info().windows.dataWidth, 32);
    EXPECT_EQ(out.info().windows.dataHeight, 24);
    EXPECT_NEAR(out.info().fps, 25.0, 1e-6) << "the input movie's rate";
    // Each frame's background is its own picture (H.264 is lossy: within a few steps).
    for (int i : {0, 9}) {
        // Frames 0 and 9 should give red 0 and 180 and green 200 and 65, each within 6 for the
        // lossy encoding.
        const Pixel8 p = out.read(i, PixelDepth::Depth8).at<Pixel8>(2, 2);
        EXPECT_NEAR(p.red, 20 * i, 6) << "frame " << i;
        EXPECT_NEAR(p.green, 200 - 15 * i, 6) << "frame " << i;
    }
    // Ten source pictures, the source movie and the output movie make 12; any temporary file left
    // behind would show here.
    EXPECT_EQ(dir.files().size(), 12u) << "the movie, its source and nothing else";
}

TEST(Movies, AMovWithAlphaKeepsTheStampsOverTransparency) {
    ScratchDir dir, logs;
    // With no input and a transparent background, the second frame must hold both clear and drawn
    // pixels, which only a movie with alpha keeps.
    const ProgramRun run = runProgram(
        {"render", "--downsample", "8", "--frames", "3", "--fps", "30", "--out", dir / "a.mov"},
        logs);
    ASSERT_EQ(run.status, 0) << run.err;
    ImageReader out(dir / "a.mov");
    EXPECT_EQ(out.info().frames, 3);
    EXPECT_NEAR(out.info().fps, 30.0, 1e-6);
    const OwnedImage f = out.read(1, PixelDepth::Depth16);
    int32_t clear = 0, drawn = 0;
    for (int32_t y = 0; y < f.height(); ++y)
        for (int32_t x = 0; x < f.width(); ++x)
            (f.at<Pixel16>(x, y).alpha == 0 ? clear : drawn)++;
    EXPECT_GT(clear, 0);
    EXPECT_GT(drawn, 0);
}

TEST(Movies, WithoutFfmpegTheMessageSaysSoAndNothingIsLeft) {
    ScratchDir dir, logs, empty;
    // PATH names an empty folder, so ffmpeg cannot be found.
    const ProgramRun run = runProgram({"render", "--frames", "2", "--out", dir / "x.mp4"}, logs,
                                      RunSettings{"", {"PATH=" + empty.path().string()}});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("the ffmpeg program, which is not installed"), std::string::npos)
        << run.err;
    // The failure leaves no partial movie or temporary file behind.
    EXPECT_TRUE(dir.files().empty());
}

TEST(Plates, StandardInputIsAnInput) {
    ScratchDir dir, logs;
    const OwnedImage picture = testPicture(PixelDepth::Depth8, 20, 16);
    writeImage(dir / "in.png", picture);
    // "-" as input reads standard input, which the run fills from in.png.
    const ProgramRun run = runProgram({"render", "--input", "-", "--number", "0", "--background",
                                       "original", "--out", dir / "out.tif"},
                                      logs, RunSettings{dir / "in.png", {}});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(sameImage(readImage(dir / "out.tif"), picture));
}

// Found by the fuzzer: a damaged OpenEXR file has the decoder read before the start of the
// bytes that standard input gave (a report under the address sanitizer, which the tests run
// under in CI); it is refused with one message.
TEST(Plates, ADamagedFileOnStandardInputIsRefused) {
    ScratchDir dir, logs;
    // The length is given because the bytes include NULs, which would end a plain string literal
    // early.
    const std::string exr(
        "\x76\x2f\x31\x01\x02\x00\x00\x00\x63\x68\x61\x6e\x6e\x65\x6c\x73\x00\x63\x68\x6c\x69\x73"
        "\x74\x00"
        "\x13\x00\x00\x00\x5a\x00\x01\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00"
        "\x00\x63"
        "\x6f\x6d\x70\x72\x65\x73\x73\x69\x6f\x6e\x00\x63\x6f\x6d\x70\x72\x65\x73\x73\x69\x6f\x6e"
        "\x00\x01"
        "\x00\x00\x00\x02\x64\x61\x74\x61\x57\x69\x6e\x64\x6f\x77\x00\x62\x6f\x78\x32\x69\x00\x10"
        "\x00\x00"
        "\x00\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
        "\xff\xff"
        "\xff\xff\xff\xff\xff\xff\xff\x05\x00\x00\x00\x00\x00\x00\x00\xff\xff\xff\xff\xff\xff\xff"
        "\xff\xff"
        "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x00\x00\x00\x00\x00\x00\x00\x00\x00"
        "\x00\x00"
        "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
        "\x00\x00"
        "\x00\x80\x3f\x00\x1d\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x04\x00\x60\x00\x00\x00"
        "\x00\x55"
        "\x30",
        217);
    writeText(dir / "in.exr", exr);
    const ProgramRun run = runProgram({"render", "--input", "-", "--out", dir / "out.png"}, logs,
                                      RunSettings{dir / "in.exr", {}});
    EXPECT_EQ(run.status, 1) << run.err;
    // The message must start with this prefix, naming standard input as the file.
    EXPECT_EQ(run.err.rfind("stamptrails: cannot read 'standard input': ", 0), 0u) << run.err;
    EXPECT_FALSE(fs::exists(dir / "out.png"));
}

TEST(Colour, ConvertsOnlyWhenAskedAndNamesTheKnownSpaces) {
    ScratchDir dir, logs;
    // A flat linear grey of 0.5 in float.
    OwnedImage grey(PixelDepth::DepthFloat, 8, 8);
    // Alpha comes first in these pixels: opaque, with 0.5 in each colour.
    grey.fill(PixelFloat{1.0f, 0.5f, 0.5f, 0.5f});
    writeImage(dir / "grey.exr", grey);
    // The extra options go after --out; their order on the command line does not matter to the
    // parse.
    auto render = [&](std::vector<std::string> extra, const std::string& out) {
        std::vector<std::string> args{"render",       "--input",  dir / "grey.exr", "--number", "0",
                                      "--background", "original", "--out",          dir / out};
        args.insert(args.end(), extra.begin(), extra.end());
        return runProgram(args, logs);
    };
    ProgramRun run = render({}, "plain.png");
    ASSERT_EQ(run.status, 0) << run.err;
    // Without a colour space the render succeeds but prints a hint naming the option.
    EXPECT_NE(run.err.find("add --out-colorspace sRGB"), std::string::npos) << run.err;
    run = render({"--out-colorspace", "sRGB"}, "srgb.png");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // 0.5 linear is 0.735 in sRGB: 188 of 255.
    EXPECT_EQ(readImage(dir / "plain.png").at<Pixel16>(3, 3).red, 16384);
    const Pixel16 s = readImage(dir / "srgb.png").at<Pixel16>(3, 3);
    EXPECT_NEAR(s.red / 32768.0, 0.7354, 0.002);
    EXPECT_EQ(s.alpha, 32768);

    // An sRGB file converted to linear as it is read: 188 of 255 is about 0.5 again.
    OwnedImage srgb(PixelDepth::Depth8, 4, 4);
    // 188 of 255 is about 0.737 in sRGB, which converts back to about 0.503 linear.
    srgb.fill(Pixel8{255, 188, 188, 188});
    writeImage(dir / "srgb.png", srgb);
    run = runProgram({"render", "--input", dir / "srgb.png", "--in-colorspace", "sRGB", "--depth",
                      "32", "--number", "0", "--background", "original", "--out", dir / "lin.exr"},
                     logs);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NEAR(readImage(dir / "lin.exr").at<PixelFloat>(1, 1).red, 0.503, 0.003);

    run = render({"--out-colorspace", "Klingon"}, "k.png");
    // An unknown colour space is a usage error, status 2, where failures while running give 1;
    // nothing is written.
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("'Klingon'"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("sRGB"), std::string::npos) << "lists what it knows: " << run.err;
    EXPECT_FALSE(fs::exists(dir / "k.png"));
}

TEST(Plates, OutputOptionsTheFormatCannotTakeAreUsageErrors) {
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--out", "x.png", "--out-depth", "half"}, "--out-depth half: .png files hold 8, 16"},
        {{"--out", "x.jpg", "--out-depth", "16"}, ".jpg files hold 8"},
        {{"--out", "x.png", "--quality", "80"}, "--quality: .png files take no quality"},
        {{"--out", "x.dpx", "--compression", "zip"}, ".dpx files take no compression"},
        {{"--out", "x.png", "--fps", "24"}, "--fps sets a movie's rate"},
        {{"--out", "x.mp4", "--frames", "3", "--contact-sheet"}, "--out is a movie"},
        {{"--out", "x.png", "--frames", "3", "--contact-sheet", "2x1"}, "has 2 cells for 3"},
        {{"--input", "x.png"}, "--input needs --out FILE"},
    };
    for (const auto& [args, message] : cases) {
        ScratchDir dir, logs;
        writeImage(dir / "x.png", testPicture(PixelDepth::Depth8, 4, 4));
        std::vector<std::string> all{"render"};
        for (const std::string& a : args)
            all.push_back(a == "x.png" && all.back() == "--input" ? dir / a : a);
        const ProgramRun run = runProgram(all, logs);
        // Each combination is a usage error, status 2, with a message naming the conflict.
        EXPECT_EQ(run.status, 2) << message << ": " << run.err;
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    }
}

TEST(Plates, AFullDiskIsReportedWithItsCauseAndTheFinalName) {
    // A file system of 64 KiB, in a mount namespace of the program's own: needs root.
    if (geteuid() != 0 || std::system("command -v unshare >/dev/null") != 0)
        GTEST_SKIP() << "needs root and unshare to mount a small file system";
    ScratchDir dir, logs;
    fs::create_directory(dir / "small");
    // A private mount namespace keeps the 64 KiB tmpfs out of sight of the rest of the system;
    // exec puts the program in the shell's place, with its errors sent to the log. No compression
    // makes the frame larger than the mount can hold.
    const std::string script = "mount -t tmpfs -o size=64k tmpfs '" + (dir / "small") +
                               "' && exec " + MST_STAMPTRAILS +
                               " render --compression none --out '" + (dir / "small/frame.exr") +
                               "' 2>'" + (logs / "err.txt") + "'";
    const int status = std::system(("unshare -m sh -c \"" + script + "\"").c_str());
    const std::string err = readText(logs / "err.txt");
    EXPECT_NE(status, 0);
    EXPECT_NE(err.find("cannot write '" + (dir / "small/frame.exr") + "': No space left on device"),
              std::string::npos)
        << err;
    // The message must name the final file, never the temporary name, which contains ".st-".
    EXPECT_EQ(err.find(".st-"), std::string::npos) << "never the temporary name: " << err;
}

TEST(Plates, AnOutputThatIsADeviceIsNotReplaced) {
    ScratchDir dir, logs;
    // A link to a character device; the render must refuse it with status 1 rather than replace
    // it.
    fs::create_symlink("/dev/null", dir / "null.png");
    const ProgramRun run = runProgram({"render", "--out", dir / "null.png"}, logs);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("it is not a regular file"), std::string::npos) << run.err;
    // The device is still a character device afterwards, not a file written over it.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

}  // namespace
}  // namespace mst::test
