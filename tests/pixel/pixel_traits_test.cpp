// The per-depth scaling steps of the traits, by worked numbers: the colouring and the
// rasteriser rely on each depth's own truncation, so a step written with the other depth's
// divisor (255 for 32768, or a shift for a division) shows here as a wrong last bit.
#include "pixel/pixel_traits.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "pixel_printing.h"

namespace mst {
namespace {

template <class Channel>
struct ScaleCase {
    const char* name;
    Channel x, y, expected;
};

TEST(PixelTraits, ScaleChannelTruncatesByTheDepthsFullScale) {
    const ScaleCase<uint8_t> cases8[] = {
        {"full times full", 255, 255, 255},
        {"half coverage of full", 128, 255, 128},
        {"32512 / 255, truncated", 254, 128, 127},
        {"1 x 1", 1, 1, 0},
    };
    for (const auto& c : cases8)
        EXPECT_EQ(PixelTraits<Pixel8>::scaleChannel(c.x, c.y), c.expected) << c.name;
    const ScaleCase<uint16_t> cases16[] = {
        {"full times full", 32768, 32768, 32768},
        {"half of full", 16384, 32768, 16384},
        {"255 x 255 = 65025, shifted by 15", 255, 255, 1},
        {"beyond full scale: low 16 bits of 131068", 65535, 65535, 65532},
    };
    for (const auto& c : cases16)
        EXPECT_EQ(PixelTraits<Pixel16>::scaleChannel(c.x, c.y), c.expected) << c.name;
    EXPECT_EQ(PixelTraits<PixelFloat>::scaleChannel(0.5f, 0.25f), 0.125f);
}

TEST(PixelTraits, MixChannelsWeighsCentreAgainstEdge) {
    // (s p + (MAX - s) e) / MAX, truncated in the integer depths.
    EXPECT_EQ(PixelTraits<Pixel8>::mixChannels(255, 200, 10), 200);
    EXPECT_EQ(PixelTraits<Pixel8>::mixChannels(0, 200, 10), 10);
    EXPECT_EQ(PixelTraits<Pixel8>::mixChannels(128, 200, 10), 105) << "26870 / 255";
    EXPECT_EQ(PixelTraits<Pixel16>::mixChannels(32768, 20000, 100), 20000);
    EXPECT_EQ(PixelTraits<Pixel16>::mixChannels(0, 20000, 100), 100);
    EXPECT_EQ(PixelTraits<Pixel16>::mixChannels(16384, 20001, 0), 10000) << "10000.5 truncated";
    EXPECT_EQ(PixelTraits<PixelFloat>::mixChannels(0.25f, 1.0f, 0.0f), 0.25f);
}

TEST(PixelTraits, FromRealTruncatesInTheIntegerDepthsOnly) {
    EXPECT_EQ(PixelTraits<Pixel8>::fromReal(0.5), 127);
    EXPECT_EQ(PixelTraits<Pixel8>::fromReal(0.999), 254);
    EXPECT_EQ(PixelTraits<Pixel8>::fromReal(1.0), 255);
    EXPECT_EQ(PixelTraits<Pixel16>::fromReal(0.5), 16384);
    EXPECT_EQ(PixelTraits<Pixel16>::fromReal(1.0), 32768);
    EXPECT_EQ(PixelTraits<PixelFloat>::fromReal(0.1), 0.1f);
    EXPECT_EQ(PixelTraits<PixelFloat>::fromReal(1.5), 1.5f) << "float is not clamped";
}

TEST(PixelTraits, ToFloatPixelIsTheDepthsConversion) {
    EXPECT_EQ(PixelTraits<Pixel8>::toFloatPixel({255, 0, 51, 255}),
              convert8ToFloat({255, 0, 51, 255}));
    EXPECT_EQ(PixelTraits<Pixel16>::toFloatPixel({32768, 0, 16384, 32768}),
              (PixelFloat{1.0f, 0.0f, 0.5f, 1.0f}));
    EXPECT_EQ(PixelTraits<PixelFloat>::toFloatPixel({0.5f, -1.0f, 2.0f, 0.25f}),
              (PixelFloat{0.5f, -1.0f, 2.0f, 0.25f}));
}

}  // namespace
}  // namespace mst
