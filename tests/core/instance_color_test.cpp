/*
 * Tests how a stamp's colour is worked out and composited, at 8-bit, 16-bit and float depths. The
 * compositeStampPixel tests build the colour state and frame parameters by hand, so each result
 * can be checked against worked numbers. prepareFrameColors runs once per frame: it acquires the
 * colour service into FrameHoldings, sets the light factor, the edge colour and the blend
 * operator, and writes into a running error code. prepareInstanceColor then runs once per instance
 * on that state. In Lightness edge mode it sends the centre colour through the host's RGB-to-HLS
 * and HLS-to-RGB conversions, which ColorServiceHost records and can override. Across these tests,
 * a nonzero error code on entry skips the work, and a failing host call becomes the new code.
 */
#include "core/instance_color.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "core/param_table.h"
#include "core/stamp_compositing.h"
#include "pixel_printing.h"
#include "test_host.h"

namespace mst::test {
namespace {

// Full-scale channel value of depth P as PixelTraits gives it. The 16-bit cases below show it as
// 32768.
template <class P>
constexpr auto MAX_OF = PixelTraits<P>::MAX;

// Builds a colour state directly, without prepareFrameColors, so the composite tests choose
// centre, edge and blend operator themselves. centerAlpha is copied from the centre's own alpha,
// as prepareInstanceColor also leaves it.
template <class P>
ColorState<P> stateOf(P center, P edge, BlendMode mode = BlendMode::Normal) {
    ColorState<P> s;
    s.centerColor = center;
    s.centerAlpha = center.alpha;
    s.currentEdgeColor = edge;
    s.blendOperator = blendOperatorFor<P>(mode);
    return s;
}

// Shape-stamp parameters: Normal blend at full opacity, with only the edge thickness varying.
// Every other field stays value-initialised.
FrameParams shapeParams(int32_t edgeThickness) {
    FrameParams p{};
    p.edgeThickness = edgeThickness;
    p.blendMode = BlendMode::Normal;
    p.colorOpacity = 1.0;
    return p;
}

// Layer-stamp parameters; edgeThickness stays 0 from value-initialisation.
FrameParams layerParams(double opacity, BlendMode mode = BlendMode::Normal) {
    FrameParams p{};
    p.blendMode = mode;
    p.colorOpacity = opacity;
    return p;
}

using Depths = ::testing::Types<Pixel8, Pixel16, PixelFloat>;

// --- compositeStampPixel: worked numbers ---------------------------------------------------

template <class P>
struct CompositeCase {
    const char* name;
    bool layer;
    int32_t edgeThickness;
    double opacity;
    // Pixels are written {alpha, red, green, blue}. The failure message labels center, sample,
    // edge and destination as P, S, E and D.
    P center, sample, edge, destination;
    P expected;
};

// Runs one case in Normal mode, choosing layer or shape parameters by the case's flag, and prints
// every input on a mismatch.
template <class P>
void expectComposite(const CompositeCase<P>& c) {
    const ColorState<P> state = stateOf(c.center, c.edge);
    FrameParams params = c.layer ? layerParams(c.opacity) : shapeParams(c.edgeThickness);
    EXPECT_EQ(compositeStampPixel(state, params, c.layer, c.sample, c.destination), c.expected)
        << c.name << "\n  P " << testing::PrintToString(c.center) << "  S "
        << testing::PrintToString(c.sample) << "  E " << testing::PrintToString(c.edge) << "  D "
        << testing::PrintToString(c.destination) << "  opacity " << c.opacity;
}

// Shape case 1: coverage 128 times centre alpha 255 gives X = {128, 200, 100, 50}, and X over
// opaque black scales 200 by 128/255 to 100. Edge ring: each sample channel of 128 weighs the
// centre against a black edge, giving 100, 50 and 25. Layer cases: opacity 0.5 makes a tint of
// alpha 127. Mixing that tint with the blue sample gives red 127 and blue 128. Over black, 127 ×
// 200 / 255 = 99.6 comes out 99. Only an opacity of exactly 0 lets a transparent sample through.
const CompositeCase<Pixel8> WORKED_8[] = {
    {"shape, no edge: coverage x A0 over opaque black",
     false,
     0,
     1.0,
     {255, 200, 100, 50},
     {128, 255, 255, 255},
     {255, 0, 0, 0},
     {255, 0, 0, 0},
     {255, 100, 50, 25}},
    {"shape, no edge: onto transparent gives X itself",
     false,
     0,
     1.0,
     {255, 200, 100, 50},
     {128, 255, 255, 255},
     {255, 0, 0, 0},
     {0, 0, 0, 0},
     {128, 200, 100, 50}},
    {"shape, edge ring: the mix replaces an opaque pixel",
     false,
     2,
     1.0,
     {255, 200, 100, 50},
     {255, 128, 128, 128},
     {255, 0, 0, 0},
     {255, 9, 9, 9},
     {255, 100, 50, 25}},
    {"shape, coverage 0 onto transparent takes P's colour with alpha 0",
     false,
     0,
     1.0,
     {255, 200, 100, 50},
     {0, 255, 255, 255},
     {255, 0, 0, 0},
     {0, 7, 8, 9},
     {0, 200, 100, 50}},
    {"shape with edge, coverage 0 onto transparent takes the mix with alpha 0",
     false,
     2,
     1.0,
     {255, 200, 100, 50},
     {0, 128, 128, 128},
     {255, 0, 0, 0},
     {0, 7, 8, 9},
     {0, 100, 50, 25}},
    {"shape, coverage 0 leaves a visible pixel unchanged",
     false,
     2,
     1.0,
     {255, 200, 100, 50},
     {0, 128, 128, 128},
     {255, 0, 0, 0},
     {1, 7, 8, 9},
     {1, 7, 8, 9}},
    {"shape, transparent centre (A0 0) is invisible",
     false,
     0,
     1.0,
     {0, 200, 100, 50},
     {255, 255, 255, 255},
     {255, 0, 0, 0},
     {255, 7, 8, 9},
     {255, 7, 8, 9}},
    {"layer, Normal, opacity 0.5: tint alpha 127 over opaque black",
     true,
     0,
     0.5,
     {255, 255, 0, 0},
     {200, 0, 0, 255},
     {},
     {255, 0, 0, 0},
     {255, 99, 0, 100}},
    {"layer, Normal, opacity 0.5: onto transparent gives X {200, 127, 0, 128}",
     true,
     0,
     0.5,
     {255, 255, 0, 0},
     {200, 0, 0, 255},
     {},
     {0, 0, 0, 0},
     {200, 127, 0, 128}},
    {"layer, opacity exactly 0: a transparent sample replaces a transparent pixel's colour",
     true,
     0,
     0.0,
     {255, 255, 0, 0},
     {0, 10, 20, 30},
     {},
     {0, 1, 2, 3},
     {0, 10, 20, 30}},
    {"layer, opacity 0.5: a transparent sample leaves the pixel unchanged",
     true,
     0,
     0.5,
     {255, 255, 0, 0},
     {0, 10, 20, 30},
     {},
     {0, 1, 2, 3},
     {0, 1, 2, 3}},
    {"layer, smallest opacity step above 0 is not 0: the transparent sample is skipped",
     true,
     0,
     (1.0 / 65536.0) * 0.01,
     {255, 255, 0, 0},
     {0, 10, 20, 30},
     {},
     {0, 1, 2, 3},
     {0, 1, 2, 3}},
};

// Each 8-bit worked case is checked with a message naming it.
TEST(ColorComposite8, WorkedNumbers) {
    for (const auto& c : WORKED_8)
        expectComposite(c);
}

// At 16 bits full scale is 32768 and products shift right by 15. For example, 16384 × 32768 >> 15
// = 16384, and 16384 × 20000 >> 15 = 10000.
const CompositeCase<Pixel16> WORKED_16[] = {
    {"mix: S.c 16384 weighs P.c 32768 against E.c 0 to 16384",
     false,
     1,
     1.0,
     {32768, 32768, 32768, 32768},
     {32768, 16384, 16384, 16384},
     {32768, 0, 0, 0},
     {0, 0, 0, 0},
     {32768, 16384, 16384, 16384}},
    {"mix truncates by the shift: (1 x 32767) >> 15 is 0",
     false,
     1,
     1.0,
     {32768, 32767, 32767, 32767},
     {32768, 1, 1, 1},
     {32768, 0, 0, 0},
     {0, 0, 0, 0},
     {32768, 0, 0, 0}},
    {"coverage x A0 shifts by 15: (16384 x 20000) >> 15",
     false,
     0,
     1.0,
     {20000, 1, 2, 3},
     {16384, 32768, 32768, 32768},
     {32768, 0, 0, 0},
     {0, 0, 0, 0},
     {10000, 1, 2, 3}},
};

TEST(ColorComposite16, WorkedNumbers) {
    for (const auto& c : WORKED_16)
        expectComposite(c);
}

// --- compositeStampPixel: rules shared by the three depths ---------------------------------

template <class P>
class ColorCompositeRules : public ::testing::Test {};
// Each rule below runs once per depth in Depths.
TYPED_TEST_SUITE(ColorCompositeRules, Depths);

// The sample's red and blue are full scale and its green is 0. Red and blue therefore take the
// centre's channel and green the edge's. Over a transparent destination, X itself comes out with
// full alpha.
TYPED_TEST(ColorCompositeRules, FullScaleChannelGivesTheCentreColourAndZeroTheEdgeColour) {
    using P = TypeParam;
    using C = typename PixelTraits<P>::Channel;
    const P center = convert8To<P>({255, 200, 100, 50});
    const P edge = convert8To<P>({255, 10, 20, 30});
    const P sample{static_cast<C>(MAX_OF<P>), static_cast<C>(MAX_OF<P>), 0,
                   static_cast<C>(MAX_OF<P>)};
    const P expected{static_cast<C>(MAX_OF<P>), center.red, edge.green, center.blue};
    EXPECT_EQ(compositeStampPixel(stateOf(center, edge), shapeParams(1), false, sample, P{}),
              expected);
}

// A coverage of 0 still goes through over. A fully transparent destination takes the centre's
// colour with alpha 0, while a destination with alpha 1 is left alone. Both hold with and without
// an edge ring (thicknesses 0 and 3).
TYPED_TEST(ColorCompositeRules, CoverageZeroStillGoesThroughOver) {
    using P = TypeParam;
    using C = typename PixelTraits<P>::Channel;
    const P center = convert8To<P>({255, 200, 100, 50});
    const P edge = convert8To<P>({255, 10, 20, 30});
    const C full = static_cast<C>(MAX_OF<P>);
    const P uncovered{0, full, full, full};
    const P transparent = convert8To<P>({0, 7, 8, 9});
    const P visible = convert8To<P>({1, 7, 8, 9});
    for (int32_t thickness : {0, 3}) {
        const FrameParams params = shapeParams(thickness);
        EXPECT_EQ(compositeStampPixel(stateOf(center, edge), params, false, uncovered, transparent),
                  (P{0, center.red, center.green, center.blue}))
            << "edge thickness " << thickness;
        EXPECT_EQ(compositeStampPixel(stateOf(center, edge), params, false, uncovered, visible),
                  visible)
            << "edge thickness " << thickness;
    }
}

// A centre with alpha 0 leaves a shape's destination unchanged. For layers, every blend mode from
// 1 to BLEND_MODE_COUNT must equal plain over of the sample, so no tint is applied.
TYPED_TEST(ColorCompositeRules, TransparentCentreHidesShapesAndLeavesLayersUntinted) {
    using P = TypeParam;
    const P center = convert8To<P>({0, 200, 100, 50});
    const P sample = convert8To<P>({200, 10, 20, 30});
    const P destination = convert8To<P>({255, 90, 80, 70});
    EXPECT_EQ(compositeStampPixel(stateOf(center, P{}), shapeParams(0), false, sample, destination),
              destination);
    // A top of alpha 0 returns the bottom in every mode: the layer pixel comes through as is.
    for (int32_t mode = 1; mode <= BLEND_MODE_COUNT; ++mode) {
        const auto blend = static_cast<BlendMode>(mode);
        EXPECT_EQ(compositeStampPixel(stateOf(center, P{}, blend), layerParams(0.5, blend), true,
                                      sample, destination),
                  compositeOver(destination, sample))
            << "blend mode " << mode;
    }
}

// In Multiply at opacity 0, a transparent sample replaces a transparent output, and a
// half-transparent sample goes over an opaque output plainly. At 0.25, the same transparent sample
// leaves the output as it was.
TYPED_TEST(ColorCompositeRules, LayerOpacityZeroPaintsTheSampleUnchanged) {
    using P = TypeParam;
    const P center = convert8To<P>({255, 255, 0, 0});
    const P clearSample = convert8To<P>({0, 10, 20, 30});
    const P clearOutput = convert8To<P>({0, 1, 2, 3});
    const P halfSample = convert8To<P>({128, 10, 20, 30});
    const P opaqueOutput = convert8To<P>({255, 90, 80, 70});
    const auto state = stateOf(center, P{}, BlendMode::Multiply);
    EXPECT_EQ(compositeStampPixel(state, layerParams(0.0, BlendMode::Multiply), true, clearSample,
                                  clearOutput),
              clearSample);
    EXPECT_EQ(compositeStampPixel(state, layerParams(0.0, BlendMode::Multiply), true, halfSample,
                                  opaqueOutput),
              compositeOver(opaqueOutput, halfSample));
    EXPECT_EQ(compositeStampPixel(state, layerParams(0.25, BlendMode::Multiply), true, clearSample,
                                  clearOutput),
              clearOutput);
}

// --- the lightness adjustment -----------------------------------------------------------------

TEST(ColorAdjustLightness, WorkedNumbers) {
    // The factor is 16.16 fixed point. Every expected value agrees with (lightness >> 4) × (factor
    // >> 4) >> 8, capped at 65536 and held at 0 from below. For example, 2127 gives 132 × 126976
    // >> 8 = 65472, while 2128 gives 133 × 126976 >> 8 = 65968, which is capped.
    const struct {
        const char* name;
        int32_t lightness, factor, expected;
    } cases[] = {
        {"Edge Lightness 1 drops the low four bits", 12345, 65536, 12336},
        {"Edge Lightness 1.2 on half lightness", 32768, 85026, 42512},
        {"Edge Lightness 5 just below the cap", 2127, 2031616, 65472},
        {"Edge Lightness 5 at the cap", 2128, 2031616, 65536},
        {"Edge Lightness 0 is black", 50000, 0, 0},
        // 2^30 x 2031616 overflows 32 bits; the product is formed wide and capped instead.
        {"lightness far above 1.0 is capped without overflow", 1 << 30, 2031616, 65536},
        {"largest lightness, largest factor", INT32_MAX, 2031616, 65536},
        {"negative lightness from an out-of-range source is held at 0", -(1 << 30), 2031616, 0},
    };
    // Each case's name, lightness and factor are printed on failure.
    for (const auto& c : cases) {
        EXPECT_EQ(adjustLightness(c.lightness, c.factor), c.expected)
            << c.name << ": lightness " << c.lightness << ", factor " << c.factor;
    }
}

// With factor 65536 (1.0), every lightness from 0 to 65536 keeps its value with the low four bits
// cleared, e.g. 12345 becomes 12336.
TEST(ColorAdjustLightness, FactorOneKeepsAllButTheLowFourBits) {
    for (int32_t l = 0; l <= 65536; ++l) {
        ASSERT_EQ(adjustLightness(l, 65536), l & ~15) << "lightness " << l;
    }
}

// Factor 2031616 is 31 × 65536. From lightness 2128 upward every result is capped at 65536.
TEST(ColorAdjustLightness, FactorOfEdgeLightnessFiveCapsFrom2128On) {
    for (int32_t l = 2128; l <= 65536; ++l) {
        ASSERT_EQ(adjustLightness(l, 2031616), 65536) << "lightness " << l;
    }
}

// --- prepareFrameColors ------------------------------------------------------------------------

TEST(PrepareFrameColors, LightFactorIsTwoToTheEdgeLightnessMinusOne) {
    // The expected factors are (2^L − 1) × 65536 rounded to nearest. For example, L = 1.2 gives
    // 0.2974 × 65536 = 85026, L = 2 gives 196608 and L = 5 gives 31 × 65536. The default case
    // reads the parameter table, so it checks the value the host actually stores.
    const struct {
        const char* name;
        double edgeLightness;
        int32_t expected;
    } cases[] = {
        {"0", 0.0, 0},
        {"1", 1.0, 65536},
        {"1.2", 1.2, 85026},
        {"panel default 1.2 as the host stores it", paramSpec(EDGE_LIGHTNESS).dflt, 85026},
        {"2", 2.0, 196608},
        {"5", 5.0, 2031616},
        {"0.5 rounds to nearest: 27145.9 gives 27146", 0.5, 27146},
    };
    for (const auto& c : cases) {
        // A fresh host per case keeps the AcquireColor count at exactly one per prepareFrameColors
        // call.
        TestHost host(PixelDepth::Depth8, 1, 1);
        FrameParams params{};
        params.edgeLightness = c.edgeLightness;
        params.blendMode = BlendMode::Normal;
        int32_t err = 0;
        FrameHoldings held(host);
        const auto state = prepareFrameColors<Pixel8>(params, host, held, err);
        EXPECT_EQ(state.lightFactor, c.expected) << "Edge Lightness " << c.name;
        EXPECT_EQ(err, 0);
        EXPECT_TRUE(held.holdsColorService());
        EXPECT_EQ(host.callCount(Op::AcquireColor), 1);
    }
}

template <class P>
class PrepareFrameColorsTyped : public ::testing::Test {};
TYPED_TEST_SUITE(PrepareFrameColorsTyped, Depths);

// For every blend mode, the edge colour is the 8-bit Edge Color converted to the depth, and the
// operator is BLEND_OPS<P> indexed by the mode's value.
TYPED_TEST(PrepareFrameColorsTyped, EdgeColourAndOperatorOfTheDepth) {
    using P = TypeParam;
    for (int32_t mode = 1; mode <= BLEND_MODE_COUNT; ++mode) {
        TestHost host(depthOf<P>(), 1, 1);
        FrameParams params{};
        params.edgeColor = {77, 200, 100, 1};
        params.blendMode = static_cast<BlendMode>(mode);
        int32_t err = 0;
        FrameHoldings held(host);
        const auto state = prepareFrameColors<P>(params, host, held, err);
        EXPECT_EQ(state.currentEdgeColor, convert8To<P>(params.edgeColor));
        EXPECT_EQ(state.blendOperator, BLEND_OPS<P>[mode]) << "blend mode " << mode;
    }
}

// When the acquire fails, err takes the host's code and FrameHoldings is left without the colour
// service.
TEST(PrepareFrameColors, FailedAcquireIsTheRunningCode) {
    TestHost host(PixelDepth::Depth8, 1, 1);
    host.failOn(Op::AcquireColor, ERR_BAD_CALLBACK_PARAM);
    FrameParams params{};
    params.blendMode = BlendMode::Normal;
    int32_t err = 0;
    FrameHoldings held(host);
    prepareFrameColors<Pixel8>(params, host, held, err);
    EXPECT_EQ(err, ERR_BAD_CALLBACK_PARAM);
    EXPECT_FALSE(held.holdsColorService());
}

// A nonzero err on entry is kept as it is, and the colour service is never requested.
TEST(PrepareFrameColors, AnEarlierCodeSkipsTheAcquire) {
    TestHost host(PixelDepth::Depth8, 1, 1);
    FrameParams params{};
    params.blendMode = BlendMode::Normal;
    int32_t err = 7;
    FrameHoldings held(host);
    prepareFrameColors<Pixel8>(params, host, held, err);
    EXPECT_EQ(err, 7);
    EXPECT_FALSE(held.holdsColorService());
    EXPECT_EQ(host.callCount(Op::AcquireColor), 0);
}

// --- prepareInstanceColor ----------------------------------------------------------------------

// Sees what the core hands the colour service and can answer with chosen values instead of
// the stand-in's conversions.
class ColorServiceHost : public TestHost {
  public:
    using TestHost::TestHost;
    // Replaces the HLS that the base conversion produced. It is applied only when the base
    // conversion succeeded.
    std::optional<HlsPixel> hlsAnswer;
    std::optional<PixelFloat> rgbAnswer;
    // Every input handed to each conversion, in call order, including calls that then fail.
    std::vector<PixelFloat> rgbSeen;
    std::vector<HlsPixel> hlsSeen;

