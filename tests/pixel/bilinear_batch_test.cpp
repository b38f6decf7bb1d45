// The batch sampler's vector lanes and its plain twin against the sampler itself, byte for
// byte, over random images (every kind of value the blends treat apart: transparent pixels
// holding colour, 16-bit channels above full scale, float NaN, infinities, -0, denormals and
// values outside 0..1) and random positions, whole, on a pixel's row or column, and between.
// One exception: where two NaNs meet in an operation, which one comes out (its sign and
// payload) is the compiler's choice of operand order, in scalar code as in vector code, so a NaN
// channel matches any NaN.
#include "pixel/bilinear_batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "each_target.h"

namespace mst {
namespace {

template <class P>
class BilinearBatch : public ::testing::Test {};
using Depths = ::testing::Types<Pixel8, Pixel16, PixelFloat>;
TYPED_TEST_SUITE(BilinearBatch, Depths);

template <class P>
P randomPixel(std::mt19937& random) {
    auto below = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
    if constexpr (std::is_same_v<P, PixelFloat>) {
        const float special[] = {0.0f,
                                 -0.0f,
                                 1.0f,
                                 0.5f,
                                 2.0f,
                                 -0.25f,
                                 std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::denorm_min(),
                                 1e-30f};
        auto channel = [&] {
            return below(3) == 0 ? special[below(10)] : static_cast<float>(below(1000)) / 999.0f;
        };
        return {channel(), channel(), channel(), channel()};
    } else {
        using C = decltype(P::alpha);
        const uint32_t top = std::is_same_v<P, Pixel8> ? 256 : below(4) == 0 ? 65536 : 32769;
        auto channel = [&] {
            const uint32_t pick = below(4);
            return static_cast<C>(pick == 0 ? 0 : pick == 1 ? top - 1 : below(top));
        };
        return {channel(), channel(), channel(), channel()};
    }
}

template <class P>
std::string show(const P& p) {
    std::ostringstream text;
    text << "{" << +p.alpha << ", " << +p.red << ", " << +p.green << ", " << +p.blue << "}";
    return text.str();
}

// The same bytes, except that any NaN matches any NaN.
template <class P>
bool sameSample(const P& a, const P& b) {
    if constexpr (std::is_same_v<P, PixelFloat>) {
        auto same = [](float x, float y) {
            return (std::isnan(x) && std::isnan(y)) ||
                   samePixel(PixelFloat{x, 0, 0, 0}, PixelFloat{y, 0, 0, 0});
        };
        return same(a.alpha, b.alpha) && same(a.red, b.red) && same(a.green, b.green) &&
               same(a.blue, b.blue);
    } else {
        return samePixel(a, b);
    }
}

template <class P>
void checkBatches() {
    std::mt19937 random(11);
    auto below = [&](uint32_t n) { return static_cast<int32_t>(random() % n); };
    for (int trial = 0; trial < 600; ++trial) {
        // Rows may run past the image's width, as a host's do.
        const int32_t w = 2 + below(12), h = 2 + below(12), stride = w + below(3);
        std::vector<P> storage(static_cast<size_t>(stride * h));
        const PixelImage image{depthOf<P>(), w, h, stride, storage.data()};
        // Flat patches, so that equal neighbours occur, and noise.
        const P patch[2] = {randomPixel<P>(random), randomPixel<P>(random)};
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                image.at<P>(x, y) =
                    below(3) == 0 ? randomPixel<P>(random) : patch[(x / 3 + y / 2) % 2];
        if constexpr (std::is_same_v<P, Pixel16>) {
            // Half the images within full scale, which the 16-bit lanes need.
            if (trial % 2 == 0)
                for (int32_t y = 0; y < h; ++y)
                    for (int32_t x = 0; x < w; ++x)
                        for (uint16_t* c : {&image.at<P>(x, y).alpha, &image.at<P>(x, y).red,
                                            &image.at<P>(x, y).green, &image.at<P>(x, y).blue})
                            *c = std::min<uint16_t>(*c, CHANNEL_MAX_16);
        }
        const bool fullScale16 = std::is_same_v<P, Pixel16> && withinFullScale(image);
        if (std::is_same_v<P, Pixel16> && trial % 2 == 0) {
            ASSERT_TRUE(fullScale16);
        }

        const int32_t count = below(70);
        std::vector<int32_t> u(static_cast<size_t>(count)), v(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            // Anywhere with its four pixels inside: 0 <= u >> 16 <= w - 2. Whole, half-way (where a
            // blend of two pixels is a whole number exactly half the time, the estimate's rounding
            // matters most), or anywhere.
            auto coordinate = [&](int32_t size) {
                const int32_t whole = below(static_cast<uint32_t>(size - 1));
                const int32_t kind = below(4);
                return whole * 65536 + (kind == 0 ? 0 : kind == 1 ? 32768 : below(65536));
            };
            u[static_cast<size_t>(i)] = coordinate(w);
            v[static_cast<size_t>(i)] = coordinate(h);
        }
        std::vector<P> fast(static_cast<size_t>(count)), plain(static_cast<size_t>(count));
        sampleBatch(image, fullScale16, u.data(), v.data(), count, fast.data());
        sampleBatchPlain(image, u.data(), v.data(), count, plain.data());
        for (int32_t i = 0; i < count; ++i) {
            const size_t k = static_cast<size_t>(i);
            const P expected = sampleBilinear<P>(image, u[k], v[k]);
            const std::string where = "trial " + std::to_string(trial) + ", position (" +
                                      std::to_string(u[k]) + ", " + std::to_string(v[k]) + ") in " +
                                      std::to_string(w) + "x" + std::to_string(h);
            ASSERT_TRUE(sameSample(fast[k], expected))
                << "vector lanes, " << where << ": " << show(fast[k]) << ", sampler "
                << show(expected);
            ASSERT_TRUE(sameSample(plain[k], expected))
                << "plain form, " << where << ": " << show(plain[k]) << ", sampler "
                << show(expected);
        }
    }
}

TYPED_TEST(BilinearBatch, EqualsTheSampler) {
    test::forEachTarget([] { checkBatches<TypeParam>(); });
}

// The 16-bit lanes' division against integer division at exact multiples, one either side of
// them (where the double estimate's rounding falls on the wrong side), and at random, over the
// range the blend reaches: dividends below 2^63, divisors below 2^48, quotients to 32768.
TEST(BilinearBatch, LanesDivisionEqualsIntegerDivision) {
    test::forEachTarget([] {
        std::mt19937_64 random(13);
        std::vector<uint64_t> n, d;
        for (int i = 0; i < 20000; ++i) {
            const uint64_t divisor = 1 + random() % ((uint64_t{1} << (1 + random() % 47)));
            const uint64_t quotient = random() % 32769;
            const uint64_t exact = quotient * divisor;
            for (uint64_t candidate :
                 {exact, exact + 1, exact - 1, exact + divisor - 1, exact + random() % divisor}) {
                if (candidate < (uint64_t{1} << 63) && candidate / divisor <= 32768) {
                    n.push_back(candidate);
                    d.push_back(divisor);
                }
            }
        }
        std::vector<uint64_t> q(n.size());
        divideBatch(n.data(), d.data(), static_cast<int32_t>(n.size()), q.data());
        for (size_t i = 0; i < n.size(); ++i)
            ASSERT_EQ(q[i], n[i] / d[i]) << n[i] << " / " << d[i];
    });
}

}  // namespace
}  // namespace mst
