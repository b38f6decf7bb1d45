// The parameter table's derived facts: popup labels and counts, the shapes that show each
// parameter, and the orders read from its columns.
#include "core/param_table.h"

#include <gtest/gtest.h>

#include <string_view>

namespace mst::test {
namespace {

// Choices count from one: for SHAPE, 1 and 3 have labels, while 0, 4 and a negative choice give an
// empty label.
TEST(ParamTable, PopupLabelsByChoice) {
    struct Case {
        ParamId id;
        int32_t choice;
        std::string_view label;
    } cases[] = {
        {SHAPE, 1, "Circle"},
        {SHAPE, 3, "Layer"},
        {COLOR_BLEND_MODE, popupValue(BlendMode::Overlay), "Overlay"},
        {COLOR_BLEND_MODE, popupValue(BlendMode::ColorBurn), "Color Burn"},
        {BACKGROUND, 2, "On Transparent"},
        {SHAPE, 0, ""},
        {SHAPE, 4, ""},
        {EDGE_MODE, -1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(popupChoiceLabel(c.id, c.choice), c.label) << c.id << " choice " << c.choice;
    // Counts include every choice of the popup, so they bound the valid choice values.
    EXPECT_EQ(popupChoiceCount(COLOR_BLEND_MODE), 8);
    EXPECT_EQ(popupChoiceCount(EDGE_MODE), 2);
}

// Each parameter's visibility is checked separately for all three shapes.
TEST(ParamTable, ShapesHideWhatTheyDoNotUse) {
    struct Case {
        ParamId id;
        bool hiddenForCircle, hiddenForPolygon, hiddenForLayer;
    } cases[] = {
        {N_SIDES, true, false, true},          {INNER, false, false, true},
        {EDGE_COLOR, false, false, true},      {LAYER, true, true, false},
        {COLOR_BLEND_MODE, true, true, false}, {NUMBER, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hiddenForShape(c.id, ShapeKind::Circle), c.hiddenForCircle) << c.id;
        EXPECT_EQ(hiddenForShape(c.id, ShapeKind::Polygon), c.hiddenForPolygon) << c.id;
        EXPECT_EQ(hiddenForShape(c.id, ShapeKind::Layer), c.hiddenForLayer) << c.id;
        // A shape value outside the enum, 9 here, hides no parameter.
        EXPECT_FALSE(hiddenForShape(c.id, static_cast<ShapeKind>(9))) << "unknown shape";
    }
}

TEST(ParamTable, OrdersReadFromTheirColumns) {
    // RECORD_PARAMS holds every declared parameter except one.
    EXPECT_EQ(RECORD_PARAMS.size(), DECLARED_PARAM_COUNT - 1) << "all but Layer";
    EXPECT_EQ(RECORD_PARAMS.front(), PATH);
    EXPECT_EQ(RECORD_PARAMS[2], BACKGROUND);
    EXPECT_EQ(RECORD_PARAMS.back(), EDGE_LIGHTNESS);
    EXPECT_EQ(SHAPE_STREAMS.front(), N_SIDES);
    EXPECT_EQ(SHAPE_STREAMS.back(), COLOR_BLEND_MODE);
    // The default is compared with 1.2 narrowed to float and widened back, so the table holds the
    // float-rounded value rather than the double 1.2.
    EXPECT_EQ(paramSpec(EDGE_LIGHTNESS).dflt, static_cast<double>(1.2f));
    EXPECT_EQ(defaultChoice<BlendMode>(COLOR_BLEND_MODE), BlendMode::Screen);
}

}  // namespace
}  // namespace mst::test
