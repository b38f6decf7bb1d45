// Depth changes and the draft reduction: what goes out comes back, in the depth it had.
#include <gtest/gtest.h>

#include <cmath>

#include "renderer/image_ops.h"
#include "renderer_fixture.h"

namespace mst::test {
namespace {

// 16-bit frame values run from 0 to 32768, and full scale goes to 65535 in the file. The file has
// more values than the frame, so frame to file to frame must lose nothing.
TEST(Depth16Conversion, EveryFrameValueSurvivesTheFile) {
    for (uint32_t f = 0; f <= 32768; ++f) {
        const uint16_t v = frameToFile16(static_cast<uint16_t>(f));
        ASSERT_EQ(fileToFrame16(v), f) << "frame value " << f << " via file value " << v;
    }
    EXPECT_EQ(frameToFile16(32768), 65535);
    EXPECT_EQ(frameToFile16(0), 0);
}

TEST(Depth16Conversion, BothDirectionsRoundToNearest) {
    for (uint32_t v = 0; v <= 65535; ++v) {
        // The exact scale is v * 32768 / 65535. Staying within 0.5 of it in both directions means
        // the conversion rounds to nearest.
        const double exact = v * 32768.0 / 65535.0;
        ASSERT_LE(std::fabs(fileToFrame16(static_cast<uint16_t>(v)) - exact), 0.5) << v;
    }
    for (uint32_t f = 0; f <= 32768; ++f) {
        const double exact = f * 65535.0 / 32768.0;
        ASSERT_LE(std::fabs(frameToFile16(static_cast<uint16_t>(f)) - exact), 0.5) << f;
    }
    EXPECT_EQ(frameToFile16(40000), 65535) << "values above full scale are clamped";
}

TEST(DepthConversion, EightBitValuesComeBackFromEveryDepth) {
    OwnedImage image(PixelDepth::Depth8, 256, 1);
    for (int32_t x = 0; x < 256; ++x) {
        const auto v = static_cast<uint8_t>(x);
        image.at<Pixel8>(x, 0) = Pixel8{v, v, static_cast<uint8_t>(255 - v), v};
    }
    // 8-bit values converted up to 16-bit or float and back down must come back unchanged.
    for (PixelDepth via : {PixelDepth::Depth16, PixelDepth::DepthFloat}) {
        const OwnedImage up = convertDepth(image, via);
        EXPECT_TRUE(sameImage(convertDepth(up, PixelDepth::Depth8), image)) << int(via);
    }
    // The image conversion must use the same per-channel mapping as convert8To16.
    EXPECT_EQ(convertDepth(image, PixelDepth::Depth16).at<Pixel16>(128, 0).red,
              convert8To16(Pixel8{0, 128, 0, 0}).red);
}

struct FloatCase {
    const char* name;
    float value;
    uint8_t as8;
    uint16_t as16;
};

TEST(DepthConversion, FloatChannelsClampAndRoundToNearest) {
    // Traced: 0.5 is 127.5 steps in 8-bit and rounds up to 128; in 16-bit it is 16384. The last
    // case is about 0.49975 steps in 8-bit, giving 0, and about 64.22 in 16-bit, giving 64. NaN
    // clamps to 0.
    const FloatCase cases[] = {
        {"zero", 0.0f, 0, 0},
        {"half", 0.5f, 128, 16384},
        {"one", 1.0f, 255, 32768},
        {"above one", 1.7f, 255, 32768},
        {"negative", -0.2f, 0, 0},
        {"not a number", std::nanf(""), 0, 0},
        {"just below half a step", 0.5f / 255.0f - 1e-6f, 0, 64},
    };
    for (const FloatCase& c : cases) {
        OwnedImage image(PixelDepth::DepthFloat, 1, 1);
        image.at<PixelFloat>(0, 0) = PixelFloat{c.value, c.value, c.value, c.value};
        EXPECT_EQ(convertDepth(image, PixelDepth::Depth8).at<Pixel8>(0, 0).green, c.as8) << c.name;
        EXPECT_EQ(convertDepth(image, PixelDepth::Depth16).at<Pixel16>(0, 0).green, c.as16)
            << c.name;
    }
}

TEST(Downsample, AveragesBoxesAndKeepsEdgeBoxesInsideTheImage) {
    OwnedImage image(PixelDepth::Depth8, 3, 3);
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 3; ++x) {
            image.at<Pixel8>(x, y) = Pixel8{255, static_cast<uint8_t>(10 * (x + 3 * y)), 0, 7};
        }
    }
    // Three pixels halved round up to two boxes each way. The last row and column give boxes of 2
    // or 1 pixels, divided by their own count and not by 4.
    const OwnedImage half = downsampleImage(image, 2);
    ASSERT_EQ(half.width(), 2);
    ASSERT_EQ(half.height(), 2);
    EXPECT_EQ(half.at<Pixel8>(0, 0).red, 20);  // (0 + 10 + 30 + 40) / 4
    EXPECT_EQ(half.at<Pixel8>(1, 0).red, 35);  // (20 + 50) / 2
    EXPECT_EQ(half.at<Pixel8>(0, 1).red, 65);  // (60 + 70) / 2
    EXPECT_EQ(half.at<Pixel8>(1, 1).red, 80);
    // Blue is 7 everywhere, so every box average keeps it at 7.
    EXPECT_EQ(half.at<Pixel8>(1, 1).blue, 7);
}

TEST(Downsample, TransparentPixelsLendNoColour) {
    OwnedImage image(PixelDepth::DepthFloat, 2, 1);
    image.at<PixelFloat>(0, 0) = PixelFloat{0.0f, 1.0f, 0.0f, 0.0f};  // invisible red
    image.at<PixelFloat>(1, 0) = PixelFloat{1.0f, 0.0f, 0.0f, 1.0f};  // opaque blue
    // Alpha is a plain average. Colour is weighted by alpha, so a fully transparent pixel adds no
    // colour.
    const PixelFloat p = downsampleImage(image, 2).at<PixelFloat>(0, 0);
    EXPECT_FLOAT_EQ(p.alpha, 0.5f);
    EXPECT_FLOAT_EQ(p.red, 0.0f);
    EXPECT_FLOAT_EQ(p.blue, 1.0f);
}

}  // namespace
}  // namespace mst::test
