// Frame numbers in file names, written the ways compositing tools write them.
#include <gtest/gtest.h>

#include "renderer/frame_pattern.h"

namespace mst::test {
namespace {

// The cases cover every spelling of a frame number: a run of #, %0Nd, %d and a run of @. The
// padding is only a minimum width: 12345 overflows "##" and is written in full. A negative frame
// puts the sign before the padded digits.
TEST(FramePattern, FillsEachSpellingWithThePaddedNumber) {
    const std::tuple<const char*, int64_t, const char*> cases[] = {
        {"plate.####.exr", 7, "plate.0007.exr"},
        {"plate.####.exr", 1001, "plate.1001.exr"},
        {"plate.##.exr", 12345, "plate.12345.exr"},
        {"plate.%04d.exr", 42, "plate.0042.exr"},
        {"plate.%d.exr", 42, "plate.42.exr"},
        {"shots/a.1/plate.@@@.dpx", 5, "shots/a.1/plate.005.dpx"},
        {"plate.####.exr", -3, "plate.-0003.exr"},
    };
    for (const auto& [pattern, frame, name] : cases) {
        const std::optional<FramePattern> p = FramePattern::find(pattern);
        ASSERT_TRUE(p) << pattern;
        EXPECT_EQ(p->name(frame), name) << pattern;
        int64_t back = 0;
        // Each generated name must parse back to the frame that made it, so naming and matching
        // agree.
        EXPECT_TRUE(p->matches(name, &back)) << name;
        EXPECT_EQ(back, frame) << name;
    }
}

TEST(FramePattern, MatchesOnlyNamesItWouldMake) {
    const FramePattern p = *FramePattern::find("out/trail.####.png");
    EXPECT_FALSE(p.matches("out/trail.007.png")) << "too few digits";
    // Frame 7 would be written as 0007. Five digits are used only for numbers that need them, so
    // 00007 is a name the pattern never makes.
    EXPECT_FALSE(p.matches("out/trail.00007.png")) << "a padding it would not write";
    EXPECT_FALSE(p.matches("out/trail.12a4.png"));
    EXPECT_FALSE(p.matches("out/trail..png"));
    EXPECT_FALSE(p.matches("other/trail.0007.png"));
    EXPECT_TRUE(p.matches("out/trail.12345.png")) << "wider numbers are written in full";
}

TEST(FramePattern, NamesWithoutOneHaveNone) {
    EXPECT_FALSE(FramePattern::find("plate.exr"));
    // Only the last path component is searched, so a % or # in a folder does not count. %s is not
    // a frame spelling.
    EXPECT_FALSE(FramePattern::find("50%/plate.exr")) << "a folder's % is no pattern";
    EXPECT_FALSE(FramePattern::find("a#b/plate.exr")) << "only the file name is looked at";
    EXPECT_FALSE(FramePattern::find("plate.%s.exr"));
}

}  // namespace
}  // namespace mst::test
