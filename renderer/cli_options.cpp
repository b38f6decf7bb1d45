#include "renderer/cli_options.h"

#include <algorithm>

#include "renderer/contact_sheet.h"
#include "renderer/errors.h"
#include "renderer/file_formats.h"
#include "renderer/frame_list.h"
#include "renderer/image_reader.h"
#include "renderer/shot.h"

namespace mst {
namespace {

const char* const INPUT_GROUP = "Input";
const char* const OUTPUT_GROUP = "Output";
const char* const FRAMES_GROUP = "Frames and running";
const char* const EFFECT_GROUP =
    "Effect parameters (defaults and ranges as the plug-in declares; each takes a value or keys "
    "\"VALUE@FRAME[:linear|hold|ease], ...\")";

std::vector<ShotOption> makeOptions(const Panel& panel) {
    using T = OptionType;
    std::vector<ShotOption> o = {
        {"input", T::Text, "FILE", INPUT_GROUP,
         "the footage: an image (PNG, JPEG, TIFF, DPX, OpenEXR, TGA, WebP, BMP; '-' reads "
         "standard input), a numbered sequence (plate.####.exr, plate.%04d.exr, plate.@@@@.dpx) "
         "or a movie (.mp4, .mov, .mkv, .avi); without it, a built-in demo image. Images may "
         "have " +
             imageLimitsText()},
        {"input-start", T::Whole, "N", INPUT_GROUP,
         "the shot frame a movie's first picture is [default 1]"},
        {"missing-frames", T::Text, "error|hold", INPUT_GROUP,
         "a sequence frame that is missing: an error, or the nearest earlier frame with a "
         "warning [default error]"},
        {"layer", T::Text, "FILE", INPUT_GROUP,
         "what --shape layer stamps: an image, sequence or movie like --input, each frame's "
         "own"},
        {"path", T::Text, "DATA", INPUT_GROUP,
         "the mask as SVG path data in the input's pixels (its display window's, x right, "
         "y down), one subpath; keyed masks are written in a shot file; without a path, a "
         "built-in demo path fitted to the image"},
        {"path-file", T::Text, "FILE", INPUT_GROUP,
         "a file of SVG path data or an SVG document (its first <path>); mask.####.svg reads "
         "a file per frame"},
        {"depth", T::Text, "8|16|32", INPUT_GROUP,
         "frame depth [default: the input's channels: 8-bit files 8, 10 to 16-bit files 16, "
         "half and float files 32; 8 for the demo image]"},
        {"in-colorspace", T::Text, "NAME", INPUT_GROUP,
         "convert the input from this colour space to linear as it is read (OpenColorIO names: "
         "linear, sRGB, Rec709, or $OCIO's) [default: no conversion]"},
        {"downsample", T::Whole, "N", INPUT_GROUP,
         "render at 1/N resolution, as the host's draft previews do; the path scales with it "
         "[default 1, 1 to " +
             std::to_string(MAX_DOWNSAMPLE) + "]"},
        {"out", T::Text, "FILE", OUTPUT_GROUP,
         "output by extension: " + outputExtensionList() +
             " (.mp4 H.264 for review, .mov ProRes 4444 with alpha); a sequence's frames are "
             "named by their numbers: trail.####.png, or trail_1001.png when OUT has no "
             "pattern [default stamptrails-demo.png, without --input]"},
        {"out-depth", T::Text, "8|16|half|float", OUTPUT_GROUP,
         "the output's channel type where the format allows [default: PNG, TIFF, DPX 8 for "
         "8-bit frames and 16 otherwise; EXR half for 8 and 16-bit frames, float for float; "
         "JPEG, TGA, WebP 8]"},
        {"compression", T::Text, "NAME", OUTPUT_GROUP,
         "the format's compression: zip, piz, dwaa ... for EXR, lzw, zip ... for TIFF [default: "
         "the format's, or the input's when written in its own format]"},
        {"quality", T::Whole, "Q", OUTPUT_GROUP,
         "JPEG, WebP and MP4 quality [1 to 100; default: the encoder's]"},
        {"out-colorspace", T::Text, "NAME", OUTPUT_GROUP,
         "convert the output from linear to this colour space as it is written [default: values "
         "written as they are]"},
        {"fps", T::Real, "RATE", OUTPUT_GROUP,
         "a movie's frames per second [default: the input movie's, else 24]"},
        {"contact-sheet", T::Text, "[COLSxROWS]", OUTPUT_GROUP,
         "write the frames into OUT as one picture: a grid (about square unless given), scaled "
         "down to fit " +
             std::to_string(MAX_SHEET_SIDE) + " x " + std::to_string(MAX_SHEET_SIDE) +
             ", each frame labelled with its number"},
        {"force", T::Flag, "", OUTPUT_GROUP, "replace read-only output files"},
        {"skip-existing", T::Flag, "", OUTPUT_GROUP,
         "leave frames whose output file is already there and complete (to resume a chunk)"},
        {"frames", T::Text, "LIST", FRAMES_GROUP,
         "the shot's frames to render, by their own numbers: 1001-1100, 1001-1100x2, "
         "1001,1005,1010-1020, or N for 1 to N (a single frame: 1050-1050) [default: one "
         "frame, 1]"},
        {"jobs", T::Whole, "J", FRAMES_GROUP,
         "frames rendered at once, each by its own engine [default 1, 1 to " +
             std::to_string(MAX_JOBS) + "]"},
        {"threads", T::Whole, "N", FRAMES_GROUP,
         "threads drawing one frame with the direct engine [default: every core]"},
        {"engine", T::Text, "direct|plugin", FRAMES_GROUP,
         "direct: the render core called by the renderer itself; plugin: the plug-in's entry "
         "point on the stand-in host, exactly as the host drives it. Both give the same bytes "
         "[default direct]"},
        {"progress", T::Text, "bar|plain|json|none", FRAMES_GROUP,
         "a bar on a terminal; a line per frame (\"frame 1012 done (12/100) 0.41 s\") or a "
         "JSON object per frame on standard output [default: bar on a terminal, plain "
         "otherwise]"},
        {"quiet", T::Flag, "", FRAMES_GROUP, "no progress: --progress none"},
    };
    for (const ParamOption& p : PARAM_OPTIONS) {
        const PF_ParamDef& def = panel.def(p.id);
        std::string help =
            std::string("\"") + def.name + "\": " + p.help + " [default " + defaultText(p, def);
        if (p.kind != OptionKind::Popup && p.kind != OptionKind::Color &&
            p.kind != OptionKind::Checkbox) {
            help += ", " + rangeText(p, def);
        }
        const std::string valueName = p.kind == OptionKind::Popup ? rangeText(p, def) : p.valueName;
        o.push_back({p.name + 2, p.kind == OptionKind::Checkbox ? T::Flag : T::Effect, valueName,
                     EFFECT_GROUP, help + "]", p.id});
    }
    return o;
}

// Options that are gone, and what replaced each.
const std::map<std::string, std::string>& retiredOptions() {
    static const std::map<std::string, std::string> retired = {
        {"time-from",
         "--time-from and --time-to are gone: key --time instead, as --time "
         "\"0@1, 100@100\""},
        {"time-to",
         "--time-from and --time-to are gone: key --time instead, as --time "
         "\"0@1, 100@100\""},
        {"frame-range",
         "--frame-range is gone: --frames takes the shot's frame numbers, as "
         "--frames 1001-1100"},
        {"strip", "--strip is now --contact-sheet: the frames in a grid that fits 8192 x 8192"},
    };
    return retired;
}

}  // namespace

const std::vector<ShotOption>& shotOptions(const Panel& panel) {
    static const std::vector<ShotOption> options = makeOptions(panel);
    return options;
}

const ShotOption* findShotOption(const Panel& panel, const std::string& name) {
    for (const ShotOption& o : shotOptions(panel)) {
        if (name == o.name)
            return &o;
    }
    return nullptr;
}

void addRenderOptions(CLI::App& command, const Panel& panel, CommandLine& line) {
    command
        .add_option("--shot", line.shotFile,
                    "a shot file: a JSON object holding any of the options below under their "
                    "names (docs/shot-files.md); options given here override it")
        ->type_name("FILE")
        ->group(INPUT_GROUP);
    for (const ShotOption& o : shotOptions(panel)) {
        const std::string name = std::string("--") + o.name;
        if (o.type == OptionType::Flag) {
            CLI::Option* flag = command.add_flag(name, line.flags[o.name], o.help)->group(o.group);
            line.given[o.name] = flag;
            continue;
        }
        CLI::Option* option = command.add_option(name, line.text[o.name], o.help);
        // Given twice, the last one counts, as with most tools.
        option->type_name(o.valueName)
            ->group(o.group)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        if (std::string(o.name) == "contact-sheet")
            option->expected(0, 1)->default_str("");
        line.given[o.name] = option;
    }
    command
        .add_flag("--print-shot", line.printShot,
                  "print the complete, effective shot as a shot file and render nothing")
        ->group(FRAMES_GROUP);
    command
        .add_flag("--dry-run", line.dryRun,
                  "list the frames and the file each would write, check that every input frame "
                  "is there, and render nothing")
        ->group(FRAMES_GROUP);
    for (const auto& [name, message] : retiredOptions()) {
        // Kept only to say what replaced them; --strip was a flag.
        line.given[name] = name == "strip"
                               ? command.add_flag("--" + name, line.flags[name])->group("")
                               : command.add_option("--" + name, line.text[name])->group("");
    }
}

nlohmann::json keysFromText(const std::string& text, const std::string& option) {
    nlohmann::json keys = nlohmann::json::array();
    size_t begin = 0;
    int index = 1;
    while (begin <= text.size()) {
        const size_t comma = text.find(',', begin);
        std::string key = text.substr(begin, comma - begin);
        begin = comma == std::string::npos ? text.size() + 1 : comma + 1;
        key.erase(0, key.find_first_not_of(" \t"));
        key.erase(key.find_last_not_of(" \t") + 1);
        const std::string where = option + " key " + std::to_string(index++);
        const size_t at = key.find('@');
        if (at == std::string::npos) {
            throw UsageError(where + ": '" + key +
                             "' is not a key; give VALUE@FRAME, as 360@1100 or 20@1001:ease");
        }
        const size_t colon = key.find(':', at);
        const std::string frameText =
            key.substr(at + 1, colon == std::string::npos ? std::string::npos : colon - at - 1);
        nlohmann::json k = nlohmann::json::array(
            {parseWhole(where + " (its frame)", frameText), key.substr(0, at)});
        if (colon != std::string::npos)
            k.push_back(key.substr(colon + 1));
        keys.push_back(k);
    }
    return keys;
}

ShotDocument documentFromCommandLine(const CommandLine& line, const Panel& panel) {
    for (const auto& [name, message] : retiredOptions()) {
        if (line.given.at(name)->count() > 0)
            throw UsageError(message);
    }
    ShotDocument document =
        line.shotFile.empty() ? ShotDocument() : ShotDocument::fromFile(line.shotFile);
    for (const ShotOption& o : shotOptions(panel)) {
        const auto given = line.given.find(o.name);
        if (given == line.given.end() || given->second->count() == 0)
            continue;
        const std::string name = std::string("--") + o.name;
        const std::string& text = o.type == OptionType::Flag ? "" : line.text.at(o.name);
        switch (o.type) {
            case OptionType::Flag:
                document.setFromCommandLine(o.name, true);
                break;
            case OptionType::Whole:
                document.setFromCommandLine(o.name, parseWhole(name, text));
                break;
            case OptionType::Real:
                document.setFromCommandLine(o.name, parseReal(name, text));
                break;
            case OptionType::Text:
                document.setFromCommandLine(o.name, text);
                break;
            case OptionType::Effect:
                if (text.find('@') != std::string::npos)
                    document.setFromCommandLine(o.name, keysFromText(text, name));
                else
                    document.setFromCommandLine(o.name, text);
                break;
        }
    }
    return document;
}

}  // namespace mst
