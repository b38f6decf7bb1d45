// The reference frame set itself: every frame draws, names are distinct, frame files hold
// exactly what was written.
#include "standin_host/reference_frames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <tuple>

#include "host/entry_point.h"

namespace mst::test {
namespace {

namespace fs = std::filesystem;

// A frame equal to its background would compare equal however wrong the stamps were.
TEST(ReferenceFrames, EveryFrameDrawsStampsOverItsBackground) {
    // Each frame is rendered through the real entry point and must differ from what it would look
    // like with no stamps.
    for (const ReferenceFrame& frame : referenceFrames()) {
        SCOPED_TRACE(frame.name);
        OwnedImage output;
        ASSERT_EQ(renderReferenceFrame(EntryPointFunc, frame, output), PF_Err_NONE);
        // OnOriginal frames draw over the reference source at the frame's depth; any other mode is
        // compared with a new image of the output's size and depth.
        const OwnedImage background =
            frame.values.background == BackgroundMode::OnOriginal
                ? referenceSource(frame.depth)
                : OwnedImage(frame.depth, output.width(), output.height());
        // Whole byte buffers are compared, row padding included.
        EXPECT_NE(output.bytes(), background.bytes());
    }
}

TEST(ReferenceFrames, CoverEveryShapeDepthBackgroundAndBlendMode) {
    std::set<std::string> names;
    std::set<std::tuple<ShapeKind, PixelDepth, BackgroundMode>> shapes;
    std::set<std::pair<PixelDepth, BlendMode>> blends;
    for (const ReferenceFrame& frame : referenceFrames()) {
        EXPECT_TRUE(names.insert(frame.name).second) << "repeated name " << frame.name;
        // The path value must equal the frame's mask enum read as an integer.
        EXPECT_EQ(frame.values.path, static_cast<uint32_t>(frame.mask)) << frame.name;
        shapes.insert({frame.values.shape, frame.depth, frame.values.background});
        // Blend modes are collected only for Layer shapes.
        if (frame.values.shape == ShapeKind::Layer)
            blends.insert({frame.depth, frame.values.blendMode});
    }
    // Sets drop repeats, so these sizes equal the products only when each combination of shape
    // kind, the three depths and background mode appears; the same holds for depth and blend mode
    // among Layer frames.
    EXPECT_EQ(shapes.size(), size_t{SHAPE_KIND_COUNT} * 3u * size_t{BACKGROUND_MODE_COUNT});
    EXPECT_EQ(blends.size(), 3u * size_t{BLEND_MODE_COUNT});
}

TEST(ReferenceFrames, FrameFilesHoldExactlyTheImage) {
    const fs::path dir = fs::temp_directory_path() / "mst_frame_file_test";
    fs::create_directories(dir);
    const std::string path = (dir / "frame.mstframe").string();
    for (PixelDepth depth : {PixelDepth::Depth8, PixelDepth::Depth16, PixelDepth::DepthFloat}) {
        // Padded rows: only the visible pixels go to the file.
        OwnedImage image(depth, 5, 3, 2);
        for (size_t i = 0; i < image.bytes().size(); ++i) {
            // Bytes get i * 7 + 1 modulo 256, padding included, so neighbouring bytes differ and
            // no byte is zero until byte 73.
            static_cast<unsigned char*>(image.data())[i] = static_cast<unsigned char>(i * 7 + 1);
        }
        std::string error;
        ASSERT_TRUE(writeFrameFile(path, image, error)) << error;
        const std::optional<OwnedImage> back = readFrameFile(path, error);
        ASSERT_TRUE(back.has_value()) << error;
        EXPECT_EQ(back->depth(), depth);
        ASSERT_EQ(back->width(), 5);
        ASSERT_EQ(back->height(), 3);
        for (int32_t y = 0; y < 3; ++y) {
            // Only the visible width of each row is compared, each image at its own row stride,
            // since the read-back padding need not match.
            const size_t rowBytes = 5 * static_cast<size_t>(pixelSize(depth));
            EXPECT_EQ(std::memcmp(back->bytes().data() + y * back->rowBytes(),
                                  image.bytes().data() + y * image.rowBytes(), rowBytes),
                      0);
        }
    }
    // A truncated file and one with bytes after the frame are both refused.
    std::string bytes;
    {
        // This reads back the last file written, the float-depth one, as the base for the damaged
        // copies.
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    struct Damage {
        const char* name;
        std::string content;
    };
    const Damage damages[] = {
        {"truncated", bytes.substr(0, bytes.size() - 1)},
        {"trailing byte", bytes + "x"},
        {"wrong magic", "XSTF" + bytes.substr(4)},
        {"header only", bytes.substr(0, 16)},
    };
    for (const Damage& d : damages) {
        {
            // The stream is scoped so it closes and flushes before readFrameFile opens the file.
            std::ofstream out(path, std::ios::binary);
            out << d.content;
        }
        std::string error;
        // Each damaged file must be refused with a non-empty error.
        EXPECT_FALSE(readFrameFile(path, error).has_value()) << d.name;
        EXPECT_FALSE(error.empty()) << d.name;
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace mst::test
