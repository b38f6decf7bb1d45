// The frame's holdings: each take is skipped after a failure, and everything taken is given
// back once, in the clean-up order, with the first failure kept as the result.
#include "core/frame_holdings.h"

#include <gtest/gtest.h>

#include <vector>

#include "scene.h"

namespace mst::test {
namespace {

// Takes everything a drawing frame takes, in the frame's own order.
void takeEverything(FrameHoldings& held, TestHost& host, int32_t& err) {
    // Same order as a drawing frame: world service, layer, stamp image, path, then colour service.
    // All five share err.
    held.acquireWorldService(err);
    HostImage layer;
    held.checkoutLayer(layer, err);
    held.createStampImage(PixelDepth::Depth8, 5, 5, err);
    PathSource* path = nullptr;
    held.checkoutPath(host.params.pathId, path, err);
    held.acquireColorService(err);
}

// Copies the host's call log from index `from` on, so a test compares only the calls made after a
// marked point.
std::vector<Op> callsAfter(const TestHost& host, size_t from) {
    return {host.calls.begin() + static_cast<std::ptrdiff_t>(from), host.calls.end()};
}

TEST(FrameHoldings, ReleasesInTheCleanUpOrder) {
    auto host = makeSceneHost(PixelDepth::Depth8, 20, 10);
    host->layer = OwnedImage(PixelDepth::Depth8, 4, 4);
    FrameHoldings held(*host);
    int32_t err = 0;
    takeEverything(held, *host, err);
    ASSERT_EQ(err, 0);
    EXPECT_TRUE(held.holdsPath());
    EXPECT_TRUE(held.holdsColorService());
    // Marks the log length so that only release's own calls are compared below.
    const size_t before = host->calls.size();
    EXPECT_EQ(held.release(0), 0);
    // Not the reverse of taking: taken as world, layer, stamp, path, colour; given back as layer,
    // colour, stamp, path, world.
    EXPECT_EQ(callsAfter(*host, before),
              (std::vector<Op>{Op::CheckinLayer, Op::ReleaseColor, Op::DisposeStamp,
                               Op::CheckinPath, Op::ReleaseWorld}));
    EXPECT_EQ(host->held(), "");
    // A second release must reach the host with no call at all.
    const size_t released = host->calls.size();
    EXPECT_EQ(held.release(0), 0);
    EXPECT_EQ(host->calls.size(), released) << "nothing is given back twice";
}

TEST(FrameHoldings, AFailedTakeStopsTheLaterOnesAndHoldsNothingOfItsOwn) {
    auto host = makeSceneHost(PixelDepth::Depth8, 20, 10);
    // The stamp is the third take and fails with 4; the world and the layer were taken before it.
    host->failOn(Op::CreateStamp, 4);
    FrameHoldings held(*host);
    int32_t err = 0;
    takeEverything(held, *host, err);
    EXPECT_EQ(err, 4);
    EXPECT_EQ(host->callCount(Op::CheckoutPath), 0);
    EXPECT_EQ(host->callCount(Op::AcquireColor), 0);
    EXPECT_FALSE(held.holdsPath());
    // release keeps the incoming error, so 4 goes in and 4 comes out. The world and layer taken
    // before the failure are still given back, as held() shows.
    EXPECT_EQ(held.release(err), 4);
    EXPECT_EQ(host->callCount(Op::DisposeStamp), 0) << "the stamp was never made";
    EXPECT_EQ(host->held(), "");
}

TEST(FrameHoldings, TheFirstFailedReleaseIsTheResultAndTheRestStillRun) {
    auto host = makeSceneHost(PixelDepth::Depth8, 20, 10);
    // The stamp's disposal is third in the clean-up order; the path and world give-backs after it
    // must still run.
    host->failOn(Op::DisposeStamp, 6);
    FrameHoldings held(*host);
    int32_t err = 0;
    takeEverything(held, *host, err);
    ASSERT_EQ(err, 0);
    EXPECT_EQ(held.release(0), 6);
    EXPECT_EQ(host->callCount(Op::CheckinPath), 1);
    EXPECT_EQ(host->callCount(Op::ReleaseWorld), 1);
}

TEST(FrameHoldings, TheDestructorGivesBackWhatIsStillHeld) {
    auto host = makeSceneHost(PixelDepth::Depth8, 20, 10);
    {
        // No release call: leaving this scope must hand back all five holdings through the
        // destructor.
        FrameHoldings held(*host);
        int32_t err = 0;
        takeEverything(held, *host, err);
        ASSERT_EQ(err, 0);
        ASSERT_NE(host->held(), "");
    }
    EXPECT_EQ(host->held(), "");
}

}  // namespace
}  // namespace mst::test
