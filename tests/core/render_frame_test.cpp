/*
 * Runs renderFrame on scene hosts and checks what each frame leaves behind: the background it
 * starts from, the cases that draw nothing, the codes for bad input, cancellation, and every host
 * operation failing or throwing. Each test ends by requiring host->held() to be empty, so nothing
 * checked out or acquired outlives the frame.
 */
#include "core/render_frame.h"

#include <gtest/gtest.h>

#include <cstring>

#include "image_compare.h"
#include "scene.h"

namespace mst::test {
namespace {

bool allZero(const OwnedImage& image) {
    for (std::byte b : image.bytes())
        if (b != std::byte{0})
            return false;
    return true;
}

// Fills every byte with one nonzero value, so that a clear, or an output left untouched, can be
// told apart afterwards.
void fillMarker(OwnedImage& image) {
    std::memset(image.data(), 0x5A, image.bytes().size());
}

// Time 100 % draws nothing, so the output is the background alone: one Copy of the input and no
// Clear.
TEST(RenderFrame, OnOriginalCopiesTheInputBeforeDrawing) {
    auto host = makeSceneHost(PixelDepth::Depth8, 40, 30);
    host->params.timeFraction = 1.0;  // nothing drawn: the background alone
    EXPECT_EQ(renderFrame(*host), 0);
    EXPECT_TRUE(sameBytes(host->output, host->input));
    EXPECT_EQ(host->callCount(Op::Copy), 1);
    EXPECT_EQ(host->callCount(Op::Clear), 0);
    EXPECT_EQ(host->held(), "");
}

// With Number 0 nothing is drawn, so only the clear can turn the marker bytes to zero.
TEST(RenderFrame, OnTransparentClearsTheOutput) {
    auto host = makeSceneHost(PixelDepth::DepthFloat, 40, 30);
    host->params.background = BackgroundMode::OnTransparent;
    host->params.stampCount = 0;
    fillMarker(host->output);
    EXPECT_EQ(renderFrame(*host), 0);
    EXPECT_TRUE(allZero(host->output));
    EXPECT_EQ(host->held(), "");
}

// Each change leaves nothing to draw. The output stays the copied input, no layer or path is
// checked out, and the world is still released once.
TEST(RenderFrame, NothingToDrawLeavesTheBackgroundAndTouchesNoPath) {
    struct Case {
        const char* name;
        void (*change)(FrameParams&);
    } cases[] = {
        {"Time exactly 0", [](FrameParams& p) { p.timeFraction = 0.0; }},
        {"Time exactly 100 %", [](FrameParams& p) { p.timeFraction = 1.0; }},
        {"Number 0", [](FrameParams& p) { p.stampCount = 0; }},
        {"negative Number", [](FrameParams& p) { p.stampCount = -4; }},
        {"no path", [](FrameParams& p) { p.pathId = 0; }},
    };
    for (const Case& c : cases) {
        auto host = makeSceneHost(PixelDepth::Depth16, 40, 30);
        c.change(host->params);
        EXPECT_EQ(renderFrame(*host), 0) << c.name;
        EXPECT_TRUE(sameBytes(host->output, host->input)) << c.name;
        EXPECT_EQ(host->callCount(Op::CheckoutLayer), 0) << c.name;
        EXPECT_EQ(host->callCount(Op::CheckoutPath), 0) << c.name;
        EXPECT_EQ(host->callCount(Op::ReleaseWorld), 1) << c.name;
        EXPECT_EQ(host->held(), "") << c.name;
    }
}

// The default scene draws stamps, so the output differs from its background, and the frame record
// is the first thing fetched.
TEST(RenderFrame, DrawsStampsOverTheBackground) {
    auto host = makeSceneHost(PixelDepth::Depth8, 40, 30);
    EXPECT_EQ(renderFrame(*host), 0);
    EXPECT_FALSE(sameBytes(host->output, host->input));
    EXPECT_EQ(host->callCount(Op::Copy), 1);
    EXPECT_EQ(host->calls.front(), Op::FrameParams);
    EXPECT_EQ(host->held(), "");
}

// An unrecognised pixel depth fails with ERR_BAD_CALLBACK_PARAM before the background step, so the
// marker bytes survive.
TEST(RenderFrame, UnknownPixelFormatIs516WithTheOutputUntouched) {
    auto host = makeSceneHost(PixelDepth::Depth8, 20, 10);
    host->depth = std::nullopt;
    fillMarker(host->output);
    const OwnedImage before = host->output;
    EXPECT_EQ(renderFrame(*host), ERR_BAD_CALLBACK_PARAM);
    EXPECT_TRUE(sameBytes(host->output, before));
    EXPECT_EQ(host->held(), "");
}

// Without the frame record, the only call made is the one asking for it.
TEST(RenderFrame, MissingRecordIs516AndNothingElseHappens) {
    auto host = makeSceneHost(PixelDepth::Depth8, 20, 10);
    host->hasParams = false;
    EXPECT_EQ(renderFrame(*host), ERR_BAD_CALLBACK_PARAM);
    EXPECT_EQ(host->calls.size(), 1u);
}

// The output must have exactly the input's height and at least its width. A mismatch returns
// ERR_SURFACE_MISMATCH and leaves the output as it was.
TEST(RenderFrame, OutputThatDoesNotFitIsASurfaceMismatch) {
    struct Case {
        const char* name;
        int32_t outWidth, outHeight;
        int32_t expected;
    } cases[] = {
        {"one row taller", 20, 11, ERR_SURFACE_MISMATCH},
        {"one row shorter", 20, 9, ERR_SURFACE_MISMATCH},
        {"rows one pixel short", 19, 10, ERR_SURFACE_MISMATCH},
        {"longer rows are fine", 25, 10, 0},
    };
    for (const Case& c : cases) {
        auto host = makeSceneHost(PixelDepth::Depth16, 20, 10);
        host->output = OwnedImage(PixelDepth::Depth16, c.outWidth, c.outHeight);
        fillMarker(host->output);
        const OwnedImage before = host->output;
        EXPECT_EQ(renderFrame(*host), c.expected) << c.name;
        if (c.expected != 0) {
            EXPECT_TRUE(sameBytes(host->output, before)) << c.name;
        }
        EXPECT_EQ(host->held(), "") << c.name;
    }
}

// abortCode makes the poll return 1234. The frame stops with the background copied, checks the 4 x
// 4 layer back in and creates no stamp.
TEST(RenderFrame, CancelAtThePollKeepsTheBackgroundAndChecksTheLayerIn) {
    auto host = makeSceneHost(PixelDepth::Depth8, 40, 30);
    host->layer = OwnedImage(PixelDepth::Depth8, 4, 4);
    host->abortCode = 1234;
    EXPECT_EQ(renderFrame(*host), 1234);
    EXPECT_TRUE(sameBytes(host->output, host->input));
    EXPECT_EQ(host->callCount(Op::CheckinLayer), 1);
    EXPECT_EQ(host->callCount(Op::CreateStamp), 0);
    EXPECT_EQ(host->held(), "");
}

// Every operation of a drawing frame, failed in turn: the frame returns the code the failure
// should produce and gives back everything it held.
struct FailureCase {
    Op op;
    int32_t expected;  // for an injected code of 77
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << opName(c.op) << " failing gives " << c.expected;
}

class RenderFrameFailure : public ::testing::TestWithParam<FailureCase> {};

// A layer-shaped stamp scene with a 6 x 4 gradient layer, so the area sampler and the layer
// check-in both run.
std::unique_ptr<TestHost> layerScene() {
    RawParamValues raw = defaultRaw();
    raw.shape = popupValue(ShapeKind::Layer);
    auto host = makeSceneHost(PixelDepth::Depth8, 40, 30, raw);
    host->layer = OwnedImage(PixelDepth::Depth8, 6, 4);
    fillGradient(*host->layer);
    return host;
}

// Each operation fails in both scenes. A scene that never made the call is skipped, since the
// failure never took effect there.
TEST_P(RenderFrameFailure, ReturnsItsCodeAndReleasesEverything) {
    const FailureCase c = GetParam();
    // Shape stamps exercise the colour service; the layer scene the area sampler.
    for (bool withLayer : {false, true}) {
        auto host = withLayer ? layerScene() : makeSceneHost(PixelDepth::Depth8, 40, 30);
        host->failOn(c.op, 77);
        const int32_t rc = renderFrame(*host);
        if (host->callCount(c.op) == 0)
            continue;  // this scene never makes the call
        EXPECT_EQ(rc, c.expected) << opName(c.op) << (withLayer ? " (layer)" : "");
        EXPECT_EQ(host->held(), "") << opName(c.op) << (withLayer ? " (layer)" : "");
    }
}

// renderFrame may or may not let the thrown int32_t escape. If it does, the code must be the one
// thrown, and in both cases nothing may stay held.
TEST_P(RenderFrameFailure, AThrownCodeStillReleasesEverything) {
    const FailureCase c = GetParam();
    for (bool withLayer : {false, true}) {
        auto host = withLayer ? layerScene() : makeSceneHost(PixelDepth::Depth16, 40, 30);
        host->throwOn(c.op, ERR_BAD_CALLBACK_PARAM);
        try {
            renderFrame(*host);
        } catch (int32_t code) {
            EXPECT_EQ(code, ERR_BAD_CALLBACK_PARAM);
        }
        EXPECT_EQ(host->held(), "") << opName(c.op) << (withLayer ? " (layer)" : "");
    }
}

// Most failures return the injected 77. The first five operations listed give
// ERR_BAD_CALLBACK_PARAM instead, and a failed CheckinLayer still gives 0. Each case is named
// after its operation.
INSTANTIATE_TEST_SUITE_P(
    EveryOperation, RenderFrameFailure,
    ::testing::Values(FailureCase{Op::FrameParams, ERR_BAD_CALLBACK_PARAM},
                      FailureCase{Op::CheckoutInput, ERR_BAD_CALLBACK_PARAM},
                      FailureCase{Op::CheckoutOutput, ERR_BAD_CALLBACK_PARAM},
                      FailureCase{Op::AcquireWorld, ERR_BAD_CALLBACK_PARAM},
                      FailureCase{Op::PixelFormat, ERR_BAD_CALLBACK_PARAM},
                      FailureCase{Op::Copy, 77}, FailureCase{Op::CheckoutLayer, 77},
                      FailureCase{Op::PollAbort, 77}, FailureCase{Op::CreateStamp, 77},
                      FailureCase{Op::AreaSample, 77}, FailureCase{Op::CheckinLayer, 0},
                      FailureCase{Op::CheckoutPath, 77}, FailureCase{Op::PathIsOpen, 77},
                      FailureCase{Op::PathSegmentCount, 77}, FailureCase{Op::PathPrepare, 77},
                      FailureCase{Op::PathLength, 77}, FailureCase{Op::PathEvaluate, 77},
                      FailureCase{Op::PathRelease, 77}, FailureCase{Op::AcquireColor, 77},
                      FailureCase{Op::RgbToHls, 77}, FailureCase{Op::HlsToRgb, 77},
                      FailureCase{Op::SubpixelSample, 77}, FailureCase{Op::Progress, 77},
                      FailureCase{Op::ReleaseColor, 77}, FailureCase{Op::DisposeStamp, 77},
                      FailureCase{Op::CheckinPath, 77}, FailureCase{Op::ReleaseWorld, 77}),
    [](const auto& info) { return std::string(opName(info.param.op)); });

// A failed Clear ends the frame with its own code before any path is checked out.
TEST(RenderFrame, FailedClearEndsTheFrameWithItsCode) {
    auto host = makeSceneHost(PixelDepth::Depth8, 40, 30);
    host->params.background = BackgroundMode::OnTransparent;
    host->failOn(Op::Clear, 91);
    EXPECT_EQ(renderFrame(*host), 91);
    EXPECT_EQ(host->callCount(Op::CheckoutPath), 0);
    EXPECT_EQ(host->held(), "");
}

}  // namespace
}  // namespace mst::test
