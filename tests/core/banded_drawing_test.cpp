// The core's own drawing (StampSampling::CoreBilinear): instances queued and drawn in bands of
// rows, led by the stamp's cells, against the plain pixel loop (every footprint pixel rotated,
// sampled by the plain sampler and composited alone), bit for bit, for every rule and depth.
// Stamps mix flat patches, noise and the values the cells treat apart (transparent pixels
// holding colour, 16-bit channels above full scale, float values outside 0..1 and -0); turns
// include the right angles, whose positions are all whole; several instances overlap, some
// partly outside the frame; and one stamp is so wide that the sampler sees its positions
// wrapped.
#include "core/banded_drawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "core/path_walk.h"
#include "pixel_printing.h"
#include "scene.h"

namespace mst::test {
namespace {

template <class P>
class BandedDrawingTest : public ::testing::Test {};
using Depths = ::testing::Types<Pixel8, Pixel16, PixelFloat>;
TYPED_TEST_SUITE(BandedDrawingTest, Depths);

template <class P>
P randomPixel(std::mt19937& random) {
    using C = decltype(P::alpha);
    auto below = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
    auto channel = [&]() -> C {
        const uint32_t pick = below(6);
        if constexpr (std::is_same_v<P, PixelFloat>) {
            const float special[] = {0.0f, 1.0f, -0.0f, 1.5f, -0.25f, -3.0f};
            return pick < 6 && below(2) == 0 ? special[pick]
                                             : static_cast<float>(below(1001)) / 1000.0f;
        } else {
            const uint32_t full = std::is_same_v<P, Pixel8> ? 255 : 32768;
            const uint32_t top = std::is_same_v<P, Pixel8> ? 255 : 65535;
            return static_cast<C>(pick == 0   ? 0
                                  : pick == 1 ? full
                                  : pick == 2 ? top
                                              : below(full + 1));
        }
    };
    return {channel(), channel(), channel(), channel()};
}

template <class P>
void checkTrial(std::mt19937& random, CompositeRule rule, int32_t threads, int trial) {
    constexpr int32_t W = 44, H = 36;
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
    RecordingRenderHost host(depthOf<P>(), W, H);
    host.sampling = StampSampling::CoreBilinear;
    host.threads = threads;
    fillGradient<P>(host.input);
    const bool visible = trial % 2 == 1;
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            P& out = host.output.at<P>(x, y);
            out = host.input.at<P>(x, y);
            if (!visible && below(3) == 0)
                out = below(2) ? P{} : randomPixel<P>(random);
            if constexpr (std::is_same_v<P, PixelFloat>) {
                if (visible)
                    out.alpha = static_cast<float>(1 + below(1000)) / 1000.0f;
            }
            // Centre colours whose alpha is out of range: in float a stamp centred there may
            // make the output transparent, and no later stamp may take it as visible.
            if (below(8) == 0)
                host.input.at<P>(x, y).alpha = randomPixel<P>(random).alpha;
        }

    // The stamp: patches, noise, transparent pixels holding colour; now and then one so wide
    // that its positions pass the 32-bit range, and one taller than a strip of cells, placed
    // so that the rows the footprints reach cross a strip's edge.
    const bool wide = trial % 7 == 3;
    const bool tall = trial % 5 == 1;
    const int32_t sw = wide ? 65537 : 1 + below(23);
    const int32_t sh = wide ? 3 : tall ? StampCells<P>::STRIP_ROWS + 60 + below(60) : 1 + below(23);
    OwnedImage stampImage(depthOf<P>(), sw, sh);
    const P patch[3] = {randomPixel<P>(random), randomPixel<P>(random),
                        P{{}, randomPixel<P>(random).red, randomPixel<P>(random).green, {}}};
    for (int32_t y = 0; y < sh; ++y)
        for (int32_t x = 0; x < sw; ++x)
            stampImage.at<P>(x, y) =
                (!wide && below(5) == 0) ? randomPixel<P>(random) : patch[(x / 4 + y / 3) % 3];
    const Stamp stamp{stampImage.view(), sw / 2, sh / 2};

