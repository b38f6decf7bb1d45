// One shot model: everything a render is asked to do, from the command line, a shot file or
// both, checked and in the units the render uses. Each frame's values come from here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/param_table.h"
#include "renderer/contact_sheet.h"
#include "renderer/file_formats.h"
#include "renderer/footage.h"
#include "renderer/frame_engine.h"
#include "renderer/frame_list.h"
#include "renderer/mask_track.h"
#include "renderer/output_file.h"
#include "renderer/panel.h"
#include "renderer/param_track.h"
#include "renderer/progress.h"
#include "renderer/shot_document.h"

namespace mst {

constexpr int32_t MAX_DOWNSAMPLE = 64;
constexpr int32_t MAX_JOBS = 64;
constexpr int32_t MAX_THREADS = 256;

struct Shot {
    // --- sources ---------------------------------------------------------------------------
    std::optional<std::string> input;  // a file, a pattern, a movie, or "-"; none: the demo
    std::optional<std::string> layer;
    int64_t inputStart = 1;  // the shot frame a movie's first picture is
    MissingFrames missingFrames = MissingFrames::Error;
    MaskTrack mask;  // no keys: the demo path
    std::optional<PixelDepth> depth;
    int32_t downsample = 1;
    std::string inColorspace;

    // --- output ----------------------------------------------------------------------------
    std::string out = "stamptrails-demo.png";
    const OutputFormat* outFormat = nullptr;
    std::optional<SampleType> outDepth;
    std::string compression;
    int32_t quality = 0;
    std::string outColorspace;
    double fps = 0.0;  // a movie's rate; 0: the input movie's, else 24
    std::optional<SheetLayout> contactSheet;
    OutputPolicy policy;
    bool skipExisting = false;

    // --- frames ----------------------------------------------------------------------------
    // The frames to render; none: one frame, written to `out` as it is named.
    std::optional<FrameList> frames;

    // --- the effect ------------------------------------------------------------------------
    // The panel's declarations, their defaults the values of parameters not given.
    std::array<PF_ParamDef, PARAM_COUNT> panel{};
    std::array<ParamTrack, PARAM_COUNT> params{};

    // --- running ---------------------------------------------------------------------------
    EngineKind engine = EngineKind::Direct;
    int32_t threads = 0;  // one frame's threads; 0: every core
    int32_t jobs = 1;
    ProgressMode progress = ProgressMode::Plain;
    bool dryRun = false;
    bool printShot = false;
    // The files the shot was read from (shot file, path files), kept from being overwritten.
    std::vector<std::string> readFiles;

    // The frame numbers rendered: the list, or frame 1 alone.
    std::vector<int64_t> frameNumbers() const;
    // Every parameter's value at `frame`, in the host's units.
    std::array<PF_ParamDef, PARAM_COUNT> paramsAt(int64_t frame) const;
};

// Checks the document and makes the shot. `stderrIsTerminal` chooses the default progress.
// Throws UsageError naming where the bad value came from ("--width", "shot.json: /width").
Shot resolveShot(const ShotDocument& document, const Panel& panel, bool stderrIsTerminal);

// The shot as a complete shot file: every option, every parameter's value or keys.
nlohmann::ordered_json shotToJson(const Shot& shot);

}  // namespace mst
