/*
 * Turns a parsed shot document into a Shot and a Shot back into JSON. resolveShot first rejects
 * any name that is not a shot option. It then reads the sources, mask, output, frames, effect
 * parameters and running settings in that order through Reader, which checks each value's JSON
 * type and range and throws UsageError naming where the value came from. Later checks depend on
 * earlier fields, such as the output format found from out. Shot::paramsAt applies the parameter
 * tracks to the panel's definitions for one frame, and shotToJson writes a Shot out with absolute
 * file names.
 */
#include "renderer/shot.h"

#include <algorithm>
#include <filesystem>
#include <thread>

#include "renderer/cli_options.h"
#include "renderer/errors.h"
#include "renderer/path_file.h"

namespace mst {
namespace {

using nlohmann::json;
using Pointer = json::json_pointer;

// Reads the document's values with their types checked, each error naming where the value
// came from.
class Reader {
  public:
    // Holds references only, so the document and the panel must outlive the Reader.
    Reader(const ShotDocument& d, const Panel& panel) : d_(d), panel_(panel) {}

    // Always throws. The optional pointer names a part inside the value, such as one key of a
    // list, so the message points at that part.
    [[noreturn]] void fail(const std::string& name, const std::string& problem,
                           const Pointer& part = Pointer()) const {
        throw UsageError(d_.where(name, part) + ": " + problem);
    }
    bool has(const std::string& name) const { return d_.has(name); }

    std::string text(const std::string& name) const {
        const json& v = d_.at(name);
        if (!v.is_string())
            fail(name, "must be text (a JSON string)");
        return v.get<std::string>();
    }
    // The text is resolved to a file name through the document's fileName.
    std::string file(const std::string& name) const { return d_.fileName(name, text(name)); }
    // Accepts a JSON integer, or a float with no fractional part, so 5.0 reads as 5 but 5.5 fails.
    // Both range bounds are inclusive.
    int64_t whole(const std::string& name, int64_t min, int64_t max) const {
        const json& v = d_.at(name);
        int64_t n = 0;
        if (v.is_number_integer()) {
            n = v.get<int64_t>();
        } else if (v.is_number_float() &&
                   v.get<double>() == static_cast<double>(static_cast<int64_t>(v.get<double>()))) {
            n = static_cast<int64_t>(v.get<double>());
        } else {
            fail(name, "must be a whole number");
        }
        if (n < min || n > max) {
            fail(name, std::to_string(n) + " is out of range: it takes " + std::to_string(min) +
                           " to " + std::to_string(max));
        }
        return n;
    }
    double real(const std::string& name) const {
        const json& v = d_.at(name);
        if (!v.is_number())
            fail(name, "must be a number");
        return v.get<double>();
    }
    bool flag(const std::string& name) const {
        const json& v = d_.at(name);
        if (!v.is_boolean())
            fail(name, "must be true or false");
        return v.get<bool>();
    }
    // A word from a fixed set.
    template <class E>
    E choice(const std::string& name, const std::vector<std::pair<const char*, E>>& words) const {
        // Matches the text exactly, case included. The word list is built while searching, so it
        // is complete only when nothing matched: for depth, '10' fails with 'is not one of 8, 16,
        // 32'.
        const std::string t = text(name);
        std::string list;
        for (const auto& [word, value] : words) {
            if (t == word)
                return value;
            list += (list.empty() ? "" : ", ") + std::string(word);
        }
        fail(name, "'" + t + "' is not one of " + list);
    }

