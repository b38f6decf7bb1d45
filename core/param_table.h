// Every fact about the effect's parameters, in one table: index and identifier, label, kind,
// ranges, default, popup texts, the order the pre-render checks them out and which shapes show
// them on the panel. The declarations, the pre-render, the panel handler, the stand-in host,
// the renderer and the tests all read it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/frame_params.h"
#include "pixel/blend_mode.h"
#include "pixel/pixel_types.h"

namespace mst {

// Parameter indices; each parameter's identifier equals its index. Index 0 is the effect's
// own input layer, which the host provides without a declaration.
enum ParamId : int32_t {
    INPUT = 0,
    PATH,
    OFFSET,
    NUMBER,
    LENGTH,
    TIME,
    WIDTH,
    ANGLE,
    FIXED_ANGLE,
    SHAPE,
    INNER,
    N_SIDES,
    EDGE_THICKNESS,
    EDGE_MODE,
    EDGE_LIGHTNESS,
    EDGE_COLOR,
    LAYER,
    COLOR_BLEND_MODE,
    COLOR_OPACITY,
    BACKGROUND,
    PARAM_COUNT,  // the declared parameters and the input layer
};
inline constexpr size_t DECLARED_PARAM_COUNT = PARAM_COUNT - 1;

// What a parameter is on the panel; the host's declaration follows from it.
enum class ParamKind : uint8_t {
    Path,         // a mask of the layer, none by default
    Angle,        // degrees, 0 by default
    Slider,       // a whole number
    Percent,      // 0..100 % with one decimal, held as 16.16
    FloatSlider,  // a real number with two decimals; its default is single precision
    Checkbox,     // off by default
    Popup,        // a 1-based choice among `choices`
    Color,        // an 8-bit colour
    Layer,        // another layer of the composition, none by default
};

// The shapes for which the panel shows a parameter, one bit per ShapeKind (bit 0 unused).
constexpr uint8_t shapeBit(ShapeKind shape) {
    return static_cast<uint8_t>(1u << popupValue(shape));
}
inline constexpr uint8_t CIRCLE_AND_POLYGON =
    shapeBit(ShapeKind::Circle) | shapeBit(ShapeKind::Polygon);
inline constexpr uint8_t EVERY_SHAPE = static_cast<uint8_t>((1u << (SHAPE_KIND_COUNT + 1)) - 2u);

struct ParamSpec {
    ParamId id;
    const char* label;
    ParamKind kind;
    // Slider and FloatSlider: the values the host accepts and the slider's own span.
    double validMin = 0, validMax = 0, sliderMin = 0, sliderMax = 0;
    // In the panel's units: percent, degrees, pixels, a 1-based choice, 0 or 1.
    double dflt = 0;
    const char* choices = nullptr;  // Popup: the labels, separated by '|'
    // Position among the pre-render's check-outs, from 1; 0 for the parameters the record
    // is not built from.
    int32_t checkoutOrder = 0;
    uint8_t shownFor = EVERY_SHAPE;
    // Position in the panel handler's list of streams whose hidden flag follows Shape, from
    // 1; 0 for a parameter every shape shows.
    int32_t shapeStreamOrder = 0;
    Pixel8 colorDefault{};  // Color
};

// The Edge Lightness default: the panel's 1.2 in single precision.
inline constexpr float EDGE_LIGHTNESS_DEFAULT = 1.2f;

// clang-format off
inline constexpr std::array<ParamSpec, DECLARED_PARAM_COUNT> PARAM_TABLE{{
//   id                label               kind                  valid min, max   slider min, max  default
    {PATH,             "Path",             ParamKind::Path,        0, 0,                0, 0,      0,
     nullptr, 1},
    {OFFSET,           "Offset",           ParamKind::Angle,       0, 0,                0, 0,      0,
     nullptr, 2},
    {NUMBER,           "Number",           ParamKind::Slider,      0, MAX_STAMP_COUNT,  0, 20,     5,
     nullptr, 7},
    {LENGTH,           "Length",           ParamKind::Percent,     0, 0,                0, 0,      100,
     nullptr, 13},
    {TIME,             "Time",             ParamKind::Percent,     0, 0,                0, 0,      50,
     nullptr, 12},
    {WIDTH,            "Width",            ParamKind::FloatSlider, 2, 2000,             2, 100,    100,
     nullptr, 4},
    {ANGLE,            "Angle",            ParamKind::Angle,       0, 0,                0, 0,      0,
     nullptr, 5},
    {FIXED_ANGLE,      "Fixed Angle",      ParamKind::Checkbox,    0, 0,                0, 0,      0,
     nullptr, 6},
    {SHAPE,            "Shape",            ParamKind::Popup,       0, 0,                0, 0,      1,
     "Circle|Polygon|Layer", 8},
    {INNER,            "Inner",            ParamKind::Percent,     0, 0,                0, 0,      0,
     nullptr, 11, CIRCLE_AND_POLYGON, 3},
    {N_SIDES,          "n Sides",          ParamKind::Slider,      3, 18,               3, 8,      4,
     nullptr, 9, shapeBit(ShapeKind::Polygon), 1},
    {EDGE_THICKNESS,   "Edge Thickness",   ParamKind::Slider,      0, 1000,             0, 5,      1,
     nullptr, 15, CIRCLE_AND_POLYGON, 5},
    {EDGE_MODE,        "Edge Mode",        ParamKind::Popup,       0, 0,                0, 0,      1,
     "Lightness|Color", 10, CIRCLE_AND_POLYGON, 7},
    {EDGE_LIGHTNESS,   "Edge Lightness",   ParamKind::FloatSlider, 0, 5,                0, 2,
     EDGE_LIGHTNESS_DEFAULT, nullptr, 18, CIRCLE_AND_POLYGON, 6},
    {EDGE_COLOR,       "Edge Color",       ParamKind::Color,       0, 0,                0, 0,      0,
     nullptr, 14, CIRCLE_AND_POLYGON, 4, {255, 255, 255, 255}},
    {LAYER,            "Layer",            ParamKind::Layer,       0, 0,                0, 0,      0,
     nullptr, 0, shapeBit(ShapeKind::Layer), 2},
    {COLOR_BLEND_MODE, "Color Blend Mode", ParamKind::Popup,       0, 0,                0, 0,      5,
     "Normal|Tritone|Add|Multiply|Screen|Overlay|Color Dodge|Color Burn", 17,
     shapeBit(ShapeKind::Layer), 9},
    {COLOR_OPACITY,    "Color Opacity",    ParamKind::Percent,     0, 0,                0, 0,      100,
     nullptr, 16, shapeBit(ShapeKind::Layer), 8},
    {BACKGROUND,       "Background",       ParamKind::Popup,       0, 0,                0, 0,      2,
     "On Original|On Transparent", 3},
}};
// clang-format on

constexpr const ParamSpec& paramSpec(ParamId id) {
    return PARAM_TABLE[static_cast<size_t>(id) - 1];
}

// The number of choices of a popup: its labels.
constexpr int32_t popupChoiceCount(ParamId id) {
    int32_t count = 1;
    for (const char* c = paramSpec(id).choices; *c != '\0'; ++c)
        count += *c == '|';
    return count;
}

// The label of a popup's choice (1-based), or an empty view for a choice it does not offer.
constexpr std::string_view popupChoiceLabel(ParamId id, int32_t choice) {
    std::string_view rest = paramSpec(id).choices;
    for (int32_t i = 1; choice >= 1; ++i) {
        const size_t bar = rest.find('|');
        if (i == choice)
            return rest.substr(0, bar);
        if (bar == std::string_view::npos)
            break;
        rest.remove_prefix(bar + 1);
    }
    return {};
}

// A popup's default as its enum.
template <class Popup>
constexpr Popup defaultChoice(ParamId id) {
    return static_cast<Popup>(static_cast<int32_t>(paramSpec(id).dflt));
}

// The parameters with a non-zero `column`, ordered by it.
template <int32_t ParamSpec::*column>
constexpr auto paramsOrderedBy() {
    constexpr size_t count = [] {
        size_t n = 0;
        for (const ParamSpec& s : PARAM_TABLE)
            n += s.*column != 0;
        return n;
    }();
    std::array<ParamId, count> ids{};
    for (const ParamSpec& s : PARAM_TABLE) {
        if (s.*column != 0)
            ids[static_cast<size_t>(s.*column - 1)] = s.id;
    }
    return ids;
}

// The parameters the frame record is built from, in the order the pre-render checks them out.
inline constexpr auto RECORD_PARAMS = paramsOrderedBy<&ParamSpec::checkoutOrder>();
// The streams whose hidden flag follows Shape, in the order the panel handler takes them.
inline constexpr auto SHAPE_STREAMS = paramsOrderedBy<&ParamSpec::shapeStreamOrder>();

// Whether the panel hides `id` for the chosen shape; a value the popup cannot give hides
// nothing.
constexpr bool hiddenForShape(ParamId id, ShapeKind shape) {
    const int32_t value = popupValue(shape);
    if (value < 1 || value > SHAPE_KIND_COUNT)
        return false;
    return (paramSpec(id).shownFor & shapeBit(shape)) == 0;
}

// The table's rows stand in index order, each order column is a permutation, and the popups
// offer what their enums name.
constexpr bool paramTableIsConsistent() {
    for (size_t i = 0; i < PARAM_TABLE.size(); ++i) {
        if (PARAM_TABLE[i].id != static_cast<ParamId>(i + 1))
            return false;
    }
    for (ParamId id : RECORD_PARAMS) {
        if (id == INPUT)
            return false;
    }
    size_t shapeDependent = 0;
    for (const ParamSpec& s : PARAM_TABLE)
        shapeDependent += s.shownFor != EVERY_SHAPE;
    for (ParamId id : SHAPE_STREAMS) {
        if (id == INPUT || paramSpec(id).shownFor == EVERY_SHAPE)
            return false;
    }
    if (shapeDependent != SHAPE_STREAMS.size())
        return false;
    return popupChoiceCount(SHAPE) == SHAPE_KIND_COUNT &&
           popupChoiceCount(EDGE_MODE) == EDGE_MODE_COUNT &&
           popupChoiceCount(COLOR_BLEND_MODE) == BLEND_MODE_COUNT &&
           popupChoiceCount(BACKGROUND) == BACKGROUND_MODE_COUNT;
}
static_assert(paramTableIsConsistent());

}  // namespace mst
