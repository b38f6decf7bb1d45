// A frame driven through the entry point on the stand-in host equals, byte for byte, the
// render core's own render of the same record on its test host.
#include <gtest/gtest.h>

#include "core/param_table.h"
#include "core/render_frame.h"
#include "core/test_host.h"
#include "host/plugin_data.h"
#include "image_compare.h"
#include "standin_fixture.h"

namespace mst::test {
namespace {

struct EndToEndCase {
    const char* name;
    PixelDepth depth;
    ShapeKind shape;
    EdgeMode edgeMode;
    BlendMode blendMode;
    BackgroundMode background;
    bool withLayer;
    uint32_t mask;
};

// Prints only the name, so a failing instance is reported by its scene name rather than by a dump
// of the struct's fields.
void PrintTo(const EndToEndCase& c, std::ostream* os) {
    *os << c.name;
}

// Googletest needs each instance name to be unique and made only of letters, digits and
// underscores, so every name below must keep that form.
std::string caseName(const ::testing::TestParamInfo<EndToEndCase>& info) {
    return info.param.name;
}

class EndToEnd : public ::testing::TestWithParam<EndToEndCase> {};

TEST_P(EndToEnd, EntryPointRenderEqualsTheCoreRender) {
    const EndToEndCase s = GetParam();
    // The frame size here must equal the TestHost's below, or the byte comparison cannot succeed.
    auto host = makeStandin(s.depth, 48, 36);
    if (s.withLayer) {
        host->layer = OwnedImage(s.depth, 10, 6);
        fillRamp(*host->layer);
    }
    ASSERT_EQ(host->setUp(), PF_Err_NONE);
    PanelValues v;
    v.path = s.mask;
    v.number = 7;
    v.width = 11.5;
    v.shape = s.shape;
    v.sides = 5;
    v.inner = 30;
    v.edgeThickness = 2;
    v.edgeMode = s.edgeMode;
    v.edgeColor = {255, 200, 40, 90};
    v.blendMode = s.blendMode;
    v.colorOpacity = 70;
    v.background = s.background;
    v.angle = 15;
    applyPanelValues(*host, v);

    OwnedImage viaHost;
    ASSERT_EQ(host->renderFrame(viaHost), PF_Err_NONE);
    EXPECT_EQ(host->held(), "");

    // The same record, straight from a pre-render.
    PF_PreRenderInput input{};
    PF_PreRenderOutput output{};
    PF_PreRenderCallbacks callbacks{[](PF_ProgPtr, int32_t, int32_t, const PF_RenderRequest*,
                                       int32_t, int32_t, uint32_t,
                                       PF_CheckoutResult*) { return PF_Err_NONE; }};
    PF_PreRenderExtra extra{&input, &output, &callbacks};
    ASSERT_EQ(host->smartPreRender(extra), PF_Err_NONE);
    // Copies the FrameParams out of the pre-render block, so deleting the block on the next line
    // leaves the record intact.
    const FrameParams record = static_cast<const PreRenderBlock*>(*output.pre_render_data)->params;
    host->deletePreRenderData(output);

    TestHost core(s.depth, 48, 36);
    core.input = host->input;
    core.params = record;
    core.layer = host->layer;
    const double m = 8.0;
    core.path = s.mask == SQUARE_MASK
                    ? makePolylinePath({{m, m}, {48 - m, m}, {48 - m, 36 - m}, {m, 36 - m}}, true)
                    : makePolylinePath({{2, 3}, {48 - 4.0, 36 - 5.0}}, false);
    ASSERT_EQ(renderFrame(core), PF_Err_NONE);

    // Guards against a vacuous pass where neither render draws anything.
    EXPECT_NE(viaHost.bytes(), host->input.bytes()) << "the scene draws something";
    EXPECT_TRUE(sameBytes(viaHost, core.output));
}

// Between them the seven scenes cover all three depths, three shapes, both backgrounds, both
// masks, both edge modes and four blend modes; the last one gives a polygon a layer it should not
// use.
INSTANTIATE_TEST_SUITE_P(
    Scenes, EndToEnd,
    ::testing::Values(
        EndToEndCase{"Circle8", PixelDepth::Depth8, ShapeKind::Circle, EdgeMode::Lightness,
                     BlendMode::Screen, BackgroundMode::OnOriginal, false, SQUARE_MASK},
        EndToEndCase{"Polygon16", PixelDepth::Depth16, ShapeKind::Polygon, EdgeMode::Color,
                     BlendMode::Screen, BackgroundMode::OnTransparent, false, SQUARE_MASK},
        EndToEndCase{"CircleFloatOpen", PixelDepth::DepthFloat, ShapeKind::Circle,
                     EdgeMode::Lightness, BlendMode::Screen, BackgroundMode::OnOriginal, false,
                     OPEN_MASK},
        EndToEndCase{"Layer8Overlay", PixelDepth::Depth8, ShapeKind::Layer, EdgeMode::Lightness,
                     BlendMode::Overlay, BackgroundMode::OnOriginal, true, SQUARE_MASK},
        EndToEndCase{"Layer16Tritone", PixelDepth::Depth16, ShapeKind::Layer, EdgeMode::Lightness,
                     BlendMode::Tritone, BackgroundMode::OnTransparent, true, OPEN_MASK},
        EndToEndCase{"LayerFloatColorBurn", PixelDepth::DepthFloat, ShapeKind::Layer,
                     EdgeMode::Lightness, BlendMode::ColorBurn, BackgroundMode::OnOriginal, true,
                     SQUARE_MASK},
        EndToEndCase{"PolygonFloatLayerChosen", PixelDepth::DepthFloat, ShapeKind::Polygon,
                     EdgeMode::Lightness, BlendMode::Screen, BackgroundMode::OnOriginal, true,
                     SQUARE_MASK}),
    caseName);

}  // namespace
}  // namespace mst::test