    // One value of a parameter as the text it reads as.
    ParamValue paramValue(const ParamOption& option, const std::string& name, const json& v,
                          const Pointer& part) const {
        // Brings any JSON value to the text the command line would give, then parses it with the
        // same parseParamValue. A boolean is allowed only for a checkbox and reads as on or off. A
        // number is allowed only for the other kinds: integers are written as they are, and other
        // numbers through numberText. So true for a checkbox reads as 'on', and 12 for a slider as
        // '12'.
        std::string t;
        if (v.is_string()) {
            t = v.get<std::string>();
        } else if (v.is_boolean() && option.kind == OptionKind::Checkbox) {
            t = v.get<bool>() ? "on" : "off";
        } else if (v.is_number() && option.kind != OptionKind::Checkbox) {
            t = v.is_number_integer() ? std::to_string(v.get<int64_t>())
                                      : numberText(v.get<double>());
        } else {
            fail(name,
                 "must be a value of \"" + std::string(panel_.def(option.id).name) +
                     "\" (a number, a word or a colour as the option takes)",
                 part);
        }
        return parseParamValue(option, panel_.def(option.id), t, d_.where(name, part));
    }

    // A plain value becomes one key at frame 0. A list holds [frame, value] or [frame, value,
    // word] keys whose whole-number frames strictly increase, so [[1, 0], [10, 5], [10, 6]] fails
    // at the third key's frame. A key without a third element keeps Key's own default
    // interpolation.
    ParamTrack track(const ParamOption& option, const std::string& name) const {
        ParamTrack track;
        const json& v = d_.at(name);
        if (!v.is_array()) {
            track.keys.push_back(
                {0, paramValue(option, name, v, Pointer()), Interpolation::Linear});
            return track;
        }
        if (v.empty())
            fail(name, "a key list needs at least one key");
        for (size_t i = 0; i < v.size(); ++i) {
            const json& k = v[i];
            const Pointer at = Pointer("/" + std::to_string(i));
            if (!k.is_array() || k.size() < 2 || k.size() > 3)
                fail(name, "a key is [frame, value] or [frame, value, \"ease\"]", at);
            if (!k[0].is_number_integer())
                fail(name, "frame must be a whole number", at / 0);
            Key<ParamValue> key;
            key.frame = k[0].get<int64_t>();
            if (!track.keys.empty() && key.frame <= track.keys.back().frame)
                fail(name, "keys must be in the order of their frames, each frame once", at / 0);
            key.value = paramValue(option, name, k[1], at / 1);
            if (k.size() == 3) {
                const std::optional<Interpolation> i =
                    k[2].is_string() ? interpolationFromWord(k[2].get<std::string>())
                                     : std::nullopt;
                if (!i)
                    fail(name, "interpolation must be linear, hold or ease", at / 2);
                key.interpolation = *i;
            }
            track.keys.push_back(key);
        }
        return track;
    }

