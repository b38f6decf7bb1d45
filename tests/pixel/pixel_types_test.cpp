/*
 * Checks the pixel type helpers by worked numbers: channel conversions between depths,
 * real-to-channel and real-to-integer rounding, the depth enum with its pixel sizes and shifts,
 * and the padded image view. Most checks run a table of cases in a loop and put the case name and
 * input into the failure message. The image view test is typed over all three depths, so the same
 * stride arithmetic is checked for each pixel type.
 */
#include "pixel/pixel_types.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "pixel_printing.h"

namespace mst {
namespace {

// --- Channel conversions --------------------------------------------------------------------

struct Channel8To16Case {
    uint8_t in;
    uint16_t expected;
};
// Each expected value is the input times 32768 / 255, rounded to nearest. For example, 1 gives
// 128.50 and so 129, 128 gives 16448.25 and so 16448, and 255 lands exactly on 32768.
constexpr Channel8To16Case CHANNEL_8_TO_16[] = {
    {0, 0},       {1, 129},     {2, 257},     {127, 16320},
    {128, 16448}, {200, 25700}, {254, 32640}, {255, 32768},
};

TEST(Convert8To16, RoundsToNearestAndIsExactAtBothEnds) {
    for (const auto& c : CHANNEL_8_TO_16) {
        const Pixel16 out = convert8To16(Pixel8{c.in, c.in, c.in, c.in});
        EXPECT_EQ(out, (Pixel16{c.expected, c.expected, c.expected, c.expected}))
            << "input " << int{c.in};
    }
}

TEST(Convert8To16, ConvertsEachChannelOnItsOwn) {
    EXPECT_EQ(convert8To16(Pixel8{0, 1, 127, 255}), (Pixel16{0, 129, 16320, 32768}));
}

// Only the red channel varies here, across all 256 inputs; each output is compared with the one
// before it, starting from 0.
TEST(Convert8To16, NeverExceedsFullScaleAndNeverDecreases) {
    uint16_t previous = 0;
    for (int v = 0; v <= 255; ++v) {
        const uint16_t out = convert8To16(Pixel8{0, static_cast<uint8_t>(v), 0, 0}).red;
        EXPECT_LE(out, CHANNEL_MAX_16) << "input " << v;
        EXPECT_GE(out, previous) << "input " << v;
        previous = out;
    }
}

TEST(Convert8ToFloat, DividesInDoubleThenStoresFloat) {
    const PixelFloat out = convert8ToFloat(Pixel8{255, 0, 128, 1});
    EXPECT_EQ(out.alpha, 1.0f);
    EXPECT_EQ(out.red, 0.0f);
    // The float nearest 128/255.
    EXPECT_EQ(out.green, 0.50196081f);
    EXPECT_EQ(out.green, static_cast<float>(128.0 / 255.0));
    EXPECT_EQ(out.blue, static_cast<float>(1.0 / 255.0));
}

TEST(Convert16ToFloat, DividesByFullScale32768) {
    const PixelFloat out = convert16ToFloat(Pixel16{32768, 16384, 1, 0});
    // 0x1p-15f is 1 / 32768, the value of a single 16-bit step.
    EXPECT_EQ(out, (PixelFloat{1.0f, 0.5f, 0x1p-15f, 0.0f}));
}

struct RealToChannelCase {
    const char* name;
    double in;
    uint32_t expected;
};

// The expected values are the input times 255, truncated and then masked to 8 bits. For example,
// 0.999 gives 254.745, which truncates to 254.
TEST(FloatToChannel8, TruncatesAndKeepsTheLowEightBits) {
    constexpr RealToChannelCase CASES[] = {
        {"0.999 truncates to 254", 0.999, 254},
        {"1.0 is full scale", 1.0, 255},
        {"0 is 0", 0.0, 0},
        {"0.5 truncates 127.5", 0.5, 127},
        {"2.0 wraps: 510 & 0xFF", 2.0, 254},
    };
    for (const auto& c : CASES) {
        EXPECT_EQ(floatToChannel8(c.in), c.expected) << c.name << ", input " << c.in;
    }
}

// Here the scale is 32768 instead of 255: 0.99999 gives 32767.67, which truncates to 32767, and
// 2.0 gives 65536, which masks to 0.
TEST(FloatToChannel16, TruncatesAndKeepsTheLowSixteenBits) {
    constexpr RealToChannelCase CASES[] = {
        {"0.5 is half scale", 0.5, 16384},
        {"1.0 is full scale", 1.0, 32768},
        {"just below 1 truncates", 0.99999, 32767},
        {"2.0 wraps: 65536 & 0xFFFF", 2.0, 0},
    };
    for (const auto& c : CASES) {
        EXPECT_EQ(floatToChannel16(c.in), c.expected) << c.name << ", input " << c.in;
    }
}

// --- Real to integer ------------------------------------------------------------------------

struct RealToIntCase {
    const char* name;
    double in;
    int32_t expected;
};

// The edge cases truncate back into range: 2147483647.9 drops to INT32_MAX and -2147483648.9 rises
// to INT32_MIN, so neither needs saturation.
TEST(TruncToInt, RoundsTowardZero) {
    const RealToIntCase cases[] = {
        {"-0.7 toward zero", -0.7, 0},
        {"-1.5 toward zero, not floor", -1.5, -1},
        {"2.9 down", 2.9, 2},
        {"largest int32", 2147483647.9, INT32_MAX},
        {"smallest int32", -2147483648.9, INT32_MIN},
        // Out of range saturates and NaN gives 0 rather than undefined behaviour.
        {"above int32 saturates", 1e10, INT32_MAX},
        {"below int32 saturates", -1e10, INT32_MIN},
        {"NaN gives 0", std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(truncToInt(c.in), c.expected) << c.name << ", input " << c.in;
    }
}

// toFixed scales by 65536. As a worked case, 2^1.2 - 1 is about 1.2974, times 65536 is about
// 85026.2, which rounds to 85026; 1.5 / 65536 scales to 1.5 and rounds away from zero to 2.
TEST(ToFixed, RoundsHalfAwayFromZero) {
    const RealToIntCase cases[] = {
        {"0.5", 0.5, 32768},
        {"-0.5", -0.5, -32768},
        {"1.0", 1.0, 65536},
        {"2^1.2 - 1", std::pow(2.0, 1.2) - 1.0, 85026},
        {"half a step up rounds away", 1.5 / 65536.0, 2},
        {"half a step down rounds away", -1.5 / 65536.0, -2},
        {"just under half a step", 0.49 / 65536.0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toFixed(c.in), c.expected) << c.name << ", input " << c.in;
    }
}

// --- Depths -----------------------------------------------------------------------------------

TEST(PixelDepth, NumericValuesAndPixelSizes) {
    struct Case {
        PixelDepth depth;
        int numeric;
        int32_t pixelBytes;
    };
    constexpr Case CASES[] = {
        {PixelDepth::Depth8, 0, 4},
        {PixelDepth::Depth16, 1, 8},
        {PixelDepth::DepthFloat, 2, 16},
    };
    // The pixel sizes are four channels of 1, 2 and 4 bytes.
    for (const auto& c : CASES) {
        EXPECT_EQ(static_cast<int>(c.depth), c.numeric);
        EXPECT_EQ(pixelSize(c.depth), c.pixelBytes) << c.numeric;
    }
}

// The shift is log2 of the pixel size, so a row of 160 bytes gives 160 >> 2, >> 3 and >> 4 pixels.
TEST(PixelDepth, RowBytesShiftToPixelsPerRow) {
    EXPECT_EQ(160 >> pixelSizeShift(PixelDepth::Depth8), 40);
    EXPECT_EQ(160 >> pixelSizeShift(PixelDepth::Depth16), 20);
    EXPECT_EQ(160 >> pixelSizeShift(PixelDepth::DepthFloat), 10);
}

// --- Image view -----------------------------------------------------------------------------

template <class P>
class PixelImageTest : public testing::Test {};
using PixelTypes = testing::Types<Pixel8, Pixel16, PixelFloat>;
TYPED_TEST_SUITE(PixelImageTest, PixelTypes);

// Rows are padded: 3 pixels wide, 5 pixels apart. Pixel (x, y) is element y * 5 + x.
TYPED_TEST(PixelImageTest, RowsStartPixelsPerRowApartNotWidthApart) {
    using P = TypeParam;
    constexpr int32_t WIDTH = 3, HEIGHT = 2, PIXELS_PER_ROW = 5;
    // The buffer covers the padding as well; each element's alpha holds its own index, so an alpha
    // value names the element that was reached.
    P buffer[PIXELS_PER_ROW * HEIGHT];
    for (int i = 0; i < PIXELS_PER_ROW * HEIGHT; ++i) {
        buffer[i] = P{static_cast<decltype(P{}.alpha)>(i), 0, 0, 0};
    }
    const PixelImage image{depthOf<P>(), WIDTH, HEIGHT, PIXELS_PER_ROW, buffer};

    EXPECT_EQ(image.row<P>(1), buffer + PIXELS_PER_ROW);
    EXPECT_EQ(&image.at<P>(0, 1), &buffer[PIXELS_PER_ROW]);
    // (2, 1) is element 1 * 5 + 2 = 7; a width-based stride would have given element 5 instead.
    EXPECT_EQ(image.at<P>(2, 1).alpha, 7);
    EXPECT_EQ(image.at<P>(2, 0).alpha, 2);

    // at hands back a writable pixel even through a const image, and the write lands on element 1
    // * 5 + 1 = 6.
    image.at<P>(1, 1).red = 9;
    EXPECT_EQ(buffer[6].red, 9);
}

}  // namespace
}  // namespace mst