    // The input is recorded before the base call, and a base failure is returned before any
    // override applies.
    int32_t rgbToHls(const PixelFloat& rgb, HlsPixel& hls) override {
        rgbSeen.push_back(rgb);
        if (int32_t rc = TestHost::rgbToHls(rgb, hls))
            return rc;
        if (hlsAnswer)
            hls = *hlsAnswer;
        return 0;
    }
    int32_t hlsToRgb(const HlsPixel& hls, PixelFloat& rgb) override {
        hlsSeen.push_back(hls);
        if (int32_t rc = TestHost::hlsToRgb(hls, rgb))
            return rc;
        if (rgbAnswer)
            rgb = *rgbAnswer;
        return 0;
    }
};

// Parameters for the Lightness edge mode, with edge thickness 1. The Edge Color's alpha of 77 is
// what integer depths are expected to keep.
FrameParams lightnessParams(double edgeLightness) {
    FrameParams p{};
    p.edgeMode = EdgeMode::Lightness;
    p.edgeLightness = edgeLightness;
    p.edgeColor = {77, 1, 2, 3};
    p.edgeThickness = 1;
    p.blendMode = BlendMode::Normal;
    return p;
}

// Converts a pixel to the float form the colour service is expected to receive; float pixels pass
// through as they are.
template <class P>
PixelFloat asFloat(P p) {
    if constexpr (std::is_same_v<P, Pixel8>) {
        return convert8ToFloat(p);
    } else if constexpr (std::is_same_v<P, Pixel16>) {
        return convert16ToFloat(p);
    } else {
        return p;
    }
}

template <class P>
class PrepareInstanceColor : public ::testing::Test {};
TYPED_TEST_SUITE(PrepareInstanceColor, Depths);

// The service is made to answer lightness 32768. At Edge Lightness 1.2 (factor 85026) that must go
// back as 42512, with hue 111 and saturation 222 unchanged. The RGB answer is {0.25, 0.5, 0.999,
// 1.0}. At 8 bits this truncates to 0.5 × 255 = 127.5 → 127 and 0.999 × 255 = 254.7 → 254. At 16
// bits it gives 0.5 × 32768 = 16384 and 0.999 × 32768 = 32735.2 → 32735.
TYPED_TEST(PrepareInstanceColor, LightnessModeScalesTheCentreLightnessThroughTheService) {
    using P = TypeParam;
    ColorServiceHost host(depthOf<P>(), 1, 1);
    host.hlsAnswer = HlsPixel{111, 32768, 222};
    host.rgbAnswer = PixelFloat{0.25f, 0.5f, 0.999f, 1.0f};
    const FrameParams params = lightnessParams(paramSpec(EDGE_LIGHTNESS).dflt);
    int32_t err = 0;
    FrameHoldings held(host);
    auto state = prepareFrameColors<P>(params, host, held, err);
    const P center = convert8To<P>({200, 255, 128, 0});
    prepareInstanceColor(state, center, false, params, host, err);

    ASSERT_EQ(err, 0);
    EXPECT_EQ(state.centerColor, center);
    EXPECT_EQ(state.centerAlpha, center.alpha);
    ASSERT_EQ(host.rgbSeen.size(), 1u);
    EXPECT_EQ(host.rgbSeen[0], asFloat(center));
    ASSERT_EQ(host.hlsSeen.size(), 1u);
    // Hue and saturation go back as they came; lightness 32768 at Edge Lightness 1.2.
    EXPECT_EQ(host.hlsSeen[0].hue, 111);
    EXPECT_EQ(host.hlsSeen[0].lightness, 42512);
    EXPECT_EQ(host.hlsSeen[0].saturation, 222);
    // Integer depths truncate without rounding and keep the Edge Color's alpha; float takes
    // all four channels.
    P expected;
    if constexpr (std::is_same_v<P, Pixel8>) {
        expected = {77, 127, 254, 255};
    } else if constexpr (std::is_same_v<P, Pixel16>) {
        expected = {convertChannel8To16(77), 16384, 32735, 32768};
    } else {
        expected = {0.25f, 0.5f, 0.999f, 1.0f};
    }
    EXPECT_EQ(state.currentEdgeColor, expected);
}

// Factor 0 sends lightness 0. Integer depths keep the Edge Color's alpha. Float takes the alpha
// that comes back from the conversion, which the test expects to be the centre's.
TYPED_TEST(PrepareInstanceColor, EdgeLightnessZeroMakesABlackEdge) {
    using P = TypeParam;
    ColorServiceHost host(depthOf<P>(), 1, 1);
    const FrameParams params = lightnessParams(0.0);
    int32_t err = 0;
    FrameHoldings held(host);
    auto state = prepareFrameColors<P>(params, host, held, err);
    const P center = convert8To<P>({200, 255, 128, 40});
    prepareInstanceColor(state, center, false, params, host, err);
    ASSERT_EQ(err, 0);
    ASSERT_EQ(host.hlsSeen.size(), 1u);
    EXPECT_EQ(host.hlsSeen[0].lightness, 0);
    const auto alpha =
        std::is_same_v<P, PixelFloat> ? center.alpha : convert8To<P>(params.edgeColor).alpha;
    EXPECT_EQ(state.currentEdgeColor, (P{alpha, 0, 0, 0}));
}

// Three instances in a row make no conversion calls in either case, and the frame's edge colour is
// kept.
TYPED_TEST(PrepareInstanceColor, LayerStampOrColorModeKeepsTheEdgeColorWithoutServiceCalls) {
    using P = TypeParam;
    const struct {
        const char* name;
        bool layer;
        EdgeMode mode;
    } cases[] = {
        {"layer stamp in Lightness mode", true, EdgeMode::Lightness},
        {"shape stamp in Color mode", false, EdgeMode::Color},
    };
    for (const auto& c : cases) {
        ColorServiceHost host(depthOf<P>(), 1, 1);
        FrameParams params = lightnessParams(1.2);
        params.edgeMode = c.mode;
        int32_t err = 0;
        FrameHoldings held(host);
        auto state = prepareFrameColors<P>(params, host, held, err);
        const P center = convert8To<P>({200, 255, 128, 40});
        for (int instance = 0; instance < 3; ++instance)
            prepareInstanceColor(state, center, c.layer, params, host, err);
        EXPECT_EQ(err, 0) << c.name;
        EXPECT_EQ(host.callCount(Op::RgbToHls) + host.callCount(Op::HlsToRgb), 0) << c.name;
        EXPECT_EQ(state.currentEdgeColor, convert8To<P>(params.edgeColor)) << c.name;
        EXPECT_EQ(state.centerColor, center) << c.name;
    }
}

// A failing rgbToHls stops before hlsToRgb, while a failing hlsToRgb comes after one rgbToHls. In
// both cases the host's code 9 becomes err.
TEST(PrepareInstanceColor, ServiceFailureBecomesTheRunningCode) {
    const struct {
        const char* name;
        std::optional<Op> failing;
        int32_t startCode;
        int32_t expected;
        int rgbToHlsCalls, hlsToRgbCalls;
    } cases[] = {
        {"rgbToHls fails", Op::RgbToHls, 0, 9, 1, 0},
        {"hlsToRgb fails", Op::HlsToRgb, 0, 9, 1, 1},
        {"an earlier code skips both", std::nullopt, 5, 5, 0, 0},
    };
    for (const auto& c : cases) {
        TestHost host(PixelDepth::Depth8, 1, 1);
        if (c.failing)
            host.failOn(*c.failing, 9);
        const FrameParams params = lightnessParams(1.2);
        int32_t err = 0;
        FrameHoldings held(host);
        auto state = prepareFrameColors<Pixel8>(params, host, held, err);
        // Set only after prepareFrameColors, so the frame setup itself always runs with err 0.
        err = c.startCode;
        prepareInstanceColor(state, Pixel8{255, 10, 20, 30}, false, params, host, err);
        EXPECT_EQ(err, c.expected) << c.name;
        EXPECT_EQ(host.callCount(Op::RgbToHls), c.rgbToHlsCalls) << c.name;
        EXPECT_EQ(host.callCount(Op::HlsToRgb), c.hlsToRgbCalls) << c.name;
    }
}

}  // namespace
}  // namespace mst::test