    FrameParams params{};
    params.colorOpacity = rule == CompositeRule::LayerTint ? 0.6 : 0.0;
    params.edgeThickness = rule == CompositeRule::ShapeFill ? 0 : 2;
    params.edgeMode = EdgeMode::Lightness;
    params.edgeLightness = 1.2;
    params.blendMode = static_cast<BlendMode>(1 + below(BLEND_MODE_COUNT));
    const bool layer = rule == CompositeRule::LayerTint || rule == CompositeRule::LayerUntinted;
    ASSERT_EQ(compositeRuleFor(params, layer), rule);
    FrameSurfaces surfaces{depthOf<P>(), host.input.view(), host.output.view(), false};
    surfaces.outputHasNoTransparentPixel = noTransparentPixel<P>(surfaces.output, W, H);
    surfaces.stampAlphasInRange = std::is_same_v<P, PixelFloat> && alphasInRange(stamp.image);
    int32_t err = 0;
    FrameHoldings held(host);
    ColorState<P> colors = prepareFrameColors<P>(params, host, held, err);

    OwnedImage expected = host.output;
    BandedDrawing<P> drawing(params, surfaces, stamp, layer, host);
    const int instances = 1 + below(5);
    for (int n = 0; n < instances; ++n) {
        StampInstance instance;
        instance.x = -8.0 + below(W + 16) + below(100) / 100.0;
        instance.y = -8.0 + below(H + 16) + below(100) / 100.0;
        instance.angle = below(3) == 0 ? instanceAngle(0, 0, 90.0 * below(4), 1, standardMath())
                                       : (below(20001) - 10000) * 0.00063;
        const SplatGeometry g = splatGeometry(instance, stamp, standardMath());
        prepareInstanceColor(
            colors, host.input.at<P>(std::clamp(g.cx, 0, W - 1), std::clamp(g.cy, 0, H - 1)), layer,
            params, host, err);
        const int64_t dyFirst = std::max<int64_t>(-g.hy, -int64_t{g.cy});
        const int64_t dyLast = std::min<int64_t>(g.hy, H - 1 - int64_t{g.cy});
        const int64_t dxFirst = std::max<int64_t>(-g.hx, -int64_t{g.cx});
        const int64_t dxLast = std::min<int64_t>(g.hx, W - 1 - int64_t{g.cx});
        for (int64_t dy = dyFirst; dy <= dyLast; ++dy)
            for (int64_t dx = dxFirst; dx <= dxLast; ++dx) {
                const int64_t ox = g.cx + dx, oy = g.cy + dy;
                FixedPoint point{static_cast<int32_t>(static_cast<uint32_t>(dx) * 65536u),
                                 static_cast<int32_t>(static_cast<uint32_t>(dy) * 65536u)};
                rotatePointFixed({g.cosFixed, -g.sinFixed}, {g.sinFixed, g.cosFixed}, point);
                const auto u =
                    static_cast<int32_t>(static_cast<uint32_t>(point.x) +
                                         static_cast<uint32_t>(stamp.halfWidth) * 65536u);
                const auto v =
                    static_cast<int32_t>(static_cast<uint32_t>(point.y) +
                                         static_cast<uint32_t>(stamp.halfHeight) * 65536u);
                P& out = expected.at<P>(static_cast<int32_t>(ox), static_cast<int32_t>(oy));
                out = compositeStampPixel(colors, params, layer,
                                          sampleBilinearReference<P>(stamp.image, u, v), out);
            }
        // As the walk's sink keeps it: visible while every instance's tops keep it so.
        surfaces.outputHasNoTransparentPixel =
            surfaces.outputHasNoTransparentPixel && topsKeepVisible(colors, layer, surfaces);
        Footprint f;
        if (placeFootprint(g, W, H, f))
            drawing.add(f, colors, surfaces.outputHasNoTransparentPixel);
    }
    drawing.flush();
    ASSERT_EQ(err, 0);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            ASSERT_TRUE(samePixel(host.output.at<P>(x, y), expected.at<P>(x, y)))
                << "rule " << static_cast<int>(rule) << ", " << threads << " thread(s), trial "
                << trial << ", stamp " << sw << "x" << sh << (visible ? ", visible output" : "")
                << ": output (" << x << ", " << y << ") is "
                << ::testing::PrintToString(host.output.at<P>(x, y)) << ", plain loop "
                << ::testing::PrintToString(expected.at<P>(x, y));
}

TYPED_TEST(BandedDrawingTest, MatchesThePlainPixelLoop) {
    std::mt19937 random(3);
    for (CompositeRule rule : {CompositeRule::LayerUntinted, CompositeRule::LayerTint,
                               CompositeRule::ShapeFill, CompositeRule::ShapeEdgeMix}) {
        for (int trial = 0; trial < 40; ++trial)
            checkTrial<TypeParam>(random, rule, 1 + 2 * (trial % 2), trial);
    }
}

}  // namespace
}  // namespace mst::test
