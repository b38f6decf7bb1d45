// The threads that draw a frame's bands: every band of every job runs exactly once, jobs follow
// one another on the same pool, and no worker outlives its pool.
#include "renderer/band_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace mst::test {
namespace {

class CountBands final : public BandJob {
  public:
    explicit CountBands(int32_t count) : runs_(static_cast<size_t>(count)) {}
    void run(int32_t band) override { runs_[static_cast<size_t>(band)]++; }
    bool eachOnce() const {
        for (const auto& r : runs_) {
            if (r.load() != 1)
                return false;
        }
        return true;
    }

  private:
    std::vector<std::atomic<int32_t>> runs_;
};

TEST(BandThreads, EveryBandOfEveryJobRunsOnce) {
    for (int32_t threads : {1, 2, 3, 8}) {
        BandThreads pool(threads);
        EXPECT_EQ(pool.threads(), threads);
        for (int32_t count : {0, 1, 2, 7, 64, 1000}) {
            for (int job = 0; job < 20; ++job) {
                CountBands bands(count);
                pool.run(count, bands);
                ASSERT_TRUE(bands.eachOnce()) << threads << " threads, " << count << " bands";
            }
        }
    }
}

TEST(BandThreads, WorkersEndWithTheirPool) {
    EXPECT_EQ(BandThreads::liveWorkers(), 0);
    {
        auto pool = std::make_unique<BandThreads>(4);
        CountBands bands(16);
        pool->run(16, bands);
        EXPECT_EQ(BandThreads::liveWorkers(), 3);
    }
    EXPECT_EQ(BandThreads::liveWorkers(), 0);
}

}  // namespace
}  // namespace mst::test
