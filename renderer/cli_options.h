// The `render` command line: its options, read into the settings of a render.
#pragma once

#include <CLI/CLI.hpp>
#include <array>
#include <map>
#include <optional>
#include <string>

#include "renderer/contact_sheet.h"
#include "renderer/file_formats.h"
#include "renderer/frame_engine.h"
#include "renderer/output_file.h"
#include "renderer/panel.h"

namespace mst {

// What a render is asked to do, checked and in the host's units.
struct RenderOptions {
    std::optional<std::string> input;     // a file, a pattern, a movie, or "-"
    std::optional<std::string> pathData;  // --path
    std::optional<std::string> pathFile;  // --path-file
    std::optional<std::string> layer;
    std::optional<PixelDepth> depth;  // unset: the input's own
    int32_t downsample = 1;
    std::string out = "stamptrails-demo.png";
    const OutputFormat* outFormat = nullptr;
    std::optional<SampleType> outDepth;  // unset: the format's default for the frame's depth
    std::string compression;
    int32_t quality = 0;
    std::string inColorspace;
    std::string outColorspace;
    double fps = 0.0;  // a movie's rate; 0: the input movie's, else 24
    std::optional<SheetLayout> contactSheet;
    OutputPolicy policy;
    int32_t frames = 0;  // 0: one frame at --time
    double timeFrom = 0.0;
    double timeTo = 100.0;
    int32_t firstFrame = 1;  // --frame-range, 1-based and inclusive
    int32_t lastFrame = 0;
    int32_t jobs = 1;
    bool quiet = false;
    EngineKind engine = EngineKind::Plugin;
    // The parameter values to render with, indexed by ParamId; Path and Layer are set by
    // the render from the path and layer options.
    std::array<PF_ParamDef, PARAM_COUNT> params{};
};

constexpr int32_t MAX_DOWNSAMPLE = 64;
constexpr int32_t MAX_FRAMES = 1000000;
constexpr int32_t MAX_JOBS = 64;

// The options as typed, before they are checked.
struct RenderCommandLine {
    std::map<std::string, std::string> text;  // by long option name
    std::map<std::string, CLI::Option*> given;
    bool fixedAngle = false;
    bool quiet = false;
    bool strip = false;
    bool force = false;
};

// Adds the render options to `command`, with help showing each default and range as the
// plug-in declares them.
void addRenderOptions(CLI::App& command, const Panel& panel, RenderCommandLine& line);

// Checks what was typed and turns it into settings. Throws UsageError.
RenderOptions resolveRenderOptions(const Panel& panel, const RenderCommandLine& line);

}  // namespace mst
