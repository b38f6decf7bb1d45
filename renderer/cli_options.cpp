#include "renderer/cli_options.h"

#include <algorithm>

#include "renderer/errors.h"
#include "renderer/image_reader.h"

namespace mst {
namespace {

const char* const IO_GROUP = "Input and output";
const char* const EFFECT_GROUP = "Effect parameters (defaults and ranges as the plug-in declares)";
const char* const ANIMATION_GROUP = "Animation";

CLI::Option* textOption(CLI::App& command, RenderCommandLine& line, const std::string& name,
                        const std::string& valueName, const std::string& help, const char* group) {
    CLI::Option* option = command.add_option(name, line.text[name], help);
    option->type_name(valueName)->group(group);
    line.given[name] = option;
    return option;
}

PixelDepth depthFromText(const std::string& text) {
    if (text == "8")
        return PixelDepth::Depth8;
    if (text == "16")
        return PixelDepth::Depth16;
    if (text == "32")
        return PixelDepth::DepthFloat;
    throw UsageError("--depth: '" + text + "' is not a depth; use 8, 16 or 32");
}

}  // namespace

void addRenderOptions(CLI::App& command, const Panel& panel, RenderCommandLine& line) {
    line.text["--out"] = "stamptrails-demo.png";

    textOption(command, line, "--input", "FILE",
               "the footage: an image (PNG, JPEG, TIFF, DPX, OpenEXR, TGA, WebP, BMP; '-' reads "
               "standard input) or a movie (.mp4, .mov, .mkv, .avi: one picture a frame); "
               "without it, a built-in demo image. Images may have " +
                   imageLimitsText(),
               IO_GROUP);
    textOption(command, line, "--path", "DATA",
               "the mask as SVG path data in the input's pixels (its display window's, x right, "
               "y down), one subpath; without a path, a built-in demo path fitted to the image",
               IO_GROUP);
    textOption(command, line, "--path-file", "FILE",
               "a file holding the mask's SVG path data, or an SVG document (its first <path>)",
               IO_GROUP);
    textOption(command, line, "--layer", "FILE",
               "the image --shape layer stamps (any input format, size and depth)", IO_GROUP);
    textOption(command, line, "--depth", "8|16|32",
               "frame depth [default: the input's channels: 8-bit files 8, 10 to 16-bit files "
               "16, half and float files 32; 8 for the demo image]",
               IO_GROUP);
    textOption(command, line, "--in-colorspace", "NAME",
               "convert the input from this colour space to linear as it is read (OpenColorIO "
               "names: linear, sRGB, Rec709, or $OCIO's) [default: no conversion]",
               IO_GROUP);
    textOption(command, line, "--downsample", "N",
               "render at 1/N resolution, as the host's draft previews do; the path scales "
               "with it [default 1, 1 to " +
                   std::to_string(MAX_DOWNSAMPLE) + "]",
               IO_GROUP);
    textOption(command, line, "--out", "FILE",
               "output file by extension: " + outputExtensionList() +
                   " (.mp4 H.264 for review, .mov ProRes 4444 with alpha) [default "
                   "stamptrails-demo.png]",
               IO_GROUP);
    textOption(command, line, "--out-depth", "8|16|half|float",
               "the output's channel type where the format allows [default: PNG, TIFF, DPX 8 "
               "for 8-bit frames and 16 otherwise; EXR half for 8 and 16-bit frames, float for "
               "float; JPEG, TGA, WebP 8]",
               IO_GROUP);
    textOption(command, line, "--compression", "NAME",
               "the format's compression: zip, piz, dwaa ... for EXR, lzw, zip ... for TIFF "
               "[default: the format's, or the input's when written in its own format]",
               IO_GROUP);
    textOption(command, line, "--quality", "Q",
               "JPEG, WebP and MP4 quality [1 to 100; default: the encoder's]", IO_GROUP);
    textOption(command, line, "--out-colorspace", "NAME",
               "convert the output from linear to this colour space as it is written [default: "
               "values written as they are]",
               IO_GROUP);
    textOption(command, line, "--fps", "RATE",
               "a movie's frames per second [default: the input movie's, else 24]", IO_GROUP);
    command.add_flag("--force", line.force, "replace a read-only output file")->group(IO_GROUP);
    command.add_flag("--quiet,-q", line.quiet, "no progress bar")->group(IO_GROUP);

    for (const ParamOption& o : PARAM_OPTIONS) {
        const PF_ParamDef& def = panel.def(o.id);
        std::string help =
            std::string("\"") + def.name + "\": " + o.help + " [default " + defaultText(o, def);
        if (o.kind == OptionKind::Checkbox) {
            command.add_flag(o.name, line.fixedAngle, help + "]")->group(EFFECT_GROUP);
            continue;
        }
        if (o.kind != OptionKind::Popup && o.kind != OptionKind::Color) {
            help += ", " + rangeText(o, def);
        }
        const std::string valueName = o.kind == OptionKind::Popup ? rangeText(o, def) : o.valueName;
        textOption(command, line, o.name, valueName, help + "]", EFFECT_GROUP);
    }

    const PF_ParamDef& time = panel.def(TIME);
    const std::string timeRange = rangeText(paramOption(TIME), time);
    const OptionRange timeBounds = optionRange(paramOption(TIME), time);
    textOption(command, line, "--frames", "N",
               "render N frames with Time going evenly from --time-from to --time-to, each "
               "written to OUT with its frame number inserted (trail.png: trail_0001.png ...; "
               "a run of # in OUT is replaced by the number) [1 to " +
                   std::to_string(MAX_FRAMES) + "]",
               ANIMATION_GROUP);
    textOption(
        command, line, "--time-from", "PCT",
        "Time of the first frame [default " + numberText(timeBounds.min) + ", " + timeRange + "]",
        ANIMATION_GROUP);
    textOption(
        command, line, "--time-to", "PCT",
        "Time of the last frame [default " + numberText(timeBounds.max) + ", " + timeRange + "]",
        ANIMATION_GROUP);
    textOption(command, line, "--frame-range", "A-B",
               "render only frames A to B of the sequence (for splitting a shot across "
               "machines)",
               ANIMATION_GROUP);
    textOption(command, line, "--jobs", "J",
               "frames rendered at once, each by its own plug-in instance [default 1, 1 to " +
                   std::to_string(MAX_JOBS) + "]",
               ANIMATION_GROUP);
    textOption(command, line, "--contact-sheet", "[COLSxROWS]",
               "write the frames into OUT as one picture: a grid (about square unless given), "
               "scaled down to fit " +
                   std::to_string(MAX_SHEET_SIDE) + " x " + std::to_string(MAX_SHEET_SIDE) +
                   ", each frame labelled with its number",
               ANIMATION_GROUP)
        ->expected(0, 1)
        ->default_str("");
    // Kept only to say what replaced it.
    command.add_flag("--strip", line.strip)->group("");
}

RenderOptions resolveRenderOptions(const Panel& panel, const RenderCommandLine& line) {
    auto has = [&line](const std::string& name) { return line.given.at(name)->count() > 0; };
    auto text = [&line](const std::string& name) -> const std::string& {
        return line.text.at(name);
    };
    auto need = [&has](const std::string& name, const std::string& needed) {
        if (has(name))
            throw UsageError(name + " needs " + needed);
    };

    RenderOptions o;
    for (int32_t i = PATH; i < PARAM_COUNT; ++i) {
        o.params[static_cast<size_t>(i)] = panel.def(static_cast<ParamId>(i));
    }
    for (const ParamOption& p : PARAM_OPTIONS) {
        PF_ParamDef& def = o.params[static_cast<size_t>(p.id)];
        if (p.kind == OptionKind::Checkbox) {
            if (line.fixedAngle)
                setParamFromText(p, def, "");
        } else if (has(p.name)) {
            setParamFromText(p, def, text(p.name));
        }
    }

    if (has("--input"))
        o.input = text("--input");
    if (has("--path") && has("--path-file")) {
        throw UsageError("--path and --path-file both give the mask; use one");
    }
    if (has("--path"))
        o.pathData = text("--path");
    if (has("--path-file"))
        o.pathFile = text("--path-file");
    if (has("--layer"))
        o.layer = text("--layer");
    // The effect would quietly draw circles: almost certainly not what was meant.
    if (o.params[SHAPE].u.pd.value == 3 && !o.layer) {
        throw UsageError("--shape layer needs --layer FILE, the image to stamp");
    }
    if (has("--depth"))
        o.depth = depthFromText(text("--depth"));
    if (has("--downsample")) {
        o.downsample = parseWholeIn("--downsample", text("--downsample"), 1, MAX_DOWNSAMPLE);
    }
    o.out = text("--out");
    if (o.input && has("--out") == false) {
        // A render of footage needs to be told where it goes; the demo file name is for the
        // demo.
        throw UsageError("--input needs --out FILE, the file to write");
    }
    o.outFormat = outputFormatForName(o.out);
    if (o.outFormat == nullptr) {
        throw UsageError("--out: '" + o.out + "' has no known file type; end it in " +
                         outputExtensionList());
    }
    if (has("--out-depth")) {
        const std::optional<SampleType> t = sampleTypeFromWord(text("--out-depth"));
        if (!t) {
            throw UsageError("--out-depth: '" + text("--out-depth") +
                             "' is not a channel type; use 8, 16, half or float");
        }
        if (!o.outFormat->holds(*t)) {
            std::string allowed;
            for (SampleType a : o.outFormat->sampleTypes)
                allowed += (allowed.empty() ? "" : ", ") + sampleTypeName(a);
            throw UsageError("--out-depth " + text("--out-depth") + ": " + o.outFormat->extension +
                             " files hold " + allowed);
        }
        o.outDepth = t;
    }
    if (has("--compression")) {
        if (!o.outFormat->compression) {
            throw UsageError(std::string("--compression: ") + o.outFormat->extension +
                             " files take no compression choice");
        }
        o.compression = text("--compression");
    }
    if (has("--quality")) {
        if (!o.outFormat->quality) {
            throw UsageError(std::string("--quality: ") + o.outFormat->extension +
                             " files take no quality; it is for .jpg, .webp and .mp4");
        }
        o.quality = parseWholeIn("--quality", text("--quality"), 1, 100);
    }
    if (has("--in-colorspace"))
        o.inColorspace = text("--in-colorspace");
    if (has("--out-colorspace"))
        o.outColorspace = text("--out-colorspace");
    if (has("--fps")) {
        o.fps = parseReal("--fps", text("--fps"));
        if (!(o.fps > 0.0 && o.fps <= 1000.0))
            throw UsageError("--fps " + text("--fps") + " is out of range: 0 to 1000, not 0");
        if (!o.outFormat->movie)
            throw UsageError("--fps sets a movie's rate; --out is not a movie");
    }
    o.policy.force = line.force;
    o.quiet = line.quiet;
    if (line.strip) {
        throw UsageError("--strip is now --contact-sheet: the frames in a grid that fits " +
                         std::to_string(MAX_SHEET_SIDE) + " x " + std::to_string(MAX_SHEET_SIDE));
    }
    if (has("--contact-sheet")) {
        if (o.outFormat->movie)
            throw UsageError("--contact-sheet writes one picture; --out is a movie");
        o.contactSheet = parseSheetLayout(text("--contact-sheet"));
    }
    if (has("--jobs"))
        o.jobs = parseWholeIn("--jobs", text("--jobs"), 1, MAX_JOBS);

    if (!has("--frames")) {
        need("--time-from", "--frames");
        need("--time-to", "--frames");
        need("--frame-range", "--frames");
        need("--contact-sheet", "--frames");
        return o;
    }
    if (has("--time")) {
        throw UsageError(
            "--time sets the Time of a single frame; with --frames use --time-from and "
            "--time-to");
    }
    o.frames = parseWholeIn("--frames", text("--frames"), 1, MAX_FRAMES);
    const ParamOption& timeOption = paramOption(TIME);
    const PF_ParamDef& timeDef = panel.def(TIME);
    const OptionRange timeRange = optionRange(timeOption, timeDef);
    auto timeValue = [&](const std::string& name, double fallback) {
        if (!has(name))
            return fallback;
        const double v = parseReal(name, text(name));
        if (!(v >= timeRange.min && v <= timeRange.max)) {
            throw UsageError(name + " " + text(name) + " is out of range: \"" + timeDef.name +
                             "\" takes " + rangeText(timeOption, timeDef));
        }
        return v;
    };
    o.timeFrom = timeValue("--time-from", timeRange.min);
    o.timeTo = timeValue("--time-to", timeRange.max);

    o.firstFrame = 1;
    o.lastFrame = o.frames;
    if (has("--frame-range")) {
        const std::string& range = text("--frame-range");
        const size_t dash = range.find('-');
        const std::string a = range.substr(0, dash);
        const std::string b = dash == std::string::npos ? a : range.substr(dash + 1);
        const std::string what = "--frame-range " + range;
        if (a.empty() || b.empty()) {
            throw UsageError("--frame-range: '" + range + "' is not a range; give A-B, as 1-50");
        }
        o.firstFrame =
            static_cast<int32_t>(std::clamp<int64_t>(parseWhole(what, a), 0, MAX_FRAMES + 1));
        o.lastFrame =
            static_cast<int32_t>(std::clamp<int64_t>(parseWhole(what, b), 0, MAX_FRAMES + 1));
        if (o.firstFrame < 1 || o.lastFrame > o.frames) {
            throw UsageError(what + " is out of range: the sequence has frames 1 to " +
                             std::to_string(o.frames));
        }
        if (o.firstFrame > o.lastFrame) {
            throw UsageError(what + " runs backwards; give the first frame first");
        }
    }
    return o;
}

}  // namespace mst
