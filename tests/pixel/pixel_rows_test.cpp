// The row operations' vector lanes against their plain twins, for every instruction set, over
// random rows of every length up to a few vectors (so every tail occurs) and every depth.
#include "pixel/pixel_rows.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "each_target.h"

namespace mst {
namespace {

template <class P>
class PixelRows : public ::testing::Test {};
using Depths = ::testing::Types<Pixel8, Pixel16, PixelFloat>;
TYPED_TEST_SUITE(PixelRows, Depths);

// A row of a few distinct pixels in runs, some with alpha 0.
template <class P>
std::vector<P> randomRow(std::mt19937& random, int32_t count) {
    using C = decltype(P::alpha);
    const P palette[3] = {P{C(1), C(2), C(3), C(4)}, P{C(0), C(7), C(0), C(9)},
                          P{C(5), C(5), C(5), C(5)}};
    std::vector<P> row(static_cast<size_t>(count));
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = i > 0 && random() % 3 != 0 ? row[i - 1] : palette[random() % 3];
    return row;
}

template <class P>
void checkRows() {
    std::mt19937 random(9);
    for (int32_t count = 1; count < 70; ++count) {
        SCOPED_TRACE("count " + std::to_string(count));
        const std::vector<P> row = randomRow<P>(random, count);

        std::vector<int32_t> fast(row.size()), plain(row.size());
        const int32_t runs = runStarts(row.data(), count, fast.data());
        ASSERT_EQ(runs, runStartsPlain(row.data(), count, plain.data()));
        fast.resize(static_cast<size_t>(runs));
        plain.resize(static_cast<size_t>(runs));
        EXPECT_EQ(fast, plain);

        // A fill of part of a row leaves the pixels around it alone.
        std::vector<P> filled = row, expected = row;
        const int32_t first = count / 3, length = count - first - count / 4;
        fillPixels(filled.data() + first, length, row[0]);
        fillPixelsPlain(expected.data() + first, length, row[0]);
        for (size_t i = 0; i < row.size(); ++i)
            ASSERT_TRUE(samePixel(filled[i], expected[i])) << "pixel " << i;

        // Visible rows, then one pixel that is not, anywhere (in float: 0, -0, above 1, NaN).
        std::vector<P> visible = row;
        for (P& p : visible)
            p.alpha = 1;
        EXPECT_EQ(allVisible(row.data(), count), allVisiblePlain(row.data(), count));
        EXPECT_TRUE(allVisible(visible.data(), count));
        using C = decltype(P::alpha);
        std::vector<C> hidden = {C(0)};
        if constexpr (std::is_same_v<P, PixelFloat>)
            hidden = {-0.0f, 1.0000001f, std::numeric_limits<float>::quiet_NaN(), -1.0f};
        for (C alpha : hidden) {
            std::vector<P> one = visible;
            one[random() % one.size()].alpha = alpha;
            EXPECT_FALSE(allVisible(one.data(), count)) << "alpha " << +alpha;
        }
    }
}

TYPED_TEST(PixelRows, VectorLanesEqualThePlainForms) {
    test::forEachTarget([] { checkRows<TypeParam>(); });
}

TEST(PixelRows, StepsWrapAndStayWithinTheirRoom) {
    test::forEachTarget([] {
        for (int32_t count = 1; count < 70; ++count) {
            const uint32_t start = 0xFFFF0000u + static_cast<uint32_t>(count),
                           step = 0x9001u * count;
            std::vector<int32_t> u(static_cast<size_t>(stepsRoom(count)), -7), v = u;
            std::vector<int32_t> plainU(static_cast<size_t>(count)), plainV = plainU;
            fillSteps(u.data(), v.data(), count, stepsRoom(count), start, step, step, start);
            fillStepsPlain(plainU.data(), count, start, step);
            fillStepsPlain(plainV.data(), count, step, start);
            for (size_t k = 0; k < plainU.size(); ++k) {
                ASSERT_EQ(u[k], plainU[k]) << "count " << count << ", k " << k;
                ASSERT_EQ(v[k], plainV[k]) << "count " << count << ", k " << k;
            }
            // A room of exactly count is never passed.
            std::vector<int32_t> exact(static_cast<size_t>(count) + 1, -7);
            fillSteps(exact.data(), count, count, start, step);
            EXPECT_EQ(exact.back(), -7) << "count " << count;
            exact.pop_back();
            EXPECT_EQ(exact, plainU) << "count " << count;
        }
    });
}

}  // namespace
}  // namespace mst
