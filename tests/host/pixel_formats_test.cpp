// The host's format codes of our pixel layouts, both ways.
#include "host_api/pixel_formats.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>

namespace mst::test {
namespace {

TEST(PixelFormats, EachDepthHasItsFourCharacterCodeAndBack) {
    // The test reads the code's bytes as they lie in memory, so the expected strings hold only on
    // a little-endian layout.
    static_assert(std::endian::native == std::endian::little);
    struct Case {
        PixelDepth depth;
        const char* bytes;
    };
    constexpr Case CASES[] = {
        {PixelDepth::Depth8, "argb"},
        {PixelDepth::Depth16, "ae16"},
        {PixelDepth::DepthFloat, "ae32"},
    };
    for (const auto& c : CASES) {
        const PF_PixelFormat code = pixelFormatOf(c.depth);
        char bytes[4];
        // Copies the four bytes of the code into a char array for comparison with the expected
        // string.
        std::memcpy(bytes, &code, sizeof bytes);
        EXPECT_EQ(std::string(bytes, 4), c.bytes);
        PixelDepth back = PixelDepth::Depth8;
        // Checks the round trip: each code must map back to the depth it came from.
        EXPECT_TRUE(pixelDepthOf(code, back)) << c.bytes;
        EXPECT_EQ(back, c.depth) << c.bytes;
    }
}

TEST(PixelFormats, OtherCodesAreNoDepth) {
    // Preset to a depth that neither rejected code could produce. An unchanged value therefore
    // shows the out parameter was left untouched.
    PixelDepth depth = PixelDepth::Depth16;
    EXPECT_FALSE(pixelDepthOf(PF_PixelFormat_INVALID, depth));
    EXPECT_FALSE(pixelDepthOf(0, depth));
    EXPECT_EQ(depth, PixelDepth::Depth16) << "a rejected code leaves the depth alone";
}

}  // namespace
}  // namespace mst::test
