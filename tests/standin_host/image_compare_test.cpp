// The image comparison the golden, engine and wine tests report through: a failure names the
// first differing pixel and both of its values.
#include "image_compare.h"

#include <gtest/gtest.h>

#include <string>

namespace mst::test {
namespace {

TEST(ImageCompare, NamesTheFirstDifferingPixelWithBothValues) {
    OwnedImage expected(PixelDepth::Depth16, 5, 3);
    expected.fill(Pixel16{32768, 100, 200, 300});
    OwnedImage actual = expected;
    actual.at<Pixel16>(3, 1).green = 250;
    actual.at<Pixel16>(1, 2).alpha = 0;
    const ::testing::AssertionResult result = sameImage(actual, expected);
    ASSERT_FALSE(result);
    const std::string message = result.message();
    EXPECT_NE(message.find("2 of 15 pixels differ"), std::string::npos) << message;
    EXPECT_NE(message.find("by at most 32768"), std::string::npos) << message;
    EXPECT_NE(message.find("(3, 1): {32768, 100, 250, 300} where {32768, 100, 200, 300}"),
              std::string::npos)
        << message;
}

TEST(ImageCompare, DepthOrSizeMismatchIsSaidSo) {
    const OwnedImage a(PixelDepth::Depth8, 4, 4), b(PixelDepth::DepthFloat, 4, 4);
    const ::testing::AssertionResult result = sameImage(a, b);
    ASSERT_FALSE(result);
    EXPECT_EQ(std::string(result.message()), "depth 8, 4 x 4 against depth float, 4 x 4");
    EXPECT_TRUE(sameImage(a, a));
}

TEST(ImageCompare, SameBytesAlsoHoldsTheRowPadding) {
    const OwnedImage a(PixelDepth::Depth8, 3, 2, 1);  // one pixel of padding a row
    OwnedImage b = a;
    static_cast<std::byte*>(b.data())[3 * 4] = std::byte{1};  // past row 0's last pixel
    EXPECT_TRUE(sameImage(b, a));
    EXPECT_FALSE(sameBytes(b, a));
}

}  // namespace
}  // namespace mst::test
