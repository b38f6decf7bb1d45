/*
 * Tests how one stamp instance is placed and drawn. rotatePointFixed turns a fixed-point offset by
 * pre-shifted products. splatGeometry turns an instance and stamp into extents, rotation
 * coefficients and a truncated, saturating centre. splatInstance takes the instance's colour from
 * the clamped source pixel and walks the footprint rows inside the frame. It samples the stamp at
 * each rotated 16.16 position through the host and composites the sample onto the output.
 * SplatBench sets up the frame, and SampleLogHost records every sample position so the tests can
 * compare call order. The last tests check the drawing loop against a plain per-pixel loop, and
 * check the properties of over that its shortcuts rely on.
 */
#include "core/instance_splat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/path_walk.h"
#include "image_compare.h"
#include "pixel_printing.h"
#include "scene.h"
#include "standin_host/samplers.h"

namespace mst::test {
namespace {

// --- rotatePointFixed --------------------------------------------------------------------------

TEST(SplatRotatePointFixed, PreShiftedProducts) {
    // Each case passes {cos, −sin} and {sin, cos} in 16.16. The result is x·first + y·second, with
    // each coefficient shifted right by 4 and each coordinate by 12. At pi/4, 46341 >> 4 = 2896
    // and −46341 >> 4 = −2897, and 65536 >> 12 = 16, giving 2896 × 16 and −2897 × 16.
    const struct {
        const char* name;
        FixedPoint first, second, point, expected;
    } cases[] = {
        {"angle 0 keeps whole pixels",
         {65536, 0},
         {0, 65536},
         {3 * 65536, -2 * 65536},
         {3 * 65536, -2 * 65536}},
        {"angle pi/2 reads both inputs before writing: (X, Y) -> (Y, -X)",
         {0, -65536},
         {65536, 0},
         {65536, 2 * 65536},
         {2 * 65536, -65536}},
        {"angle pi/4: coefficients 2896 and -2897 after the pre-shift",
         {46341, -46341},
         {46341, 46341},
         {65536, 0},
         {2896 * 16, -2897 * 16}},
        {"-sinFixed is negated before its shift: (-17) >> 4 is -2",
         {65536, -17},
         {17, 65536},
         {65536, 0},
         {65536, -2 * 16}},
        {"coordinates shift arithmetically: -1 >> 12 is -1",
         {65536, 0},
         {0, 65536},
         {-1, -4097},
         {-4096, -8192}},
    };
    for (const auto& c : cases) {
        // The point is turned in place. In the pi/2 case, the new x needs the old y after x has
        // been overwritten.
        FixedPoint p = c.point;
        rotatePointFixed(c.first, c.second, p);
        EXPECT_EQ(p.x, c.expected.x)
            << c.name << ": point (" << c.point.x << ", " << c.point.y << ")";
        EXPECT_EQ(p.y, c.expected.y)
            << c.name << ": point (" << c.point.x << ", " << c.point.y << ")";
    }
}

// --- splatGeometry -----------------------------------------------------------------------------

// The angle a Fixed Angle of `degrees` gives.
double fixedAngle(double degrees) {
    // Goes through instanceAngle with standardMath, so each case uses the angle the core itself
    // produces for that setting.
    return instanceAngle(0.0, 0.0, degrees, 1, standardMath());
}

// At pi/4, cos and sin are round(0.7071 × 65536) = 46341, and both extents are 50 × 1.414 = 70.7,
// truncated to 70. At pi/2 the coefficients come out exactly 0 and 65536, so the extents swap
// cleanly. The centre truncates toward zero, saturates at the int32 limits, and turns NaN into 0.
TEST(SplatGeometry, ExtentsRotationAndCentre) {
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double INF = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        double x, y, angle;
        int32_t halfWidth, halfHeight;
        SplatGeometry expected;
    } cases[] = {
        {"angle 0: the stamp's own extents", 4.0, 5.0, 0.0, 3, 1, {3, 1, 65536, 0, 4, 5}},
        {"angle pi/2 swaps the extents", 4.0, 5.0, fixedAngle(90), 3, 1, {1, 3, 0, 65536, 4, 5}},
        {"angle pi/4, half sizes 50",
         4.0,
         5.0,
         fixedAngle(45),
         50,
         50,
         {70, 70, 46341, 46341, 4, 5}},
        {"angle pi", 4.0, 5.0, fixedAngle(180), 3, 1, {3, 1, -65536, 0, 4, 5}},
        {"centre truncates toward zero", -0.7, 10.2, 0.0, 3, 1, {3, 1, 65536, 0, 0, 10}},
        {"centre truncates toward zero, not down", -1.5, 0.7, 0.0, 3, 1, {3, 1, 65536, 0, -1, 0}},
        {"centre outside the frame is not clamped",
         25.5,
         -3.0,
         0.0,
         3,
         1,
         {3, 1, 65536, 0, 25, -3}},
        {"huge and infinite centres saturate",
         1e300,
         -INF,
         0.0,
         3,
         1,
         {3, 1, 65536, 0, INT32_MAX, INT32_MIN}},
        {"NaN centre gives 0", NaN, NaN, 0.0, 3, 1, {3, 1, 65536, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        StampInstance instance;
        instance.x = c.x;
        instance.y = c.y;
        instance.angle = c.angle;
        Stamp stamp;
        stamp.halfWidth = c.halfWidth;
        stamp.halfHeight = c.halfHeight;
        // Only position, angle and the stamp's half sizes are set here; the checks cover all six
        // geometry fields.
        const SplatGeometry g = splatGeometry(instance, stamp, standardMath());
        const std::string in = std::string(c.name) + ": (" + std::to_string(c.x) + ", " +
                               std::to_string(c.y) + ") angle " + std::to_string(c.angle);
        EXPECT_EQ(g.hx, c.expected.hx) << in;
        EXPECT_EQ(g.hy, c.expected.hy) << in;
        EXPECT_EQ(g.cosFixed, c.expected.cosFixed) << in;
        EXPECT_EQ(g.sinFixed, c.expected.sinFixed) << in;
        EXPECT_EQ(g.cx, c.expected.cx) << in;
        EXPECT_EQ(g.cy, c.expected.cy) << in;
    }
}

// --- splatInstance -----------------------------------------------------------------------------

using Depths = ::testing::Types<Pixel8, Pixel16, PixelFloat>;

// Records where the stamp is sampled, in call order.
class SampleLogHost : public TestHost {
  public:
    using TestHost::TestHost;
    // Pairs are (u, v) in 16.16 stamp coordinates, so whole stamp pixels appear as multiples of
    // 65536.
    std::vector<std::pair<int32_t, int32_t>> samples;

    // Each overload records the position and then defers to the base sampler, so results and
    // failures are the base's.
    int32_t subpixelSample(const PixelImage& s, int32_t u, int32_t v, Pixel8& out) override {
        samples.emplace_back(u, v);
        return TestHost::subpixelSample(s, u, v, out);
    }
    int32_t subpixelSample(const PixelImage& s, int32_t u, int32_t v, Pixel16& out) override {
        samples.emplace_back(u, v);
        return TestHost::subpixelSample(s, u, v, out);
    }
    int32_t subpixelSample(const PixelImage& s, int32_t u, int32_t v, PixelFloat& out) override {
        samples.emplace_back(u, v);
        return TestHost::subpixelSample(s, u, v, out);
    }
};

// A W x H frame with a gradient source, an output of transparent marker pixels and a stamp of
// distinct pixels. By default it paints like a layer stamp at Color Opacity 0, which composites
// each sample unchanged, so the output shows exactly which stamp pixel landed where.
template <class P>
struct SplatBench {
    // Stamp pixels are gradient pixels whose alpha is replaced by stampAlpha's. Half sizes
    // truncate, so a width of 7 gives 3. Frame colours are prepared once here, holding the colour
    // service in holdings and writing any failure to err.
    SplatBench(int32_t width, int32_t height, int32_t stampWidth, int32_t stampHeight,
               Pixel8 stampAlpha = {255, 0, 0, 0})
        : host(depthOf<P>(), width, height), stampImage(depthOf<P>(), stampWidth, stampHeight) {
        fillGradient<P>(host.input);
        host.output.fill(MARKER);
        for (int32_t y = 0; y < stampHeight; ++y)
            for (int32_t x = 0; x < stampWidth; ++x) {
                P p = gradientPixel<P>(x, y);
                p.alpha = convert8To<P>(stampAlpha).alpha;
                stampImage.at<P>(x, y) = p;
            }
        stamp = {stampImage.view(), stampWidth / 2, stampHeight / 2};
        params.blendMode = BlendMode::Normal;
        params.colorOpacity = 0.0;
        params.edgeMode = EdgeMode::Lightness;
        params.edgeLightness = 1.2;
        params.edgeThickness = 1;
        colors = prepareFrameColors<P>(params, host, holdings, err);
    }

    // The instance index is fixed at 1. stampAlphasInRange is set only for float stamps, and only
    // when every alpha lies in range.
    void splat(double x, double y, double angle) {
        StampInstance instance;
        instance.index = 1;
        instance.x = x;
        instance.y = y;
        instance.angle = angle;
        FrameSurfaces surfaces{depthOf<P>(), host.input.view(), host.output.view(),
                               outputHasNoTransparentPixel};
        // Integer depths always get false here.
        surfaces.stampAlphasInRange = std::is_same_v<P, PixelFloat> && alphasInRange(stamp.image);
        splatInstance(instance, stamp, surfaces, colors, params, layer, host, err);
    }

    // The stamp pixel at (x, y), transparent black outside it (the sampler's choice there).
    P stampOrClear(int32_t x, int32_t y) const {
        // Out-of-stamp positions return transparent black, which is what the sampler returns
        // outside the stamp.
        if (x < 0 || y < 0 || x >= stampImage.width() || y >= stampImage.height())
            return P{};
        return stampImage.at<P>(x, y);
    }

    // Alpha 0 with channels 1, 2 and 3, so any pixel the splat touches visibly differs from an
    // untouched one.
    static inline const P MARKER = convert8To<P>({0, 1, 2, 3});
    SampleLogHost host;
    FrameHoldings holdings{host};
    OwnedImage stampImage;
    Stamp stamp;
    FrameParams params{};
    // A layer stamp at Color Opacity 0 composites each sample plainly; tests set this to false to
    // draw a shape stamp.
    bool layer = true;
    // Passed to splatInstance through FrameSurfaces. Only the random test sets it, from the
    // output's actual contents.
    bool outputHasNoTransparentPixel = false;
    ColorState<P> colors;
    int32_t err = 0;
};

template <class P>
class SplatInstance : public ::testing::Test {};
TYPED_TEST_SUITE(SplatInstance, Depths);

// Each map sends an output offset from the centre to the stamp pixel it must show, for one right
// angle. For example, at pi/2 the offset (dx, dy) reads stamp pixel (hw + dy, hh − dx).
TYPED_TEST(SplatInstance, RightAnglesMapOutputPixelsOntoWholeStampPixels) {
    using P = TypeParam;
    using Map = std::pair<int32_t, int32_t> (*)(int32_t dx, int32_t dy, int32_t hw, int32_t hh);
    const struct {
        const char* name;
        double degrees;
        Map map;  // output offset -> stamp pixel
    } cases[] = {
        {"angle 0", 0,
         [](int32_t dx, int32_t dy, int32_t hw, int32_t hh) {
             return std::pair{hw + dx, hh + dy};
         }},
        {"angle pi/2", 90,
         [](int32_t dx, int32_t dy, int32_t hw, int32_t hh) {
             return std::pair{hw + dy, hh - dx};
         }},
        {"angle pi: point mirror", 180,
         [](int32_t dx, int32_t dy, int32_t hw, int32_t hh) {
             return std::pair{hw - dx, hh - dy};
         }},
        {"angle 3 pi/2", 270,
         [](int32_t dx, int32_t dy, int32_t hw, int32_t hh) {
             return std::pair{hw - dy, hh + dx};
         }},
    };
    // The splat centre 10.6, 7.3 truncates to (CX, CY) = (10, 7), and the whole footprint lies
    // inside the 21 × 15 frame.
    constexpr int32_t W = 21, H = 15, CX = 10, CY = 7;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SplatBench<P> bench(W, H, 7, 3);
        const int32_t hw = bench.stamp.halfWidth, hh = bench.stamp.halfHeight;
        const bool turned = c.degrees == 90 || c.degrees == 270;
        // At quarter and three-quarter turns the footprint's extents swap: the 7 × 3 stamp (hw 3,
        // hh 1) covers 3 × 7 output pixels.
        const int32_t hx = turned ? hh : hw, hy = turned ? hw : hh;
        bench.splat(CX + 0.6, CY + 0.3, fixedAngle(c.degrees));
        ASSERT_EQ(bench.err, 0);

        // Samples are expected row by row from the top, left to right, each at a whole stamp
        // pixel.
        std::vector<std::pair<int32_t, int32_t>> expectedSamples;
        for (int32_t dy = -hy; dy <= hy; ++dy)
            for (int32_t dx = -hx; dx <= hx; ++dx) {
                const auto [sx, sy] = c.map(dx, dy, hw, hh);
                expectedSamples.emplace_back(sx * 65536, sy * 65536);
            }
        EXPECT_EQ(bench.host.samples, expectedSamples);

        // Pixels inside the footprint show their stamp pixel unchanged; all others keep MARKER.
        for (int32_t oy = 0; oy < H; ++oy)
            for (int32_t ox = 0; ox < W; ++ox) {
                const int32_t dx = ox - CX, dy = oy - CY;
                P expected = SplatBench<P>::MARKER;
                if (std::abs(dx) <= hx && std::abs(dy) <= hy) {
                    const auto [sx, sy] = c.map(dx, dy, hw, hh);
                    expected = bench.stampOrClear(sx, sy);
                }
                ASSERT_EQ(bench.host.output.template at<P>(ox, oy), expected)
                    << "output (" << ox << ", " << oy << ")";
            }
    }
}

TYPED_TEST(SplatInstance, LaterInstancesCompositeOverEarlierOnes) {
    using P = TypeParam;
    constexpr int32_t W = 16, H = 12;
    // Stamp alpha 128 makes over visible, and the two 5 × 5 footprints overlap. The expected image
    // applies over in the same order the splats run.
    SplatBench<P> bench(W, H, 5, 5, {128, 0, 0, 0});
    OwnedImage expected = bench.host.output;
    const struct { int32_t cx, cy; } centres[] = {{6, 5}, {8, 6}};
    for (const auto& centre : centres) {
        for (int32_t dy = -2; dy <= 2; ++dy)
            for (int32_t dx = -2; dx <= 2; ++dx) {
                P& out = expected.at<P>(centre.cx + dx, centre.cy + dy);
                out = compositeOver(out, bench.stampOrClear(2 + dx, 2 + dy));
            }
        bench.splat(centre.cx, centre.cy, 0.0);
    }
    ASSERT_EQ(bench.err, 0);
    // The second centre lies under the first stamp: its colour still comes from the source.
    EXPECT_EQ(bench.colors.centerColor, bench.host.input.template at<P>(8, 6));
    EXPECT_TRUE(sameBytes(bench.host.output, expected));
}

TEST(SplatInstance, EighthTurnSamplesThroughThePreShiftedCoefficients) {
    // A 101 × 101 stamp has half size 50. At pi/4 its footprint is 141 × 141 (hx = hy = 70), which
    // exactly fits the frame at centre 70.
    SplatBench<Pixel8> bench(141, 141, 101, 101);
    bench.splat(70, 70, fixedAngle(45));
    ASSERT_EQ(bench.err, 0);
    // Footprint 141 x 141 (hx = hy = 70), every pixel inside the frame.
    ASSERT_EQ(bench.host.samples.size(), 141u * 141u);
    auto sampleAt = [&](int32_t dx, int32_t dy) {
        // Samples are logged row-major over the footprint, so offset (dx, dy) sits at (dy + 70) ×
        // 141 + dx + 70.
        return bench.host.samples[static_cast<size_t>((dy + 70) * 141 + dx + 70)];
    };
    const int32_t centre = 50 * 65536;
    EXPECT_EQ(sampleAt(1, 0), std::pair(centre + 2896 * 16, centre - 2897 * 16));
    EXPECT_EQ(sampleAt(0, 1), std::pair(centre + 2896 * 16, centre + 2896 * 16));
    // The corner's v is not the centre: -2897 and 2896 differ by one unit, times 70 x 16.
    EXPECT_EQ(sampleAt(-70, -70), std::pair(centre - 2896 * 16 * 140, centre + 70 * 16));
}

TEST(SplatInstance, FootprintPartlyOutsideDrawsOnlyInsideAndTakesTheNearestEdgeColour) {
    constexpr int32_t W = 20, H = 12;
    // A 15 × 15 stamp (half size 7) centred at (25, −3) covers columns 18 to 32 and rows −10 to 4.
    // Only columns 18 and 19 and rows 0 to 4 lie inside the frame, giving 10 samples.
    SplatBench<Pixel8> bench(W, H, 15, 15);
    bench.splat(W + 5.5, -3.0, 0.0);
    ASSERT_EQ(bench.err, 0);
    // The centre colour comes from the source pixel clamped into the frame, here (19, 0).
    EXPECT_EQ(bench.colors.centerColor, bench.host.input.at<Pixel8>(W - 1, 0));
    // Centre (25, -3), half size 7: columns 18, 19 and rows 0 to 4 are inside.
    EXPECT_EQ(bench.host.samples.size(), 10u);
    for (int32_t oy = 0; oy < H; ++oy)
        for (int32_t ox = 0; ox < W; ++ox) {
            const bool inside = ox >= W - 2 && oy <= 4;
            const Pixel8 expected = inside ? bench.stampOrClear(7 + ox - (W + 5), 7 + oy + 3)
                                           : SplatBench<Pixel8>::MARKER;
            ASSERT_EQ(bench.host.output.at<Pixel8>(ox, oy), expected)
                << "output (" << ox << ", " << oy << ")";
        }
}

TEST(SplatInstance, FootprintOutsideOrUnplaceableDrawsNothingButStillTakesItsColour) {
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double INF = std::numeric_limits<double>::infinity();
    constexpr int32_t W = 20, H = 12;
    const struct {
        const char* name;
        double x, y;
    } cases[] = {
        {"wholly right of the frame", W + 100.0, 5.0},
        {"wholly above the frame", 5.0, -9.0},
        {"NaN x", NaN, 5.0},
        {"NaN y", 5.0, NaN},
        {"huge x", 1e300, 5.0},
        {"minus infinity x", -INF, 5.0},
        {"infinity y", 5.0, INF},
        {"beyond int32 both ways", -3e9, 3e9},
    };
    for (const auto& c : cases) {
        // A shape stamp in the Lightness edge mode: its colour step calls the colour service.
        SplatBench<Pixel8> bench(W, H, 15, 15);
        // A shape stamp in the Lightness edge mode, so the colour step calls the colour service
        // exactly once even when nothing is drawn.
        bench.layer = false;
        const OwnedImage before = bench.host.output;
        bench.splat(c.x, c.y, 0.0);
        EXPECT_EQ(bench.err, 0) << c.name;
        // No sampler call and an unchanged output show that nothing in the footprint was drawn.
        EXPECT_EQ(bench.host.callCount(Op::SubpixelSample), 0) << c.name;
        EXPECT_EQ(bench.host.callCount(Op::RgbToHls), 1) << c.name;
        EXPECT_TRUE(sameBytes(bench.host.output, before)) << c.name;
    }
}

TEST(SplatInstance, WhollyOutsideTakesTheClampedSourcePixel) {
    SplatBench<Pixel8> bench(20, 12, 15, 15);
    // x 120 clamps to column 19, and y 5.9 truncates to row 5.
    bench.splat(120.0, 5.9, 0.0);
    EXPECT_EQ(bench.colors.centerColor, bench.host.input.at<Pixel8>(19, 5));
}

// The drawing loop takes shortcuts: row positions by a constant step, runs of equal samples
// painted by their case of over. The plain loop rotates every point, samples it with the
// plain sampler and composites pixel by pixel; the two must agree bit for bit, for every rule
// and depth, over random turns, centres (some partly outside the frame), stamps made of flat
// patches and noise, and outputs with transparent holes.
TYPED_TEST(SplatInstance, MatchesThePlainPixelLoop) {
    using P = TypeParam;
    using C = decltype(P::alpha);
    constexpr int32_t W = 48, H = 40;
    // The fixed seed makes every trial repeatable.
    std::mt19937 random(7);
    auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    auto channel = [&] {
        // Full, empty or any value: flat regions and the over's three cases all occur.
        const int pick = below(4);
        // A quarter of channels are 0, a quarter full scale, and the rest any 8-bit value
        // converted to the depth.
        return pick == 0   ? C{}
               : pick == 1 ? static_cast<C>(PixelTraits<P>::MAX)
                           : convert8To<P>({static_cast<uint8_t>(below(256)), 0, 0, 0}).alpha;
    };
    auto pixel = [&] { return P{channel(), channel(), channel(), channel()}; };
    const struct {
        const char* name;
        bool layer;
        double colorOpacity;
        int32_t edgeThickness;
    } rules[] = {{"layer untinted", true, 0.0, 1},
                 {"layer tinted", true, 0.6, 1},
                 {"shape fill", false, 0.0, 0},
                 {"shape edge mix", false, 0.0, 2}};
    for (const auto& rule : rules) {
        for (int trial = 0; trial < 12; ++trial) {
            SCOPED_TRACE(std::string(rule.name) + ", trial " + std::to_string(trial));
            // Stamp sizes run from 3 to 16 in each direction.
            const int32_t sw = 3 + below(14), sh = 3 + below(14);
            SplatBench<P> bench(W, H, sw, sh);
            // Patches of one pixel with noise between them.
            const P patch[3] = {pixel(), pixel(), P{}};
            for (int32_t y = 0; y < sh; ++y)
                for (int32_t x = 0; x < sw; ++x)
                    bench.stampImage.template at<P>(x, y) =
                        below(5) == 0 ? pixel() : patch[(x / 4 + y / 3) % 3];
            // Odd trials: an output without a transparent pixel, which transparent samples
            // then leave unread (integer depths).
            const bool visible = trial % 2 == 1;
            for (int32_t y = 0; y < H; ++y)
                for (int32_t x = 0; x < W; ++x) {
                    P& out = bench.host.output.template at<P>(x, y);
                    if (visible) {
                        // Every alpha is raised to at least 1, so no pixel is transparent.
                        out.alpha = std::max(out.alpha, static_cast<C>(1));
                        if (below(3) == 0)
                            out.alpha = std::max(pixel().alpha, static_cast<C>(1));
                    } else if (below(3) == 0) {
                        out = below(2) ? P{} : pixel();
                    }
                }
            bench.outputHasNoTransparentPixel =
                noTransparentPixel<P>(bench.host.output.view(), W, H);
            // Confirms that the flag handed to the drawing matches what each trial built.
            ASSERT_EQ(bench.outputHasNoTransparentPixel, visible);
            bench.layer = rule.layer;
            bench.params.colorOpacity = rule.colorOpacity;
            bench.params.edgeThickness = rule.edgeThickness;
            // Blend modes are drawn from 1 to BLEND_MODE_COUNT. Colours are prepared again because
            // the parameters changed.
            bench.params.blendMode = static_cast<BlendMode>(1 + below(BLEND_MODE_COUNT));
            bench.colors =
                prepareFrameColors<P>(bench.params, bench.host, bench.holdings, bench.err);

            StampInstance instance;
            // Centres range from 6 pixels outside the frame on each side, with hundredths. Angles
            // lie within ±6.3 radians.
            instance.x = -6.0 + below(W + 12) + below(100) / 100.0;
            instance.y = -6.0 + below(H + 12) + below(100) / 100.0;
            instance.angle = (below(20001) - 10000) * 0.00063;
            OwnedImage expected = bench.host.output;
            ColorState<P> plainColors = bench.colors;
            int32_t plainErr = 0;
            // Geometry and colour are worked out separately for the plain loop, with the colour
            // taken from the clamped source pixel as splatInstance does.
            const SplatGeometry g = splatGeometry(instance, bench.stamp, standardMath());
            prepareInstanceColor(plainColors,
                                 bench.host.input.template at<P>(std::clamp(g.cx, 0, W - 1),
                                                                 std::clamp(g.cy, 0, H - 1)),
                                 bench.layer, bench.params, bench.host, plainErr);
            std::vector<std::pair<int32_t, int32_t>> positions;
            for (int32_t dy = -g.hy; dy <= g.hy; ++dy) {
                for (int32_t dx = -g.hx; dx <= g.hx; ++dx) {
                    const int32_t ox = g.cx + dx, oy = g.cy + dy;
                    if (ox < 0 || ox >= W || oy < 0 || oy >= H)
                        continue;
                    // Offsets are rotated by the same coefficients and shifted by the half sizes
                    // into stamp coordinates. Only in-frame pixels are sampled and recorded.
                    FixedPoint point{dx * 65536, dy * 65536};
                    rotatePointFixed({g.cosFixed, -g.sinFixed}, {g.sinFixed, g.cosFixed}, point);
                    const int32_t u = point.x + bench.stamp.halfWidth * 65536;
                    const int32_t v = point.y + bench.stamp.halfHeight * 65536;
                    positions.emplace_back(u, v);
                    P& out = expected.at<P>(ox, oy);
                    out = compositeStampPixel(
                        plainColors, bench.params, bench.layer,
                        sampleBilinearReference<P>(bench.stampImage.view(), u, v), out);
                }
            }
            // Keeps only this splat's samples in the log for comparison.
            bench.host.samples.clear();
            bench.splat(instance.x, instance.y, instance.angle);
            ASSERT_EQ(bench.err, 0);
            EXPECT_EQ(bench.host.samples, positions);
            ASSERT_EQ(bench.host.output.bytes(), expected.bytes());
        }
    }
}

// Drawing skips transparent samples over an output without transparent pixels, on the grounds
// that over never turns a visible pixel transparent. Every top alpha against the extreme
// bottoms, 16-bit alphas above full scale included (there the share of the bottom is
// negative, and smallest with the largest bottom).
TEST(SplatInstance, OverNeverMakesAVisiblePixelTransparent) {
    // Every 8-bit pair of nonzero top and bottom alphas.
    for (int top = 1; top <= 255; ++top)
        for (int bottom = 1; bottom <= 255; ++bottom) {
            const Pixel8 d{static_cast<uint8_t>(bottom), 10, 20, 30};
            const Pixel8 x{static_cast<uint8_t>(top), 40, 50, 60};
            ASSERT_NE(compositeOver(d, x).alpha, 0) << top << " over " << bottom;
        }
    // Every 16-bit top alpha from 1 to 65535, including those above full scale 32768, against
    // bottoms at the ends and around full scale.
    for (int32_t top = 1; top <= 65535; ++top)
        for (int32_t bottom : {1, 2, 255, 32767, 32768, 32769, 65534, 65535}) {
            const Pixel16 d{static_cast<uint16_t>(bottom), 1000, 2000, 3000};
            const Pixel16 x{static_cast<uint16_t>(top), 4000, 5000, 6000};
            ASSERT_NE(compositeOver(d, x).alpha, 0) << top << " over " << bottom;
        }
}

// The same in float for tops whose alpha lies in 0..1 over bottoms whose alpha lies in (0, 1]:
// the result's alpha stays in (0, 1] after every rounding. Random alphas, and those next to the
// ends: the smallest denormal, one unit in the last place below 1, and the halves.
TEST(SplatInstance, FloatOverKeepsAVisiblePixelVisible) {
    std::mt19937 random(17);
    const float special[] = {std::numeric_limits<float>::denorm_min(),
                             std::numeric_limits<float>::min(),
                             std::nextafter(1.0f, 0.0f),
                             std::nextafter(0.5f, 0.0f),
                             0.5f,
                             1e-30f,
                             1.0f};
    // Picks 0 to 6 return a special alpha. Pick 7 returns 0 when allowed. All others give a random
    // value in (0, 1] in millionths.
    auto alpha = [&](bool zeroAllowed) {
        const uint32_t pick = random() % 12;
        if (pick < 7)
            return special[pick];
        if (zeroAllowed && pick == 7)
            return 0.0f;
        return static_cast<float>(random() % 1000000 + 1) / 1000000.0f;
    };
    for (int i = 0; i < 200000; ++i) {
        const PixelFloat d{alpha(false), 0.25f, 0.5f, 0.75f};
        const PixelFloat x{alpha(true), 0.1f, 0.2f, 0.3f};
        const float a = compositeOver(d, x).alpha;
        ASSERT_TRUE(a > 0.0f && a <= 1.0f) << x.alpha << " over " << d.alpha << " gives " << a;
    }
}

TEST(SplatInstance, SamplerFailureEndsTheInstanceWithItsCode) {
    SplatBench<Pixel8> bench(20, 12, 5, 5);
    // The count of 3 shows drawing stops at the failing call, and the sampler's code 61 becomes
    // the instance's error.
    bench.host.failOn(Op::SubpixelSample, 61, 3);
    bench.splat(10, 6, 0.0);
    EXPECT_EQ(bench.err, 61);
    EXPECT_EQ(bench.host.callCount(Op::SubpixelSample), 3);
}

}  // namespace
}  // namespace mst::test