    MaskTrack mask() const {
        MaskTrack track;
        // path and path-file exclude each other, and the error is laid on path-file.
        if (has("path") && has("path-file"))
            fail("path-file", "the mask is given twice, with path and path-file; give one");
        if (has("path-file")) {
            const std::string f = file("path-file");
            track.file = f;
            // The error-code form keeps exists from throwing; a failed check counts as the file
            // not being there, so the name is then tried as a frame pattern for one mask file per
            // frame.
            std::error_code ec;
            if (!std::filesystem::exists(f, ec)) {
                track.perFrame = FramePattern::find(f);
            }
            // A name that exists, or that matches no pattern, is read as a single mask at frame 0.
            if (!track.perFrame) {
                track.keys.push_back({0, parse("path-file", readPathFile(f), Pointer())});
                track.keyData.push_back(f);
            }
            return track;
        }
        // A shot with no mask keys and no per-frame masks gets the demo path when its scene is
        // opened.
        if (!has("path"))
            return track;
        const json& v = d_.at("path");
        // A single string is one key at frame 0. keyData keeps the source text beside each parsed
        // key, so shotToJson can write it back unchanged.
        if (v.is_string()) {
            track.keys.push_back({0, parse("path", v.get<std::string>(), Pointer())});
            track.keyData.push_back(v.get<std::string>());
            return track;
        }
        if (!v.is_array() || v.empty())
            fail("path", "must be SVG path data, or a list of {\"frame\": F, \"path\": DATA} keys");
        // Holds a readable location and frame for each key, for the messages of
        // checkMaskKeysMatch.
        std::vector<std::string> where;
        for (size_t i = 0; i < v.size(); ++i) {
            const json& k = v[i];
            const Pointer at = Pointer("/" + std::to_string(i));
            if (!k.is_object() || !k.contains("frame") || !k.contains("path"))
                fail("path", "a mask key is {\"frame\": F, \"path\": DATA}", at);
            // Any field other than frame, path and interpolation is refused, and the error points
            // at that field.
            for (const auto& [field, value] : k.items()) {
                if (field != "frame" && field != "path" && field != "interpolation")
                    fail("path", "unknown field; a mask key has frame, path and interpolation",
                         at / field);
            }
            if (!k["frame"].is_number_integer())
                fail("path", "frame must be a whole number", at / "frame");
            if (!k["path"].is_string())
                fail("path", "must be SVG path data", at / "path");
            Key<MaskPath> key;
            key.frame = k["frame"].get<int64_t>();
            if (!track.keys.empty() && key.frame <= track.keys.back().frame)
                fail("path", "keys must be in the order of their frames, each frame once",
                     at / "frame");
            key.value = parse("path", k["path"].get<std::string>(), at / "path");
            if (k.contains("interpolation")) {
                const std::optional<Interpolation> i =
                    k["interpolation"].is_string()
                        ? interpolationFromWord(k["interpolation"].get<std::string>())
                        : std::nullopt;
                if (!i)
                    fail("path", "interpolation must be linear, hold or ease",
                         at / "interpolation");
                key.interpolation = *i;
            }
            track.keys.push_back(key);
            track.keyData.push_back(k["path"].get<std::string>());
            where.push_back(d_.where("path", at) + " (frame " + std::to_string(key.frame) + ")");
        }
        checkMaskKeysMatch(track.keys, where);
        return track;
    }

  private:
    // For path-file, the error also names the file as written in the document; for path, only the
    // location is given.
    MaskPath parse(const std::string& name, const std::string& data, const Pointer& part) const {
        try {
            return parseSvgPath(data);
        } catch (const UsageError& e) {
            throw UsageError(d_.where(name, part) +
                             (name == "path-file" ? " '" + text(name) + "'" : "") + ": " +
                             e.what());
        }
    }

