// The direct engine against the plug-in engine: every reference frame, and a seeded random set
// of scenes over every shape, depth, blend mode, edge mode, background, layer or none, draft
// ratio, open and closed paths and stamps partly outside the frame, each drawn by one thread
// and by several. Every byte must agree.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "host/entry_point.h"
#include "renderer/direct_engine.h"
#include "renderer/errors.h"
#include "renderer/plugin_engine.h"
#include "renderer_fixture.h"
#include "standin_host/reference_frames.h"

namespace mst::test {
namespace {

// What one scene holds; the request points into it.
struct EngineScene {
    std::string name;
    OwnedImage input;
    std::optional<OwnedImage> layer;
    MaskPath path;
    PanelValues values;
    int32_t downsample = 1;

    FrameRequest request() const {
        FrameRequest r;
        r.input = &input;
        r.layer = layer ? &*layer : nullptr;
        r.path = &path;
        r.params = panelParamDefs(EntryPointFunc, values);
        r.downsample = downsample;
        return r;
    }
};

// The scene through the plug-in engine and through the direct engine with 1 and 3 threads;
// each engine is new, so nothing of an earlier scene is kept.
void expectEnginesAgree(const EngineScene& scene, const MathFunctions& math,
                        const OwnedImage* stored = nullptr) {
    SCOPED_TRACE(scene.name);
    const FrameRequest request = scene.request();
    const OwnedImage plugin = makePluginEngine(uint64_t{1} << 32, math)->render(request, nullptr);
    if (stored != nullptr) {
        ASSERT_TRUE(sameImage(plugin, *stored)) << "plug-in engine against the stored frame";
    }
    for (int32_t threads : {1, 3}) {
        const OwnedImage direct =
            makeDirectEngine(threads, uint64_t{1} << 32, math)->render(request, nullptr);
        ASSERT_TRUE(sameImage(direct, plugin)) << threads << " thread(s)";
    }
}

TEST(Engines, AgreeOnEveryReferenceFrame) {
    for (const ReferenceFrame& frame : referenceFrames()) {
        EngineScene scene;
        scene.name = frame.name;
        scene.input = referenceSource(frame.depth);
        scene.layer = referenceLayer(frame.depth);
        scene.path = maskPathOf(*referenceMask(frame.mask));
        scene.values = frame.values;
        scene.values.path = FRAME_MASK_ID;
        std::optional<OwnedImage> stored;
        std::string error;
        const std::string golden = std::string(MST_GOLDEN_DIR) + "/" + frame.name + ".mstf";
        if (std::filesystem::exists(golden)) {
            stored = readFrameFile(golden, error);
            ASSERT_TRUE(stored) << error;
        }
        expectEnginesAgree(scene, referenceMath(), stored ? &*stored : nullptr);
    }
}

// A random scene: sizes, images, path and every parameter drawn from `random`.
EngineScene randomScene(std::mt19937& random, int index) {
    auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    auto real = [&](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(random);
    };
    EngineScene s;
    const PixelDepth depth = static_cast<PixelDepth>(below(3));
    const int32_t w = 16 + below(64), h = 12 + below(48);
    // Sources: opaque, with transparent holes, or with partial alpha everywhere.
    const int sourceKind = below(3);
    s.input = OwnedImage(depth, w, h, below(2) * 3);
    const uint32_t seed = static_cast<uint32_t>(random());
    fillFrom8(s.input, [&](int32_t x, int32_t y) {
        const uint32_t n =
            (static_cast<uint32_t>(x) * 73856093u) ^ (static_cast<uint32_t>(y) * 19349663u) ^ seed;
        const uint8_t alpha = sourceKind == 0   ? 255
                              : sourceKind == 1 ? ((x / 5 + y / 4) % 3 == 0 ? 0 : 255)
                                                : static_cast<uint8_t>(1 + n % 255);
        return Pixel8{alpha, static_cast<uint8_t>(x * 9 + y), static_cast<uint8_t>(n >> 8),
                      static_cast<uint8_t>(y * 13 + (n >> 16) % 7)};
    });
    if (below(3) != 0) {
        const int32_t lw = 1 + below(24), lh = 1 + below(24);
        s.layer = OwnedImage(depth, lw, lh);
        fillFrom8(*s.layer, [&](int32_t x, int32_t y) {
            const uint8_t alpha =
                static_cast<uint8_t>((x + 2 * y) % 5 == 0 ? 0 : 60 + 40 * (x % 5));
            return Pixel8{alpha, static_cast<uint8_t>(255 - 11 * x), static_cast<uint8_t>(17 * y),
                          static_cast<uint8_t>(90 + 7 * (x ^ y))};
        });
    }
    // A path of lines and curves, some of it outside the frame, open or closed.
    const int points = 2 + below(5);
    s.path.closed = below(2) == 0;
    s.path.start = {real(-0.2 * w, 1.2 * w), real(-0.2 * h, 1.2 * h)};
    for (int i = 0; i < points; ++i) {
        const PathPoint end{real(-0.2 * w, 1.2 * w), real(-0.2 * h, 1.2 * h)};
        const PathPoint from = i == 0 ? s.path.start : s.path.segments.back().end;
        if (below(2) == 0) {
            s.path.segments.push_back(
                {{from.x + (end.x - from.x) / 3, from.y + (end.y - from.y) / 3},
                 {from.x + 2 * (end.x - from.x) / 3, from.y + 2 * (end.y - from.y) / 3},
                 end});
        } else {
            s.path.segments.push_back({{real(0, w), real(0, h)}, {real(0, w), real(0, h)}, end});
        }
    }
    PanelValues& v = s.values;
    v.path = FRAME_MASK_ID;
    v.shape = static_cast<ShapeKind>(1 + below(SHAPE_KIND_COUNT));
    v.number = 1 + below(24);
    v.width = real(1.0, 0.8 * w);
    v.offset = real(-360, 720);
    v.length = below(4) == 0 ? 100 : real(0, 100);
    v.time = below(4) == 0 ? 50 : real(1, 99);
    // Now and then a fixed right angle, where every position is a whole one.
    v.fixedAngle = below(3) == 0;
    v.angle = v.fixedAngle && below(2) == 0 ? 90.0 * below(4) : real(-180, 360);
    v.inner = below(2) == 0 ? 0 : real(0, 90);
    v.sides = 3 + below(16);
    v.edgeThickness = below(5);
    v.edgeMode = static_cast<EdgeMode>(1 + below(EDGE_MODE_COUNT));
    v.edgeLightness = real(0, 5);
    v.edgeColor = {static_cast<uint8_t>(below(256)), static_cast<uint8_t>(below(256)),
                   static_cast<uint8_t>(below(256)), static_cast<uint8_t>(below(256))};
    v.blendMode = static_cast<BlendMode>(1 + below(BLEND_MODE_COUNT));
    v.colorOpacity = below(4) == 0 ? 0 : real(0, 100);
    v.background = static_cast<BackgroundMode>(1 + below(BACKGROUND_MODE_COUNT));
    s.downsample = below(2) == 0 ? 1 : 1 + below(4);
    s.name =
        "random scene " + std::to_string(index) + ": depth " +
        std::to_string(static_cast<int>(depth)) + ", shape " + std::to_string(popupValue(v.shape)) +
        ", blend " + std::to_string(popupValue(v.blendMode)) + ", background " +
        std::to_string(popupValue(v.background)) + (s.layer ? ", layer" : ", no layer") +
        (s.path.closed ? ", closed" : ", open") + ", downsample " + std::to_string(s.downsample);
    return s;
}

TEST(Engines, AgreeOnRandomScenes) {
    std::mt19937 random(20240915);
    for (int i = 0; i < 200; ++i)
        expectEnginesAgree(randomScene(random, i), standardMath());
}

// A frame the effect cannot make fails the same way in both engines: a stamp beyond the
// host's memory is out of memory.
TEST(Engines, FailTheSameWay) {
    EngineScene scene;
    scene.name = "huge stamp";
    scene.input = testPicture(PixelDepth::Depth8, 32, 24);
    scene.path = parseSvgPath("M 4 4 L 28 20");
    scene.values.path = FRAME_MASK_ID;
    scene.values.width = 4000;
    const FrameRequest request = scene.request();
    std::string messages[2];
    const std::unique_ptr<FrameEngine> engines[2] = {makePluginEngine(uint64_t{1} << 20),
                                                     makeDirectEngine(2, uint64_t{1} << 20)};
    for (int e = 0; e < 2; ++e) {
        try {
            engines[e]->render(request, nullptr);
        } catch (const RunError& error) {
            messages[e] = error.what();
        }
    }
    EXPECT_EQ(messages[0], "the effect failed: out of memory (error 4)");
    EXPECT_EQ(messages[1], messages[0]);
}

// A progress report answered with a cancel ends the frame in both engines.
TEST(Engines, CancelThroughProgress) {
    EngineScene scene;
    scene.name = "cancelled";
    scene.input = testPicture(PixelDepth::Depth16, 40, 30);
    scene.path = parseSvgPath("M 4 4 L 36 26");
    scene.values.path = FRAME_MASK_ID;
    scene.values.number = 8;
    const FrameRequest request = scene.request();
    const std::unique_ptr<FrameEngine> engines[2] = {makePluginEngine(), makeDirectEngine(2)};
    for (const auto& engine : engines) {
        int32_t reports = 0;
        auto cancelAtThird = [&reports](int32_t, int32_t) { return ++reports == 3; };
        EXPECT_THROW(engine->render(request, cancelAtThird), RunError);
        EXPECT_EQ(reports, 3);
    }
}

// The request's cancel stops a layer stamp between its area samples (a stamp of 100 x 100
// takes 10,000 of them); a cancel never asked for draws the frame.
TEST(Engines, DirectEngineCancelsALayerStamp) {
    EngineScene scene;
    scene.name = "layer stamp";
    scene.input = testPicture(PixelDepth::Depth8, 40, 30);
    scene.layer = testPicture(PixelDepth::Depth8, 20, 20);
    scene.path = parseSvgPath("M 4 4 L 36 26");
    scene.values.path = FRAME_MASK_ID;
    scene.values.shape = ShapeKind::Layer;
    scene.values.width = 100;
    scene.values.number = 2;
    FrameRequest request = scene.request();
    int32_t asked = 0;
    request.cancelled = [&asked] { return ++asked == 2; };
    EXPECT_THROW(makeDirectEngine(2)->render(request, nullptr), RunError);
    EXPECT_EQ(asked, 2);
    request.cancelled = [] { return false; };
    const OwnedImage drawn = makeDirectEngine(2)->render(request, nullptr);
    request.cancelled = nullptr;
    EXPECT_TRUE(sameImage(drawn, makePluginEngine()->render(request, nullptr)));
}

}  // namespace
}  // namespace mst::test
