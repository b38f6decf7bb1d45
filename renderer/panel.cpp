/*
 * Connects the plug-in's declared parameters to command-line options. PARAM_OPTIONS gives one
 * option for each parameter that has one, with its kind and PF type taken from the parameter
 * table. Panel::declare runs the plug-in's setup in a StandinHost and checks the declared count,
 * ids and types against that table. The other functions move values between option text and a
 * PF_ParamDef: they parse text into a range-checked ParamValue, store it in or read it from the
 * definition, write ranges, defaults and values as text, and print the whole panel as a table.
 */
#include "renderer/panel.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <sstream>

#include "host/entry_point.h"
#include "host/param_types.h"
#include "pixel/pixel_types.h"
#include "renderer/errors.h"
#include "standin_host/standin_host.h"

namespace mst {

namespace {

// Slider maps to Integer and FloatSlider to Real. Color, Path and Layer leave the switch and get
// OptionKind::Color; no entry of PARAM_OPTIONS names PATH or LAYER.
constexpr OptionKind optionKindOf(ParamKind kind) {
    switch (kind) {
        case ParamKind::Angle:
            return OptionKind::Angle;
        case ParamKind::Slider:
            return OptionKind::Integer;
        case ParamKind::Percent:
            return OptionKind::Percent;
        case ParamKind::FloatSlider:
            return OptionKind::Real;
        case ParamKind::Checkbox:
            return OptionKind::Checkbox;
        case ParamKind::Popup:
            return OptionKind::Popup;
        case ParamKind::Color:
        case ParamKind::Path:
        case ParamKind::Layer:
            break;
    }
    return OptionKind::Color;
}

// An option for parameter `id`: its unit and declaration follow from the parameter table.
constexpr ParamOption option(ParamId id, const char* name, const char* valueName, const char* help,
                             const char* dropPrefix = "") {
    // The kind comes from paramSpec, so an entry's OptionKind and PF type always agree with the
    // parameter table.
    const ParamKind kind = paramSpec(id).kind;
    return {id, name, valueName, optionKindOf(kind), paramTypeOf(kind), help, dropPrefix};
}

}  // namespace

// Each entry's id keys the lookup in paramOption. The "On " passed for BACKGROUND is removed from
// the start of its choice labels before they become option words.
const std::array<ParamOption, PARAM_OPTION_COUNT> PARAM_OPTIONS{
    option(OFFSET, "--offset", "DEG",
           "where the first stamp sits on a closed path, as a turn in degrees"),
    option(NUMBER, "--number", "N", "stamps along the path"),
    option(LENGTH, "--length", "PCT", "share of the stamps visible at once"),
    option(
        TIME, "--time", "PCT",
        "where the visible stamps are: they grow in from the path's start and run out at its end"),
    option(WIDTH, "--width", "PX", "stamp width in pixels"),
    option(ANGLE, "--angle", "DEG", "stamp rotation, added to the path's direction"),
    option(FIXED_ANGLE, "--fixed-angle", "",
           "keep every stamp at --angle instead of turning it with the path"),
    option(SHAPE, "--shape", "", "stamp shape; layer stamps scaled copies of --layer"),
    option(INNER, "--inner", "PCT", "hole in circles and polygons, as a share of their radius"),
    option(N_SIDES, "--sides", "N", "polygon sides"),
    option(EDGE_THICKNESS, "--edge-thickness", "PX",
           "edge ring of circles and polygons; 0 for none"),
    option(EDGE_MODE, "--edge-mode", "",
           "edge colour: the stamp's colour made lighter or darker, or --edge-color"),
    option(EDGE_LIGHTNESS, "--edge-lightness", "X", "edge lightness with --edge-mode lightness"),
    option(EDGE_COLOR, "--edge-color", "RRGGBB",
           "edge colour with --edge-mode color, as hex digits"),
    option(COLOR_BLEND_MODE, "--blend-mode", "", "how the sampled colour tints layer stamps"),
    option(COLOR_OPACITY, "--color-opacity", "PCT", "strength of that tint"),
    option(BACKGROUND, "--background", "", "what the stamps are drawn over", "On "),
};

// A linear search. An id with no entry, such as PATH or LAYER, throws std::out_of_range rather
// than UsageError.
const ParamOption& paramOption(ParamId id) {
    for (const ParamOption& o : PARAM_OPTIONS) {
        if (o.id == id)
            return o;
    }
    throw std::out_of_range("no option for parameter " + std::to_string(id));
}

Panel Panel::declare() {
    StandinHost host(EntryPointFunc);
    // setUp runs the plug-in through EntryPointFunc; a nonzero result stops here before any
    // declaration is read.
    if (const PF_Err err = host.setUp()) {
        throw RunError("the plug-in's setup failed with error " + std::to_string(err));
    }
    const size_t expected = DECLARED_PARAM_COUNT;
    // The count must match exactly, and each declaration's id must equal its 1-based position, so
    // defs_ can be indexed by ParamId; this loop never fills slot 0.
    if (host.declared.size() != expected) {
        throw RunError("the plug-in declared " + std::to_string(host.declared.size()) +
                       " parameters; this program knows " + std::to_string(expected));
    }
    Panel panel;
    for (size_t i = 0; i < expected; ++i) {
        const PF_ParamDef& def = host.declared[i];
        if (def.id != static_cast<int32_t>(i + 1)) {
            throw RunError("the plug-in's parameter " + std::to_string(i + 1) + " has id " +
                           std::to_string(def.id));
        }
        panel.defs_[i + 1] = def;
    }
    // Each optioned parameter, and PATH and LAYER, must have the PF type this program expects, so
    // the union member read for it later matches its declaration.
    auto expectType = [&panel](ParamId id, PF_ParamType type) {
        if (panel.def(id).param_type != type) {
            throw RunError(std::string("the plug-in declares \"") + panel.def(id).name +
                           "\" as a parameter of another type than this program expects");
        }
    };
    for (const ParamOption& o : PARAM_OPTIONS)
        expectType(o.id, o.type);
    expectType(PATH, PF_Param_PATH);
    expectType(LAYER, PF_Param_LAYER);
    return panel;
}

std::vector<std::string> choiceLabels(const PF_ParamDef& def) {
    std::vector<std::string> labels;
    // A null names pointer counts as empty text, which gives a single empty label.
    const std::string texts = def.u.pd.namesptr != nullptr ? def.u.pd.namesptr : "";
    size_t begin = 0;
    for (;;) {
        // Splits at every '|'. With no bar left, npos − begin takes the rest of the text, and two
        // adjacent bars give an empty label: "A|B" gives "A" and "B".
        const size_t bar = texts.find('|', begin);
        labels.push_back(texts.substr(begin, bar - begin));
        if (bar == std::string::npos)
            break;
        begin = bar + 1;
    }
    return labels;
}

std::vector<std::string> choiceWords(const ParamOption& option, const PF_ParamDef& def) {
    std::vector<std::string> words;
    const std::string prefix = option.dropPrefix;
    // With the prefix "On ", a label "On Top Left" becomes "top-left". The prefix is removed only
    // at the start; then spaces become hyphens and letters go to lower case.
    for (std::string label : choiceLabels(def)) {
        if (!prefix.empty() && label.rfind(prefix, 0) == 0)
            label.erase(0, prefix.size());
        for (char& c : label) {
            c = c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        words.push_back(label);
    }
    return words;
}

OptionRange optionRange(const ParamOption& option, const PF_ParamDef& def) {
    // Percent limits are 16.16 fixed values divided by 65536, so a valid_max of 6553600 gives 100.
    // Popup ranges run from 1 to the choice count because choices are numbered from 1.
    switch (option.kind) {
        case OptionKind::Angle:
            return {ANGLE_MIN_DEGREES, ANGLE_MAX_DEGREES};
        case OptionKind::Integer:
            return {static_cast<double>(def.u.sd.valid_min),
                    static_cast<double>(def.u.sd.valid_max)};
        case OptionKind::Percent:
            return {def.u.fd.valid_min / 65536.0, def.u.fd.valid_max / 65536.0};
        case OptionKind::Real:
            return {def.u.fs_d.valid_min, def.u.fs_d.valid_max};
        case OptionKind::Popup:
            return {1.0, static_cast<double>(def.u.pd.num_choices)};
        case OptionKind::Checkbox:
            return {0.0, 1.0};
        case OptionKind::Color:
            return {0.0, 0xFFFFFF};
    }
    return {0.0, 0.0};
}

std::string numberText(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string floatText(float value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

namespace {

std::string joinWords(const std::vector<std::string>& words, const char* separator) {
    std::string s;
    for (size_t i = 0; i < words.size(); ++i)
        s += (i ? separator : "") + words[i];
    return s;
}

std::string hexColor(const PF_Pixel8& c) {
    char text[8];
    // Two lowercase hex digits for each channel, red then green then blue; alpha is not written.
    std::snprintf(text, sizeof text, "%02x%02x%02x", c.red, c.green, c.blue);
    return text;
}

}  // namespace

std::string rangeText(const ParamOption& option, const PF_ParamDef& def) {
    switch (option.kind) {
        case OptionKind::Popup:
            return joinWords(choiceWords(option, def), "|");
        case OptionKind::Checkbox:
            return "on or off";
        case OptionKind::Color:
            return "000000 to ffffff";
        case OptionKind::Real:
            // Float slider limits go through floatText so they print as declared.
            return floatText(def.u.fs_d.valid_min) + " to " + floatText(def.u.fs_d.valid_max);
        default: {
            // Angle and Integer print the limits optionRange gives, through numberText.
            const OptionRange r = optionRange(option, def);
            return numberText(r.min) + " to " + numberText(r.max);
        }
    }
}

std::string defaultText(const ParamOption& option, const PF_ParamDef& def) {
    switch (option.kind) {
        case OptionKind::Angle:
            // Angle and percent defaults are 16.16 fixed, so a stored 2949120 prints as 45.
            return numberText(def.u.ad.dephault / 65536.0);
        case OptionKind::Integer:
            return std::to_string(def.u.sd.dephault);
        case OptionKind::Percent:
            return numberText(def.u.fd.dephault / 65536.0);
        case OptionKind::Real:
            return floatText(def.u.fs_d.dephault);
        case OptionKind::Checkbox:
            return def.u.bd.dephault ? "on" : "off";
        case OptionKind::Popup: {
            const std::vector<std::string> words = choiceWords(option, def);
            // Popup defaults are 1-based; a default outside the choices prints "?".
            const int32_t i = def.u.pd.dephault - 1;
            return i >= 0 && i < static_cast<int32_t>(words.size()) ? words[static_cast<size_t>(i)]
                                                                    : "?";
        }
        case OptionKind::Color:
            return hexColor(def.u.cd.dephault);
    }
    return "";
}

double parseReal(const std::string& option, const std::string& text) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // A leading '+' is skipped because from_chars does not take one; a leading '-' is still
    // accepted. Empty text, or text that is only "+", ends as first == last and is refused.
    if (first != last && *first == '+')
        ++first;
    double value = 0.0;
    const auto result = std::from_chars(first, last, value);
    if (result.ec == std::errc::result_out_of_range) {
        throw UsageError(option + " " + text + " is out of range");
    }
    // Out of range is checked first, so "1e999" is reported as out of range. "inf" and "nan" parse
    // but fail the isfinite test, so they are called not a number. Trailing text such as "2x"
    // leaves ptr short of the end.
    if (first == last || result.ec != std::errc() || result.ptr != last || !std::isfinite(value)) {
        throw UsageError(option + ": '" + text + "' is not a number");
    }
    return value;
}

int64_t parseWhole(const std::string& option, const std::string& text) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+')
        ++first;
    int64_t value = 0;
    const auto result = std::from_chars(first, last, value);
    if (result.ec == std::errc::result_out_of_range) {
        throw UsageError(option + " " + text + " is out of range");
    }
    // Integer from_chars stops at the first character that is not a digit, so "12.5" leaves ptr at
    // the '.' and is refused as not a whole number.
    if (first == last || result.ec != std::errc() || result.ptr != last) {
        throw UsageError(option + ": '" + text + "' is not a whole number");
    }
    return value;
}

int32_t parseWholeIn(const std::string& option, const std::string& text, int64_t min, int64_t max) {
    const int64_t v = parseWhole(option, text);
    // The message gives both limits, so a value of 0 with limits 1 and 10 reads "it takes 1 to
    // 10".
    if (v < min || v > max) {
        throw UsageError(option + " " + text + " is out of range: it takes " + std::to_string(min) +
                         " to " + std::to_string(max));
    }
    return static_cast<int32_t>(v);
}

ParamValue parseParamValue(const ParamOption& option, const PF_ParamDef& def,
                           const std::string& text, const std::string& where) {
    // A non-empty `where` names the value in every message instead of the option name.
    const std::string name = where.empty() ? std::string(option.name) : where;
    auto outOfRange = [&] {
        throw UsageError(name + " " + text + " is out of range: \"" + def.name + "\" takes " +
                         rangeText(option, def));
    };
    ParamValue v;
    switch (option.kind) {
        case OptionKind::Angle:
        case OptionKind::Percent:
        case OptionKind::Real: {
            v.number = parseReal(name, text);
            const OptionRange r = optionRange(option, def);
            // The negated test also refuses NaN. Angles are checked against ANGLE_MIN_DEGREES and
            // ANGLE_MAX_DEGREES, and percents against the declared limits divided by 65536.
            if (!(v.number >= r.min && v.number <= r.max))
                outOfRange();
            return v;
        }
        case OptionKind::Integer: {
            const int64_t n = parseWhole(name, text);
            // The whole number is compared with the declared limits as int64_t, so an oversized
            // value is refused before it is stored as a double.
            if (n < def.u.sd.valid_min || n > def.u.sd.valid_max)
                outOfRange();
            v.number = static_cast<double>(n);
            return v;
        }
        case OptionKind::Checkbox: {
            // Empty text means on, so an option given without a value turns the checkbox on. Only
            // off, false and 0 are accepted otherwise.
            if (text == "on" || text == "true" || text == "1" || text.empty()) {
                v.on = true;
            } else if (text != "off" && text != "false" && text != "0") {
                throw UsageError(name + ": '" + text + "' is not on or off");
            }
            return v;
        }
        case OptionKind::Popup: {
            const std::vector<std::string> words = choiceWords(option, def);
            // The text must equal one of the lowercased words exactly, and the stored choice is
            // 1-based: the first word gives 1.
            const auto it = std::find(words.begin(), words.end(), text);
            if (it == words.end()) {
                throw UsageError(name + ": '" + text + "' is not a choice; \"" + def.name +
                                 "\" takes " + joinWords(words, ", "));
            }
            v.choice = static_cast<int32_t>(it - words.begin()) + 1;
            return v;
        }
        case OptionKind::Color: {
            std::string hex = text;
            // One leading '#' is dropped, and exactly six hex digits must remain. "ff8000" gives
            // red 255, green 128 and blue 0, and the first field, alpha, is always 255.
            if (!hex.empty() && hex[0] == '#')
                hex.erase(0, 1);
            const bool digits = hex.size() == 6 &&
                                std::all_of(hex.begin(), hex.end(),
                                            [](unsigned char c) { return std::isxdigit(c) != 0; });
            if (!digits) {
                throw UsageError(name + ": '" + text +
                                 "' is not a colour; give six hex digits RRGGBB, as ff8000");
            }
            const auto rgb = static_cast<uint32_t>(std::stoul(hex, nullptr, 16));
            v.color = PF_Pixel8{255, static_cast<uint8_t>(rgb >> 16),
                                static_cast<uint8_t>((rgb >> 8) & 0xFF),
                                static_cast<uint8_t>(rgb & 0xFF)};
            return v;
        }
    }
    return v;
}

// Degrees and percentages become 16.16 rounded to nearest (toFixed, the effect's own
// rounding). A float slider value is kept as the double it is, as the panel keeps a typed
// value; left out, the option keeps the declared default (for "Edge Lightness" the
// single-precision 1.2 widened, not the double 1.2).
void applyParamValue(const ParamOption& option, PF_ParamDef& def, const ParamValue& value) {
    switch (option.kind) {
        case OptionKind::Angle:
            def.u.ad.value = toFixed(value.number);
            return;
        case OptionKind::Integer:
            // Integer values hold whole numbers, so for values from parseParamValue the cast drops
            // nothing.
            def.u.sd.value = static_cast<int32_t>(value.number);
            return;
        case OptionKind::Percent:
            def.u.fd.value = toFixed(value.number);
            return;
        case OptionKind::Real:
            def.u.fs_d.value = value.number;
            return;
        case OptionKind::Checkbox:
            def.u.bd.value = value.on ? 1 : 0;
            return;
        case OptionKind::Popup:
            def.u.pd.value = value.choice;
            return;
        case OptionKind::Color:
            def.u.cd.value = value.color;
            return;
    }
}

// Does the reverse of applyParamValue: 16.16 fixed values are divided by 65536, so a stored 32768
// reads back as 0.5.
ParamValue paramValueOf(const ParamOption& option, const PF_ParamDef& def) {
    ParamValue v;
    switch (option.kind) {
        case OptionKind::Angle:
            v.number = def.u.ad.value / 65536.0;
            break;
        case OptionKind::Integer:
            v.number = def.u.sd.value;
            break;
        case OptionKind::Percent:
            v.number = def.u.fd.value / 65536.0;
            break;
        case OptionKind::Real:
            v.number = def.u.fs_d.value;
            break;
        case OptionKind::Checkbox:
            v.on = def.u.bd.value != 0;
            break;
        case OptionKind::Popup:
            v.choice = def.u.pd.value;
            break;
        case OptionKind::Color:
            v.color = def.u.cd.value;
            break;
    }
    return v;
}

std::string paramValueText(const ParamOption& option, const PF_ParamDef& def,
                           const ParamValue& value) {
    // Angle, Integer, Percent and Real values print through numberText, the shortest text that
    // reads back as the same value. A popup value outside the choices prints "?".
    switch (option.kind) {
        case OptionKind::Checkbox:
            return value.on ? "on" : "off";
        case OptionKind::Popup: {
            const std::vector<std::string> words = choiceWords(option, def);
            const int32_t i = value.choice - 1;
            return i >= 0 && i < static_cast<int32_t>(words.size()) ? words[static_cast<size_t>(i)]
                                                                    : "?";
        }
        case OptionKind::Color:
            return hexColor(value.color);
        default:
            return numberText(value.number);
    }
}

void setParamFromText(const ParamOption& option, PF_ParamDef& def, const std::string& text) {
    // The value is stored only after parsing succeeds, so text that throws leaves `def` as it was.
    applyParamValue(option, def, parseParamValue(option, def, text));
}

std::string panelTable(const Panel& panel) {
    struct Row {
        std::string index, label, type, range, slider, dflt, option, choices;
    };
    std::vector<Row> rows;
    rows.push_back({"#", "Label", "Type", "Valid range", "Slider range", "Default", "Option", ""});
    // Rows run from PATH up to, but not including, PARAM_COUNT. Path and layer rows are finished
    // here and skip the option lookup below, which would throw for them.
    for (int32_t i = PATH; i < PARAM_COUNT; ++i) {
        const auto id = static_cast<ParamId>(i);
        const PF_ParamDef& d = panel.def(id);
        Row row;
        row.index = std::to_string(i);
        row.label = d.name;
        row.range = row.slider = "-";
        switch (d.param_type) {
            case PF_Param_PATH:
                row.type = "path";
                row.dflt =
                    d.u.path_d.dephault == 0 ? "no mask" : std::to_string(d.u.path_d.dephault);
                row.option = "--path DATA | --path-file FILE";
                rows.push_back(row);
                continue;
            case PF_Param_LAYER:
                row.type = "layer";
                row.dflt = d.u.ld.dephault == PF_LayerDefault_NONE ? "none" : "the effect's layer";
                row.option = "--layer FILE";
                rows.push_back(row);
                continue;
            default:
                break;
        }
        const ParamOption& o = paramOption(id);
        row.option = o.name;
        if (*o.valueName != '\0')
            row.option += std::string(" ") + o.valueName;
        row.dflt = defaultText(o, d);
        switch (d.param_type) {
            case PF_Param_ANGLE:
                row.type = "angle";
                row.range = "any (degrees)";
                // The degree sign takes two bytes in UTF-8, which the width count below allows
                // for.
                row.dflt += "°";
                break;
            case PF_Param_SLIDER:
                row.type = "slider";
                row.range = rangeText(o, d);
                row.slider =
                    std::to_string(d.u.sd.slider_min) + " to " + std::to_string(d.u.sd.slider_max);
                break;
            case PF_Param_FIX_SLIDER: {
                // When the percent display flag is set, " %" follows the valid range, the slider
                // range and the default.
                const bool percent = (d.u.fd.display_flags & PF_ValueDisplayFlag_PERCENT) != 0;
                const std::string unit = percent ? " %" : "";
                row.type = "fixed slider";
                row.range = rangeText(o, d) + unit;
                row.slider = numberText(d.u.fd.slider_min / 65536.0) + " to " +
                             numberText(d.u.fd.slider_max / 65536.0) + unit;
                row.dflt += unit;
                break;
            }
            case PF_Param_FLOAT_SLIDER:
                row.type = "float slider";
                row.range = rangeText(o, d);
                row.slider =
                    floatText(d.u.fs_d.slider_min) + " to " + floatText(d.u.fs_d.slider_max);
                break;
            case PF_Param_CHECKBOX:
                row.type = "checkbox";
                break;
            case PF_Param_POPUP: {
                row.type = "popup";
                const std::vector<std::string> labels = choiceLabels(d);
                const std::vector<std::string> words = choiceWords(o, d);
                // Each choice shows its 1-based number, its declared label and its option word,
                // for example "1 On Top (top)" when the prefix is dropped. The default is then
                // shown as its number and label.
                for (size_t c = 0; c < labels.size(); ++c) {
                    row.choices += (c ? ", " : "") + std::to_string(c + 1) + " " + labels[c] +
                                   " (" + words[c] + ")";
                }
                const int32_t k = d.u.pd.dephault - 1;
                if (k >= 0 && k < static_cast<int32_t>(labels.size())) {
                    row.dflt = std::to_string(k + 1) + " " + labels[static_cast<size_t>(k)];
                }
                break;
            }
            case PF_Param_COLOR:
                row.type = "color";
                break;
            default:
                row.type = "?";
                break;
        }
        rows.push_back(row);
    }

    // Column widths count characters, not bytes (the degree sign is two bytes).
    auto width = [](const std::string& s) {
        // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "45°" counts 3.
        return static_cast<size_t>(
            std::count_if(s.begin(), s.end(), [](unsigned char c) { return (c & 0xC0) != 0x80; }));
    };
    // Only the first six columns are aligned. The option ends each line, and choices go on a line
    // of their own, indented past the index column.
    std::array<size_t, 6> w{};
    for (const Row& r : rows) {
        const std::array<const std::string*, 6> cells{&r.index, &r.label,  &r.type,
                                                      &r.range, &r.slider, &r.dflt};
        for (size_t c = 0; c < cells.size(); ++c)
            w[c] = std::max(w[c], width(*cells[c]));
    }
    std::ostringstream out;
    for (const Row& r : rows) {
        const std::array<const std::string*, 6> cells{&r.index, &r.label,  &r.type,
                                                      &r.range, &r.slider, &r.dflt};
        for (size_t c = 0; c < cells.size(); ++c) {
            // Each cell is padded to the width of its column's widest cell, plus two spaces.
            out << *cells[c] << std::string(w[c] - width(*cells[c]) + 2, ' ');
        }
        out << r.option << '\n';
        if (!r.choices.empty()) {
            out << std::string(w[0] + 2, ' ') << "choices: " << r.choices << '\n';
        }
    }
    return out.str();
}

}  // namespace mst