    const ShotDocument& d_;
    const Panel& panel_;
};

// Empty names and '-' are kept as written. Others are made absolute against the current directory
// and normalized, so 'out/../a.png' read from /work becomes /work/a.png.
std::string absolute(const std::string& file) {
    if (file.empty() || file == "-")
        return file;
    return std::filesystem::absolute(file).lexically_normal().string();
}

}  // namespace

// A shot with no frame list has one frame, numbered 1.
std::vector<int64_t> Shot::frameNumbers() const {
    return frames ? frames->frames : std::vector<int64_t>{1};
}

// Starts from the panel's definitions and, for each option, applies its track's value at the
// frame, with the panel's own value passed to the track as the default.
std::array<PF_ParamDef, PARAM_COUNT> Shot::paramsAt(int64_t frame) const {
    std::array<PF_ParamDef, PARAM_COUNT> defs = panel;
    for (const ParamOption& o : PARAM_OPTIONS) {
        PF_ParamDef& def = defs[static_cast<size_t>(o.id)];
        applyParamValue(o, def,
                        params[static_cast<size_t>(o.id)].at(o, frame, paramValueOf(o, def)));
    }
    return defs;
}

Shot resolveShot(const ShotDocument& document, const Panel& panel, bool stderrIsTerminal) {
    const Reader r(document, panel);
    // Every name is checked before anything is read, so a misspelt option fails with its own
    // message. time-from and time-to get a message that points to keyed time.
    for (const auto& [name, value] : document.values().items()) {
        if (findShotOption(panel, name) == nullptr) {
            if (name == "time-from" || name == "time-to") {
                r.fail(name,
                       "time-from and time-to are gone: key time instead, as \"time\": "
                       "[[1, 0], [100, 100]]");
            }
            r.fail(name,
                   "unknown option; a shot file holds the options of stamptrails render "
                   "--help under their names");
        }
    }

    Shot s;
    // Definitions are copied from PATH on; the entries before PATH are not copied here.
    for (int32_t i = PATH; i < PARAM_COUNT; ++i)
        s.panel[static_cast<size_t>(i)] = panel.def(static_cast<ParamId>(i));
    // readFiles lists the files the shot reads: the document itself and, further down, a single
    // mask file.
    if (!document.file().empty())
        s.readFiles.push_back(document.file());

    // Sources.
    if (r.has("input"))
        s.input = r.file("input");
    if (r.has("layer"))
        s.layer = r.file("layer");
    if (r.has("input-start"))
        s.inputStart = r.whole("input-start", -MAX_FRAME_NUMBER, MAX_FRAME_NUMBER);
    if (r.has("missing-frames")) {
        s.missingFrames = r.choice<MissingFrames>(
            "missing-frames", {{"error", MissingFrames::Error}, {"hold", MissingFrames::Hold}});
    }
    s.mask = r.mask();
    // A per-frame mask pattern is not listed, since it names no single file.
    if (!s.mask.file.empty() && !s.mask.perFrame)
        s.readFiles.push_back(s.mask.file);
    if (r.has("depth")) {
        s.depth = r.choice<PixelDepth>("depth", {{"8", PixelDepth::Depth8},
                                                 {"16", PixelDepth::Depth16},
                                                 {"32", PixelDepth::DepthFloat}});
    }
    if (r.has("downsample"))
        s.downsample = static_cast<int32_t>(r.whole("downsample", 1, MAX_DOWNSAMPLE));
    if (r.has("in-colorspace"))
        s.inColorspace = r.text("in-colorspace");

    // Output.
    if (r.has("out")) {
        // Without out, a demo render keeps the out name the Shot starts with.
        s.out = r.file("out");
    } else if (s.input) {
        // A render of footage must be told where it goes; the demo's name is for the demo.
        throw UsageError("--input needs --out FILE, the file to write");
    }
    s.outFormat = outputFormatForName(s.out);
    // The error is laid on out when it was given, and otherwise on input.
    if (s.outFormat == nullptr) {
        r.fail(r.has("out") ? "out" : "input",
               "'" + s.out + "' has no known file type; end it in " + outputExtensionList());
    }
    // out-depth must be a channel type the format holds; the error lists the ones it does hold.
    if (r.has("out-depth")) {
        const std::string word = r.text("out-depth");
        const std::optional<SampleType> t = sampleTypeFromWord(word);
        if (!t)
            r.fail("out-depth", "'" + word + "' is not a channel type; use 8, 16, half or float");
        if (!s.outFormat->holds(*t)) {
            std::string allowed;
            for (SampleType a : s.outFormat->sampleTypes)
                allowed += (allowed.empty() ? "" : ", ") + sampleTypeName(a);
            throw UsageError("--out-depth " + word + ": " + s.outFormat->extension +
                             " files hold " + allowed);
        }
        s.outDepth = t;
    }
    if (r.has("compression")) {
        // compression, like quality below, is refused for a format without that setting, not
        // ignored.
        if (!s.outFormat->compression) {
            throw UsageError(std::string("--compression: ") + s.outFormat->extension +
                             " files take no compression choice");
        }
        s.compression = r.text("compression");
    }
    if (r.has("quality")) {
        if (!s.outFormat->quality) {
            throw UsageError(std::string("--quality: ") + s.outFormat->extension +
                             " files take no quality; it is for .jpg, .webp and .mp4");
        }
        s.quality = static_cast<int32_t>(r.whole("quality", 1, 100));
    }
    if (r.has("out-colorspace"))
        s.outColorspace = r.text("out-colorspace");
    if (r.has("fps")) {
        s.fps = r.real("fps");
        // The negated test also rejects NaN, which fails every comparison.
        if (!(s.fps > 0.0 && s.fps <= 1000.0))
            r.fail("fps", numberText(s.fps) + " is out of range: more than 0, up to 1000");
        if (!s.outFormat->movie)
            throw UsageError("--fps sets a movie's rate; --out is not a movie");
    }
    if (r.has("force"))
        s.policy.force = r.flag("force");
    if (r.has("skip-existing"))
        s.skipExisting = r.flag("skip-existing");

    // Frames.
    if (r.has("frames")) {
        // A frame list, or a number N for frames 1 to N.
        const json& v = document.at("frames");
        // A whole number is turned into its text and parsed as a frame list, so 100 reads the same
        // as "100".
        if (!v.is_number_integer() && !v.is_string())
            r.fail("frames", "must be a frame list, as \"1001-1100\"");
        const std::string text =
            v.is_string() ? v.get<std::string>() : std::to_string(v.get<int64_t>());
        s.frames = parseFrameList(text, document.where("frames"));
    }
    if (r.has("contact-sheet")) {
        // A contact sheet needs a frame list and a still-image out, since it lays several frames
        // on one picture.
        if (s.outFormat->movie)
            throw UsageError("--contact-sheet writes one picture; --out is a movie");
        if (!s.frames)
            throw UsageError("--contact-sheet needs --frames");
        s.contactSheet = parseSheetLayout(r.text("contact-sheet"));
    }

    // The effect.
    for (const ParamOption& o : PARAM_OPTIONS) {
        // The option's name without its first two characters is the key the document uses.
        const std::string name = o.name + 2;
        if (!r.has(name))
            continue;
        // A boolean for a checkbox is stored directly as one key at frame 0, skipping the text
        // route that track takes.
        if (o.kind == OptionKind::Checkbox && document.at(name).is_boolean()) {
            ParamValue v;
            v.on = document.at(name).get<bool>();
            s.params[static_cast<size_t>(o.id)].keys.push_back({0, v, Interpolation::Linear});
            continue;
        }
        s.params[static_cast<size_t>(o.id)] = r.track(o, name);
    }
    // The effect would quietly draw circles: almost certainly not what was meant.
    if (!s.layer) {
        // Every key of the shape track is checked, so a layer shape at any frame needs a layer
        // file.
        for (const Key<ParamValue>& k : s.params[SHAPE].keys) {
            if (static_cast<ShapeKind>(k.value.choice) == ShapeKind::Layer)
                throw UsageError("--shape layer needs --layer FILE, the image to stamp");
        }
    }

    // Running.
    if (r.has("jobs"))
        s.jobs = static_cast<int32_t>(r.whole("jobs", 1, MAX_JOBS));
    if (r.has("threads"))
        s.threads = static_cast<int32_t>(r.whole("threads", 1, MAX_THREADS));
    if (r.has("engine")) {
        s.engine = r.choice<EngineKind>(
            "engine", {{"direct", EngineKind::Direct}, {"plugin", EngineKind::Plugin}});
    }
    // Progress defaults to the bar on a terminal and to plain lines otherwise. progress overrides
    // that default, and quiet set to true overrides both; quiet set to false changes nothing.
    s.progress = stderrIsTerminal ? ProgressMode::Bar : ProgressMode::Plain;
    if (r.has("progress")) {
        s.progress = r.choice<ProgressMode>("progress", {{"bar", ProgressMode::Bar},
                                                         {"plain", ProgressMode::Plain},
                                                         {"json", ProgressMode::Json},
                                                         {"none", ProgressMode::None}});
    }
    if (r.has("quiet") && r.flag("quiet"))
        s.progress = ProgressMode::None;
    return s;
}

nlohmann::ordered_json shotToJson(const Shot& s) {
    using json = nlohmann::ordered_json;
    // ordered_json keeps the keys in the order they are written here. Settings that have defaults,
    // such as input-start, downsample, force and jobs, are always written.
    json j = json::object();
    if (s.input)
        j["input"] = absolute(*s.input);
    if (s.layer)
        j["layer"] = absolute(*s.layer);
    j["input-start"] = s.inputStart;
    j["missing-frames"] = s.missingFrames == MissingFrames::Hold ? "hold" : "error";
    // A mask from a file, whether single or per frame, is written as its absolute file name. A
    // single inline key is written as its text, and several keys as objects that carry their
    // interpolation word.
    if (s.mask.perFrame || !s.mask.file.empty()) {
        j["path-file"] = absolute(s.mask.file);
    } else if (s.mask.keys.size() == 1) {
        j["path"] = s.mask.keyData[0];
    } else if (!s.mask.keys.empty()) {
        json keys = json::array();
        for (size_t i = 0; i < s.mask.keys.size(); ++i) {
            keys.push_back({{"frame", s.mask.keys[i].frame},
                            {"path", s.mask.keyData[i]},
                            {"interpolation", interpolationWord(s.mask.keys[i].interpolation)}});
        }
        j["path"] = keys;
    }
    if (s.depth) {
        j["depth"] = *s.depth == PixelDepth::Depth8    ? "8"
                     : *s.depth == PixelDepth::Depth16 ? "16"
                                                       : "32";
    }
    j["downsample"] = s.downsample;
    if (!s.inColorspace.empty())
        j["in-colorspace"] = s.inColorspace;
    j["out"] = absolute(s.out);
    if (s.outDepth)
        j["out-depth"] = sampleTypeName(*s.outDepth);
    if (!s.compression.empty())
        j["compression"] = s.compression;
    if (s.quality > 0)
        j["quality"] = s.quality;
    if (!s.outColorspace.empty())
        j["out-colorspace"] = s.outColorspace;
    if (s.fps > 0.0)
        j["fps"] = s.fps;
    if (s.contactSheet) {
        // A sheet layout with no columns is written as an empty string.
        j["contact-sheet"] = s.contactSheet->columns > 0
                                 ? std::to_string(s.contactSheet->columns) + "x" +
                                       std::to_string(s.contactSheet->rows)
                                 : "";
    }
    j["force"] = s.policy.force;
    j["skip-existing"] = s.skipExisting;
    if (s.frames)
        j["frames"] = s.frames->text;
    j["jobs"] = s.jobs;
    if (s.threads > 0)
        j["threads"] = s.threads;
    j["engine"] = s.engine == EngineKind::Direct ? "direct" : "plugin";
    // Indexed by the enum's value, so this list must stay in ProgressMode's order: Bar, Plain,
    // Json, None.
    const char* const PROGRESS[] = {"bar", "plain", "json", "none"};
    j["progress"] = PROGRESS[static_cast<int>(s.progress)];
    for (const ParamOption& o : PARAM_OPTIONS) {
        const PF_ParamDef& def = s.panel[static_cast<size_t>(o.id)];
        const ParamTrack& t = s.params[static_cast<size_t>(o.id)];
        // Popups and colours are written as their words, and checkboxes as booleans. Integers are
        // cast from the stored number, so 3.0 is written as 3; every other kind is written as a
        // plain number.
        auto value = [&](const ParamValue& v) -> json {
            switch (o.kind) {
                case OptionKind::Checkbox:
                    return v.on;
                case OptionKind::Popup:
                case OptionKind::Color:
                    return paramValueText(o, def, v);
                case OptionKind::Integer:
                    return static_cast<int64_t>(v.number);
                default:
                    return v.number;
            }
        };
        // An unanimated track is written as one plain value taken at frame 0. Keys are written as
        // [frame, value], with the interpolation word added only when it is not linear, the same
        // list form that track reads.
        if (!t.animated()) {
            j[o.name + 2] = value(t.at(o, 0, paramValueOf(o, def)));
            continue;
        }
        json keys = json::array();
        for (const Key<ParamValue>& k : t.keys) {
            json key = json::array({k.frame, value(k.value)});
            if (k.interpolation != Interpolation::Linear)
                key.push_back(interpolationWord(k.interpolation));
            keys.push_back(key);
        }
        j[o.name + 2] = keys;
    }
    return j;
}

}  // namespace mst
