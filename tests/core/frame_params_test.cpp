/*
 * Checks buildFrameParams, which turns the panel's raw values, the downsample fraction and a
 * remainder function into the frame's record. Angles and percentages arrive as 16.16 fixed point.
 * Angles are folded into one turn through the remainder. Percentages become fractions, width and
 * edge thickness are scaled by num/den, and Number is held to the panel's top. Expected values are
 * compared exactly as doubles, so each case fixes the arithmetic's order as well as its result.
 */
#include "core/frame_params.h"
#include "core/param_table.h"

#include <gtest/gtest.h>

#include <cmath>

namespace mst {
namespace {

// Encodes degrees or percent as 16.16 fixed point, the form the raw values carry; 35 gives
// 2293760.
constexpr int32_t fixed(double v) {
    return static_cast<int32_t>(v * 65536.0);
}

// With a null remainder function the cases below get fmod's results, such as -0.0 for -360.
FrameParams build(const RawParamValues& raw, int32_t num = 1, uint32_t den = 1) {
    return buildFrameParams(raw, num, den, nullptr);
}

TEST(FrameParams, AnglesNormaliseIntoOneTurn) {
    struct Case {
        const char* name;
        double offsetDegrees;
        double expectedFraction;
    } cases[] = {
        {"-90 is three quarters", -90, 0.75},
        {"450 is a quarter", 450, 0.25},
        {"360 is zero", 360, 0.0},
        {"0 is zero", 0, 0.0},
    };
    for (const Case& c : cases) {
        RawParamValues raw;
        raw.offset = fixed(c.offsetDegrees);
        // A fraction of a turn: -90 wraps to 270 degrees, and 270 / 360 is 0.75.
        EXPECT_EQ(build(raw).offsetFraction, c.expectedFraction) << c.name;
    }
    RawParamValues raw;
    raw.offset = fixed(-360);
    const double minusTurn = build(raw).offsetFraction;
    // -0.0 compares equal to 0.0, so signbit is what shows the negative zero is kept rather than
    // lifted by a turn.
    EXPECT_EQ(minusTurn, 0.0);
    EXPECT_TRUE(std::signbit(minusTurn)) << "fmod(-360, 360) is -0.0, which is not below zero";

    raw.angle = fixed(720);
    EXPECT_EQ(build(raw).stampAngle, 0.0);
    raw.angle = fixed(-45);
    // stampAngle stays in degrees; only the offset becomes a fraction.
    EXPECT_EQ(build(raw).stampAngle, 315.0);
}

TEST(FrameParams, PercentagesDivideThenScale) {
    RawParamValues raw;
    raw.time = fixed(35);
    raw.length = fixed(100);
    raw.inner = 0;
    raw.colorOpacity = fixed(50);
    const FrameParams p = build(raw);
    // 0.35000000000000003 is 35 × 0.01 in doubles, one step above 35 / 100, so this pins scaling
    // by 0.01 after the fixed value is converted.
    EXPECT_EQ(p.timeFraction, 0.35000000000000003);
    EXPECT_NE(p.timeFraction, 0.35);
    EXPECT_EQ(p.lengthFraction, 1.0);
    EXPECT_EQ(p.innerFraction, 0.0);
    EXPECT_EQ(p.colorOpacity, 0.5);
}

TEST(FrameParams, ResolutionScalesWidthAndThickness) {
    struct Case {
        const char* name;
        int32_t num;
        uint32_t den;
        int32_t thickness;
        double width;
        int32_t expectedThickness;
        double expectedWidth;
    } cases[] = {
        {"1 at 1/4 truncates to 0, raised to 1", 1, 4, 1, 100, 1, 25.0},
        {"5 at 1/2 truncates 2.5", 1, 2, 5, 100, 2, 50.0},
        {"5 at full resolution", 1, 1, 5, 100, 5, 100.0},
        {"0 stays 0 at 1/2", 1, 2, 0, 100, 0, 50.0},
        {"0 stays 0 at full", 1, 1, 0, 7.5, 0, 7.5},
        {"negative is stored unchanged", 1, 2, -3, 2, -3, 1.0},
        {"no lower bound on width", 1, 8, 2, 2, 1, 0.25},
    };
    // Thickness is scaled and truncated, and a positive value that truncates to 0 is raised to 1.
    // Zero and negatives are kept as they are. Width is scaled with no floor, so 2 at 1/8 gives
    // 0.25.
    for (const Case& c : cases) {
        RawParamValues raw;
        raw.edgeThickness = c.thickness;
        // Width is set as a plain value here, not through fixed().
        raw.width = c.width;
        const FrameParams p = build(raw, c.num, c.den);
        EXPECT_EQ(p.edgeThickness, c.expectedThickness) << c.name;
        EXPECT_EQ(p.stampWidth, c.expectedWidth) << c.name;
    }
}

TEST(FrameParams, ZeroDenominatorIsFullResolution) {
    RawParamValues raw;
    raw.width = 100;
    raw.edgeThickness = 3;
    // A zero denominator would divide by zero; the record takes scale 1 instead.
    const FrameParams p = build(raw, 1, 0);
    EXPECT_EQ(p.downsampleScale, 1.0);
    EXPECT_EQ(p.stampWidth, 100.0);
    EXPECT_EQ(p.edgeThickness, 3);
}

TEST(FrameParams, PlainValuesPassUnchanged) {
    RawParamValues raw;
    raw.path = 77;
    raw.number = 12;
    raw.fixedAngle = 1;
    raw.shape = popupValue(ShapeKind::Layer);
    raw.sides = 7;
    raw.edgeMode = popupValue(EdgeMode::Color);
    raw.edgeLightness = paramSpec(EDGE_LIGHTNESS).dflt;
    raw.edgeColor = {255, 10, 20, 30};
    raw.blendMode = popupValue(BlendMode::Overlay);
    raw.background = popupValue(BackgroundMode::OnTransparent);
    // 3/4 gives downsampleScale 0.75, while the unscaled fields pass through; popupValue gives
    // each enum's stored popup value, and the record maps it back.
    const FrameParams p = build(raw, 3, 4);
    EXPECT_EQ(p.downsampleScale, 0.75);
    EXPECT_EQ(p.pathId, 77u);
    EXPECT_EQ(p.stampCount, 12);
    EXPECT_EQ(p.fixedAngle, 1);
    EXPECT_EQ(p.shape, ShapeKind::Layer);
    EXPECT_EQ(p.polygonSides, 7);
    EXPECT_EQ(p.edgeMode, EdgeMode::Color);
    EXPECT_EQ(p.edgeLightness, paramSpec(EDGE_LIGHTNESS).dflt);
    EXPECT_EQ(p.edgeColor, (Pixel8{255, 10, 20, 30}));
    EXPECT_EQ(p.blendMode, BlendMode::Overlay);
    EXPECT_EQ(p.background, BackgroundMode::OnTransparent);
}

TEST(FrameParams, NumberIsHeldToThePanelsLargest) {
    // Only the upper side is clamped, at 10000; 0, -4 and INT32_MIN come through unchanged.
    const std::pair<int32_t, int32_t> cases[] = {{10000, 10000},     {10001, 10000},
                                                 {INT32_MAX, 10000}, {0, 0},
                                                 {-4, -4},           {INT32_MIN, INT32_MIN}};
    for (const auto& [number, count] : cases) {
        RawParamValues raw;
        raw.number = number;
        EXPECT_EQ(build(raw, 1, 1).stampCount, count) << "Number " << number;
    }
}

TEST(FrameParams, UsesTheGivenRemainder) {
    // The plug-in passes the host's fmod; the record must come from it.
    RawParamValues raw;
    raw.angle = fixed(90);
    // This remainder always answers -10, so 90 degrees becomes -10 plus one turn, 350. The angle
    // therefore comes from the given function, not from a built-in fmod.
    const FrameParams p = buildFrameParams(raw, 1, 1, [](double, double) { return -10.0; });
    EXPECT_EQ(p.stampAngle, 350.0);
}

}  // namespace
}  // namespace mst
