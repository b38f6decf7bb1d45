// The batch compositing's vector lanes against the plain rule, for every rule and depth, over
// random samples, outputs and instance colours, with the values each branch of the rules and of
// over turns on (alpha 0 and full, full-weight colours, 16-bit channels above full scale).
#include "core/composite_batch.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "each_target.h"
#include "pixel_printing.h"

namespace mst::test {
namespace {

template <class P>
class CompositeBatch : public ::testing::Test {};
using Depths = ::testing::Types<Pixel8, Pixel16, PixelFloat>;
TYPED_TEST_SUITE(CompositeBatch, Depths);

template <class P>
P randomPixel(std::mt19937& random) {
    using C = decltype(P::alpha);
    auto channel = [&] {
        const uint32_t pick = random() % 5;
        if constexpr (std::is_same_v<P, PixelFloat>) {
            return pick == 0   ? 0.0f
                   : pick == 1 ? 1.0f
                               : static_cast<float>(random() % 1001) / 1000.0f;
        } else {
            const uint32_t top = std::is_same_v<P, Pixel8> ? 255 : pick == 4 ? 65535 : 32768;
            return static_cast<C>(pick == 0 ? 0 : pick == 1 ? top : random() % (top + 1));
        }
    };
    return {channel(), channel(), channel(), channel()};
}

template <class P>
void checkRules() {
    std::mt19937 random(5);
    const CompositeRule rules[] = {CompositeRule::LayerUntinted, CompositeRule::LayerTint,
                                   CompositeRule::ShapeFill, CompositeRule::ShapeEdgeMix};
    for (CompositeRule rule : rules) {
        for (int trial = 0; trial < 200; ++trial) {
            ColorState<P> state;
            state.centerColor = randomPixel<P>(random);
            state.centerAlpha = state.centerColor.alpha;
            state.currentEdgeColor = randomPixel<P>(random);
            state.blendOperator = blendOperatorFor<P>(
                static_cast<BlendMode>(1 + static_cast<int32_t>(random() % BLEND_MODE_COUNT)));
            const double opacity = static_cast<double>(random() % 101) / 100.0;
            const int32_t count = static_cast<int32_t>(random() % 70);
            // Long runs of one sample now and then (the lanes reuse a run's top), over bottoms
            // without a transparent pixel in odd trials (which the lanes may leave unread),
            // composited in place in every third.
            const bool visible = trial % 2 == 1;
            const bool inPlace = trial % 3 == 0;
            std::vector<P> samples(static_cast<size_t>(count)), bottoms(samples.size());
            for (size_t i = 0; i < samples.size(); ++i) {
                samples[i] = i > 0 && random() % 4 != 0 ? samples[i - 1] : randomPixel<P>(random);
                bottoms[i] = randomPixel<P>(random);
                if (visible && bottoms[i].alpha == 0)
                    bottoms[i].alpha = 1;
            }
            std::vector<P> fast = bottoms, plain(samples.size());
            compositeBatch(rule, state, opacity, visible, samples.data(),
                           inPlace ? fast.data() : bottoms.data(), count, fast.data());
            compositeBatchByRule(rule, state, opacity, samples.data(), bottoms.data(), count,
                                 plain.data());
            for (size_t i = 0; i < samples.size(); ++i) {
                ASSERT_TRUE(samePixel(fast[i], plain[i]))
                    << "rule " << static_cast<int>(rule) << ", trial " << trial << ": sample "
                    << ::testing::PrintToString(samples[i]) << " over "
                    << ::testing::PrintToString(bottoms[i]) << " gives "
                    << ::testing::PrintToString(fast[i]) << ", plain "
                    << ::testing::PrintToString(plain[i]);
            }
        }
    }
}

TYPED_TEST(CompositeBatch, EqualsThePlainRule) {
    forEachTarget([] { checkRules<TypeParam>(); });
}

// The 8-bit lanes' divisions by 255 and by over's alpha, checked where they could go wrong:
// every 8-bit top alpha and colour over every bottom alpha, for a few colours.
TEST(CompositeBatch, EightBitOverEveryAlphaPair) {
    forEachTarget([] {
        ColorState<Pixel8> state;
        std::vector<Pixel8> samples, bottoms;
        for (int top = 0; top < 256; ++top)
            for (int bottom = 0; bottom < 256; ++bottom)
                for (int colour : {0, 1, 127, 254, 255}) {
                    const auto c = static_cast<uint8_t>(colour);
                    samples.push_back({static_cast<uint8_t>(top), c, static_cast<uint8_t>(255 - c),
                                       static_cast<uint8_t>(top)});
                    bottoms.push_back({static_cast<uint8_t>(bottom), static_cast<uint8_t>(255 - c),
                                       c, static_cast<uint8_t>(bottom)});
                }
        const auto count = static_cast<int32_t>(samples.size());
        std::vector<Pixel8> fast(samples.size()), plain(samples.size());
        compositeBatch(CompositeRule::LayerUntinted, state, 0.0, false, samples.data(),
                       bottoms.data(), count, fast.data());
        compositeBatchPlain<CompositeRule::LayerUntinted>(state, 0.0, samples.data(),
                                                          bottoms.data(), count, plain.data());
        for (size_t i = 0; i < samples.size(); ++i)
            ASSERT_TRUE(samePixel(fast[i], plain[i]))
                << ::testing::PrintToString(samples[i]) << " over "
                << ::testing::PrintToString(bottoms[i]);
    });
}

}  // namespace
}  // namespace mst::test
