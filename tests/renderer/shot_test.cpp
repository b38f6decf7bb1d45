// The command line and shot files reach every parameter in the host's units, with the ranges
// and defaults the plug-in declares; keys interpolate as the host's do; frames are the shot's
// own numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "renderer/cli_options.h"
#include "renderer/errors.h"
#include "renderer/frame_list.h"
#include "renderer/panel.h"
#include "renderer/plugin_engine.h"
#include "renderer/progress.h"
#include "renderer/render_job.h"
#include "renderer/shot.h"
#include "renderer_fixture.h"

namespace mst::test {
namespace {

// The panel is declared once, on the first call, and every test after that reads the same
// declaration by reference, so parsing, defaults and the expected values all come from one set of
// definitions.
const Panel& panel() {
    static const Panel p = Panel::declare();
    return p;
}

// Parses a render command line (without the program and command names).
Shot resolve(const std::string& args) {
    // A fresh CLI::App and CommandLine on each call, so nothing parsed for one case is left over
    // in the next.
    CLI::App app;
    CommandLine line;
    addRenderOptions(app, panel(), line);
    // With false, CLI11 takes the string as having no program name, so its first word is already
    // an option.
    app.parse(args, false);
    return resolveShot(documentFromCommandLine(line, panel()), panel(), false);
}

// The host's values at frame 1 of a command line's shot.
std::array<PF_ParamDef, PARAM_COUNT> paramsOf(const std::string& args, int64_t frame = 1) {
    // The whole shot is resolved first, then read at one frame; frame 1 is the default because a
    // shot without --frames has only frame 1.
    return resolve(args).paramsAt(frame);
}

// Gives the UsageError's message, or "(no error)" when the line parses, so a test that searches
// for an expected message fails and prints that text. Any other exception is not caught and fails
// the test.
std::string usageError(const std::string& args) {
    try {
        resolve(args);
    } catch (const UsageError& e) {
        return e.what();
    }
    return "(no error)";
}

// With an empty command line, each option's value must equal its declaration byte for byte. The
// other defaults are checked as well: the output name, no frame list, only frame 1, downsample 1
// and the Direct engine.
TEST(Options, NothingGivenIsThePanelsDefaults) {
    const Shot o = resolve("");
    const auto params = o.paramsAt(1);
    for (const ParamOption& p : PARAM_OPTIONS) {
        const PF_ParamDef& declared = panel().def(p.id);
        // memcmp covers the whole union, so bytes of members other than the one the kind uses must
        // match too.
        EXPECT_EQ(std::memcmp(&params[p.id].u, &declared.u, sizeof declared.u), 0) << p.name;
    }
    EXPECT_EQ(o.out, "stamptrails-demo.png");
    EXPECT_FALSE(o.frames);
    EXPECT_EQ(o.frameNumbers(), std::vector<int64_t>{1});
    EXPECT_EQ(o.downsample, 1);
    EXPECT_EQ(o.engine, EngineKind::Direct);
}

struct ValueCase {
    const char* args;
    ParamId id;
    // For example, 450.5 degrees is 450 × 65536 + 0.5 × 65536 = 29523968.
    int64_t expected;  // the host's value: 16.16 for degrees and percent
};

// Reads the union member that matches the option's kind and widens it to int64_t, so one
// comparison serves every kind.
int64_t hostValue(const std::array<PF_ParamDef, PARAM_COUNT>& params, ParamId id) {
    const PF_ParamDefUnion& u = params[id].u;
    switch (paramOption(id).kind) {
        case OptionKind::Angle:
            return u.ad.value;
        case OptionKind::Integer:
            return u.sd.value;
        case OptionKind::Percent:
            return u.fd.value;
        case OptionKind::Real:
            // A real value is scaled by 1000 and rounded, so 11.5 gives 11500 and 0.75 gives 750.
            return std::llround(u.fs_d.value * 1000.0);
        case OptionKind::Checkbox:
            return u.bd.value;
        case OptionKind::Popup:
            return u.pd.value;
        case OptionKind::Color: {
            const PF_Pixel8 c = u.cd.value;
            // Alpha is widened before the shift because 255 << 24 does not fit in an int. Opaque
            // ff8000 packs to 0xFFFF8000.
            return (int64_t{c.alpha} << 24) | (c.red << 16) | (c.green << 8) | c.blue;
        }
    }
    // Reached only for a kind value outside the listed ones.
    return -1;
}

// Angles and percents are in 16.16, so 22.25 becomes 22 × 65536 + 16384. Popup values count from
// 1, so normal is 1 and color-dodge is 7. A colour may be given with or without '#' and in either
// case. A checkbox given alone is 1.
TEST(Options, ValuesArriveInTheHostsUnits) {
    const ValueCase cases[] = {
        {"--offset -90", OFFSET, -90 * 65536},
        {"--offset=450.5", OFFSET, 450 * 65536 + 32768},
        {"--angle 22.25", ANGLE, 22 * 65536 + 16384},
        {"--number 7", NUMBER, 7},
        {"--length 35", LENGTH, 35 * 65536},
        {"--time 12.34", TIME, 808714},  // 12.34 x 65536 = 808714.24, rounded
        {"--inner 0.5", INNER, 32768},
        {"--color-opacity 100", COLOR_OPACITY, 100 * 65536},
        {"--width 11.5", WIDTH, 11500},
        {"--edge-lightness 0.75", EDGE_LIGHTNESS, 750},
        {"--sides 18", N_SIDES, 18},
        {"--edge-thickness 0", EDGE_THICKNESS, 0},
        {"--fixed-angle", FIXED_ANGLE, 1},
        {"--shape polygon", SHAPE, 2},
        {"--edge-mode color", EDGE_MODE, 2},
        {"--blend-mode color-dodge", COLOR_BLEND_MODE, 7},
        {"--blend-mode normal", COLOR_BLEND_MODE, 1},
        {"--background original", BACKGROUND, 1},
        {"--edge-color ff8000", EDGE_COLOR, 0xFFFF8000},
        {"--edge-color #0a0B0c", EDGE_COLOR, 0xFF0A0B0C},
    };
    // Each case is parsed alone and read at frame 1.
    for (const ValueCase& c : cases) {
        EXPECT_EQ(hostValue(paramsOf(c.args), c.id), c.expected) << c.args;
    }
}

struct BadCase {
    const char* args;
    // Only needs to appear somewhere in the error text, not to be all of it.
    const char* message;
};

// The cases cover ranges taken from the declaration, text that is not a number (nan, 5x), a value
// too large for a double (1e999), popup names, options renamed or removed, mistakes in frame
// lists, and keyed values, where the message names the key by its position.
TEST(Options, BadValuesNameTheOptionAndTheRange) {
    const BadCase cases[] = {
        {"--number 10001", "--number 10001 is out of range: \"Number\" takes 0 to 10000"},
        {"--number -1", "takes 0 to 10000"},
        {"--number 2.5", "'2.5' is not a whole number"},
        {"--sides 2", "\"n Sides\" takes 3 to 18"},
        {"--width 1.99", "\"Width\" takes 2 to 2000"},
        {"--edge-lightness 5.01", "\"Edge Lightness\" takes 0 to 5"},
        {"--time 100.5", "\"Time\" takes 0 to 100"},
        {"--length -0.1", "\"Length\" takes 0 to 100"},
        {"--offset 40000", "\"Offset\" takes -32768 to 32767"},
        {"--angle nan", "'nan' is not a number"},
        {"--width 1e999", "out of range"},
        {"--time 5x", "'5x' is not a number"},
        {"--shape star", "\"Shape\" takes circle, polygon, layer"},
        {"--background on-original", "takes original, transparent"},
        {"--edge-color fff", "give six hex digits"},
        {"--depth 24", "--depth: '24' is not one of 8, 16, 32"},
        {"--downsample 0", "--downsample: 0 is out of range: it takes 1 to 64"},
        {"--jobs 65", "it takes 1 to 64"},
        {"--out frame.gif", "'frame.gif' has no known file type; end it in .png, .jpg"},
        {"--shape layer", "--shape layer needs --layer FILE"},
        {"--path M --path-file p.txt",
         "the mask is given twice, with path and path-file; give one"},
        {"--frames 0", "0 frames is no frame"},
        {"--frames 1001-1100x0", "steps by 0"},
        {"--frames 10-5", "runs backwards"},
        {"--frames 3-", "is not a frame range"},
        {"--frames 1,,3", "an empty entry"},
        {"--time-to 50", "--time-from and --time-to are gone: key --time instead"},
        {"--frames 10 --frame-range 1-2", "--frames takes the shot's frame numbers"},
        {"--contact-sheet --out s.png", "--contact-sheet needs --frames"},
        {"--frames 3 --strip", "--strip is now --contact-sheet"},
        {"--time \"0@1, 120@10\"", "--time key 2 120 is out of range: \"Time\" takes 0 to 100"},
        {"--time \"0@1, 50@x\"", "--time key 2 (its frame): 'x' is not a whole number"},
        {"--time \"0@5, 50@3\"", "--time key 2: keys must be in the order of their frames"},
        {"--width \"20@1:bounce, 50@9\"",
         "--width key 1: interpolation must be linear, hold or ease"},
        {"--shape \"circle@1, star@5\"", "--shape key 2: 'star' is not a choice"},
        {"--width 20 --engine gpu", "--engine: 'gpu' is not one of direct, plugin"},
        {"--threads 0", "--threads: 0 is out of range: it takes 1 to 256"},
        {"--progress loud", "'loud' is not one of bar, plain, json, none"},
        {"--missing-frames skip", "'skip' is not one of error, hold"},
    };
    for (const BadCase& c : cases) {
        // gtest evaluates the streamed message only when the expectation fails, so the second
        // usageError call runs only to show the actual text.
        EXPECT_NE(usageError(c.args).find(c.message), std::string::npos)
            << c.args << " -> " << usageError(c.args);
    }
}

// def is a copy, so changing its bounds and default leaves panel() as it was for the other tests.
TEST(Options, RangesAndDefaultsAreReadFromTheDeclaration) {
    // A declaration with other bounds and default moves the option with it.
    PF_ParamDef def = panel().def(NUMBER);
    def.u.sd.valid_max = 50;
    def.u.sd.dephault = 9;
    const ParamOption& number = paramOption(NUMBER);
    EXPECT_EQ(rangeText(number, def), "0 to 50");
    EXPECT_EQ(defaultText(number, def), "9");
    // 51 is over the copy's new maximum of 50, although the real declaration allows up to 10000.
    EXPECT_THROW(setParamFromText(number, def, "51"), UsageError);
    PF_ParamDef shape = panel().def(SHAPE);
    shape.u.pd.namesptr = "Disc|Star";
    shape.u.pd.num_choices = 2;
    // "star" finds "Star", the second name in the list, so matching ignores that difference in
    // case, and the value is 2 because choices count from 1.
    setParamFromText(paramOption(SHAPE), shape, "star");
    EXPECT_EQ(shape.u.pd.value, 2);
}

// For every option the help must show its flag, its declared name in quotes, "[default …" and,
// except for checkboxes and colours, its range. A float default appears as it was typed ("1.2"),
// and the popup choices appear joined by '|'.
TEST(Options, HelpShowsEveryOptionWithItsDefaultAndRange) {
    CLI::App app;
    CommandLine line;
    addRenderOptions(app, panel(), line);
    const std::string help = app.help();
    for (const ParamOption& p : PARAM_OPTIONS) {
        const PF_ParamDef& def = panel().def(p.id);
        EXPECT_NE(help.find(p.name), std::string::npos) << p.name;
        EXPECT_NE(help.find(std::string("\"") + def.name + "\""), std::string::npos) << p.name;
        EXPECT_NE(help.find("[default " + defaultText(p, def)), std::string::npos) << p.name;
        if (p.kind != OptionKind::Checkbox && p.kind != OptionKind::Color) {
            EXPECT_NE(help.find(rangeText(p, def)), std::string::npos) << p.name;
        }
    }
    EXPECT_NE(help.find("[default 1.2, 0 to 5]"), std::string::npos) << "float default as typed";
    EXPECT_NE(help.find("normal|tritone|add|multiply|screen|overlay|color-dodge|color-burn"),
              std::string::npos);
}

TEST(Options, TheParamsTableListsTheDeclarations) {
    const std::string table = panelTable(panel());
    // Ids are walked as integers from PATH up to the last declared parameter.
    for (int32_t i = PATH; i < PARAM_COUNT; ++i) {
        EXPECT_NE(table.find(panel().def(static_cast<ParamId>(i)).name), std::string::npos) << i;
    }
    // A popup choice is listed as its value, its display name and its option word in brackets.
    EXPECT_NE(table.find("7 Color Dodge (color-dodge)"), std::string::npos);
    EXPECT_NE(table.find("0 to 10000"), std::string::npos);
    EXPECT_NE(table.find("50 %"), std::string::npos) << "Time's default, a percentage";
}

struct NameCase {
    const char* args;
    std::vector<std::pair<int64_t, const char*>> files;
};

// The expected names show the rules. A run of # is replaced by the number padded to that width.
// Without a pattern, "_" and the number go before the last extension. Those numbers are padded to
// four digits, or wider when the largest frame needs it (99999 becomes 099999 next to 100000).
// %03d works as in printf. A '@' gives the bare number while a '#' in the folder name is kept. A
// contact sheet or an .mp4 puts every frame in one file.
TEST(Frames, FilesAreNamedByTheShotsOwnNumbers) {
    const NameCase cases[] = {
        {"--frames 1001-1003 --out trail.####.png",
         {{1001, "trail.1001.png"}, {1002, "trail.1002.png"}, {1003, "trail.1003.png"}}},
        {"--frames 7-8 --out out/tr.ail.exr",
         {{7, "out/tr.ail_0007.exr"}, {8, "out/tr.ail_0008.exr"}}},
        {"--frames 99999-100000 --out big.png",
         {{99999, "big_099999.png"}, {100000, "big_100000.png"}}},
        {"--frames 1-10x4 --out shot_%03d.tif",
         {{1, "shot_001.tif"}, {5, "shot_005.tif"}, {9, "shot_009.tif"}}},
        {"--frames 3 --out v#/x@.png", {{1, "v#/x1.png"}, {2, "v#/x2.png"}, {3, "v#/x3.png"}}},
        {"--frames 1001,1005,1010-1011 --out a.png",
         {{1001, "a_1001.png"}, {1005, "a_1005.png"}, {1010, "a_1010.png"}, {1011, "a_1011.png"}}},
        {"--frames 1050-1050 --out a.png", {{1050, "a_1050.png"}}},
        {"--frames 3 --contact-sheet --out s.png", {{1, "s.png"}, {2, "s.png"}, {3, "s.png"}}},
        {"--frames 2 --out s.mp4", {{1, "s.mp4"}, {2, "s.mp4"}}},
        {"--out one.png", {{1, "one.png"}}},
    };
    for (const NameCase& c : cases) {
        // One plan per frame, in frame order.
        const std::vector<FramePlan> plans = planFrames(resolve(c.args));
        ASSERT_EQ(plans.size(), c.files.size()) << c.args;
        for (size_t i = 0; i < plans.size(); ++i) {
            EXPECT_EQ(plans[i].number, c.files[i].first) << c.args;
            EXPECT_EQ(plans[i].file, c.files[i].second) << c.args;
        }
    }
}

// A single number N means frames 1 to N. A step stops at the last frame inside the range, so
// 1001-1009x3 ends at 1007. Entries are sorted and overlaps are merged, so 5-6,6-7 gives 5, 6, 7.
TEST(Frames, ListsReadAsFarmManagersWriteThem) {
    const std::pair<const char*, std::vector<int64_t>> cases[] = {
        {"4", {1, 2, 3, 4}},
        {"1001-1004", {1001, 1002, 1003, 1004}},
        {"1001-1010x3", {1001, 1004, 1007, 1010}},
        {"1001-1009x3", {1001, 1004, 1007}},
        {"1010-1011, 1001,1005", {1001, 1005, 1010, 1011}},
        {"5-6,6-7", {5, 6, 7}},
        {"0-0", {0}},
    };
    for (const auto& [text, frames] : cases) {
        const FrameList list = parseFrameList(text, "--frames");
        EXPECT_EQ(list.frames, frames) << text;
        // The text it is printed as reads back as the same frames.
        EXPECT_EQ(parseFrameList(list.text, "--frames").frames, frames) << list.text;
    }
    // A single frame is written as a range because a bare "1050" would read back as frames 1 to
    // 1050.
    EXPECT_EQ(frameListText({1050}), "1050-1050");
    // 1, 3, 5, 7 form one stepped run, and 8 cannot continue it, so it gets its own range.
    EXPECT_EQ(frameListText({1, 3, 5, 7, 8}), "1-7x2,8-8");
}

TEST(Options, EngineAndThreads) {
    EXPECT_EQ(resolve("--engine plugin").engine, EngineKind::Plugin);
    EXPECT_EQ(resolve("--engine direct").engine, EngineKind::Direct);
    EXPECT_EQ(resolve("--threads 3").threads, 3);
    // When --threads is not given, the shot holds 0.
    EXPECT_EQ(resolve("").threads, 0) << "the cores shared among the jobs";
}

struct KeyCase {
    const char* name;
    const char* keyed;  // a keyed option
    int64_t frame;
    const char* still;  // the same option with the value at that frame typed in
    ParamId id;
};

// A keyed option at a frame must give exactly the value of the same option typed in as a still
// value. For example, linear 20@1 to 120@11 at frame 6 has t = 0.5, which gives 70. Before the
// first key and after the last, the nearest key's value holds. A hold key keeps its value until
// the next key's own frame. Angles are not wrapped: 0 to 720 at t = 3/4 gives 540. Number 1 to 4
// at frame 2 gives 2.5, rounded to 3. A popup keeps its earlier choice until the frame of its next
// key.
TEST(Keys, AKeyedValueAtAFrameIsTheStillValueTypedIn) {
    const KeyCase cases[] = {
        {"linear halfway", "--width \"20@1, 120@11\"", 6, "--width 70", WIDTH},
        {"held before the first key", "--width \"20@5, 120@11\"", 1, "--width 20", WIDTH},
        {"held after the last key", "--width \"20@5, 120@11\"", 40, "--width 120", WIDTH},
        {"hold", "--width \"20@1:hold, 120@11\"", 10, "--width 20", WIDTH},
        {"hold reaches its next key", "--width \"20@1:hold, 120@11\"", 11, "--width 120", WIDTH},
        // t = 1/4: 3t^2 - 2t^3 = 0.15625.
        {"ease", "--time \"0@1:ease, 100@5\"", 2, "--time 15.625", TIME},
        {"ease is linear's mirror", "--time \"0@1:ease, 100@5\"", 4, "--time 84.375", TIME},
        {"an angle past 360 is turns", "--angle \"0@1, 720@5\"", 4, "--angle 540", ANGLE},
        {"offset turns backwards", "--offset \"0@1, -720@3\"", 2, "--offset -360", OFFSET},
        // 127.5, 64, 32: each channel rounded to nearest.
        {"colour per channel", "--edge-color \"000000@1, ff8040@3\"", 2, "--edge-color 804020",
         EDGE_COLOR},
        {"a popup holds", "--shape \"circle@1, polygon@5\"", 4, "--shape circle", SHAPE},
        {"a popup takes its key", "--shape \"circle@1, polygon@5\"", 5, "--shape polygon", SHAPE},
        {"whole numbers round", "--number \"1@1, 4@3\"", 2, "--number 3", NUMBER},
    };
    for (const KeyCase& c : cases) {
        // The still case is read at frame 1, where a value without keys is the same at every
        // frame.
        const auto keyed = paramsOf(c.keyed, c.frame);
        const auto still = paramsOf(c.still);
        EXPECT_EQ(hostValue(keyed, c.id), hostValue(still, c.id)) << c.name;
        EXPECT_EQ(std::memcmp(&keyed[c.id].u, &still[c.id].u, sizeof still[c.id].u), 0) << c.name;
    }
}

// A shot file in a scratch folder.
struct ShotFile {
    // dir must be declared before path: members are built in declaration order, and path's
    // initialiser uses dir.
    ScratchDir dir;
    std::string path;
    explicit ShotFile(const std::string& json) : path(dir / "shot.json") { writeText(path, json); }
};

// The error text names the file by its full path in a random scratch folder, so each occurrence is
// replaced by "shot.json" to give messages that can be compared.
std::string shotError(const std::string& json, const std::string& args = "") {
    ShotFile f(json);
    try {
        resolve("--shot " + f.path + " " + args);
    } catch (const UsageError& e) {
        std::string what = e.what();
        for (size_t at = what.find(f.path); at != std::string::npos; at = what.find(f.path))
            what.replace(at, f.path.size(), "shot.json");
        return what;
    }
    return "(no error)";
}

// Mistakes are named by their JSON pointer: /offset/1/0 is the frame field of the second key. The
// cases also cover mask keys whose segment counts differ, a top level that is not an object, and
// text that is not valid JSON, which is reported with its line.
TEST(ShotFiles, MistakesAreReportedAtTheirJsonLocation) {
    const BadCase cases[] = {
        {R"({"offset": [[1001, 0], [1100.5, 360]]})",
         "shot.json: /offset/1/0: frame must be a whole number"},
        {R"({"number": "many"})", "shot.json: /number: 'many' is not a whole number"},
        {R"({"number": 20000})",
         "shot.json: /number 20000 is out of range: \"Number\" takes 0 to 10000"},
        {R"({"colour": 1})", "shot.json: /colour: unknown option"},
        {R"({"input": 5, "out": "a.png"})", "shot.json: /input: must be text"},
        {R"({"jobs": 0})", "shot.json: /jobs: 0 is out of range: it takes 1 to 64"},
        {R"({"time": [[1, 0, "bounce"], [5, 100]]})",
         "shot.json: /time/0/2: interpolation must be linear, hold or ease"},
        {R"({"time": [[1, 0], [5]]})", "shot.json: /time/1: a key is [frame, value]"},
        {R"({"time-from": 10})", "shot.json: /time-from: time-from and time-to are gone"},
        {R"({"fixed-angle": "sometimes"})",
         "shot.json: /fixed-angle: 'sometimes' is not on or off"},
        {R"({"path": [{"frame": 1, "path": "M 0 0 L 5 5"}, {"frame": 9, "path": "M 0 0 L 5 5 L 9 9"}]})",
         "the mask keys shot.json: /path/0 (frame 1) (1 segments, open) and shot.json: /path/1 "
         "(frame 9) "
         "(2 segments, open) differ in structure"},
        {R"({"path": [{"frame": 1, "path": "M 0 0 L 5 q"}]})",
         "shot.json: /path/0/path: cannot parse"},
        {R"({"path": [{"frame": 1, "d": "M 0 0 L 5 5"}]})",
         "shot.json: /path/0: a mask key is {\"frame\": F, \"path\": DATA}"},
        {R"([1, 2])", "a shot file is a JSON object"},
        {R"({"frames": "1001-)", "not a JSON document: parse error at line 1"},
        {R"({"frames": "1001-1100x0"})", "shot.json: /frames: '1001-1100x0' steps by 0"},
    };
    for (const BadCase& c : cases) {
        EXPECT_NE(shotError(c.args).find(c.message), std::string::npos)
            << c.args << " -> " << shotError(c.args);
    }
}

// The same shot given in the file and given on the command line must print the same JSON and give
// the same parameter bytes at each frame. In the file a key is [frame, value, interpolation]; on
// the command line it is value@frame:interpolation. The line's --out carries the file's folder
// because a relative name in a shot file is taken from that folder.
TEST(ShotFiles, HoldWhatTheCommandLineSaysAndTheCommandLineOverridesThem) {
    ShotFile f(R"({"frames": "1001-1010x3", "number": 12, "width": [[1001, 20], [1010, 80, "ease"]],
                  "shape": "polygon", "edge-color": "ff0000", "fixed-angle": true,
                  "out": "trail.####.exr", "downsample": 2})");
    const Shot fromFile = resolve("--shot " + f.path);
    const Shot fromLine = resolve(
        "--frames 1001-1010x3 --number 12 --width \"20@1001, 80@1010:ease\" --shape polygon "
        "--edge-color ff0000 --fixed-angle --out " +
        (f.dir / "trail.####.exr") + " --downsample 2");
    // ordered_json keeps the order of the keys, so comparing dumps checks that order too.
    EXPECT_EQ(shotToJson(fromFile).dump(), shotToJson(fromLine).dump());
    for (int64_t frame : fromFile.frameNumbers()) {
        const auto a = fromFile.paramsAt(frame), b = fromLine.paramsAt(frame);
        for (const ParamOption& o : PARAM_OPTIONS)
            EXPECT_EQ(std::memcmp(&a[o.id].u, &b[o.id].u, sizeof a[o.id].u), 0) << o.name;
    }
    // Options given on the command line replace the file's values; anything not given still comes
    // from the file.
    const Shot overridden = resolve("--shot " + f.path + " --number 3 --frames 5-6");
    EXPECT_EQ(hostValue(overridden.paramsAt(5), NUMBER), 3);
    EXPECT_EQ(hostValue(overridden.paramsAt(5), SHAPE), 2) << "the rest from the file";
    EXPECT_EQ(overridden.frameNumbers(), (std::vector<int64_t>{5, 6}));
    EXPECT_EQ(fromFile.out, f.dir / "trail.####.exr") << "file names from the shot file's folder";
}

// Printing, reading the printed file back and printing again must give identical JSON.
TEST(ShotFiles, ThePrintedShotReadsBackAsTheSameShot) {
    ShotFile f(R"({"frames": "1-20x2,30", "time": [[1, 0], [30, 100, "hold"]],
                  "path": [{"frame": 1, "path": "M 0 0 C 1 2 3 4 5 6"},
                           {"frame": 9, "path": "M 9 9 C 1 2 3 4 5 6", "interpolation": "ease"}],
                  "edge-lightness": 0.7, "blend-mode": [[1, "overlay"], [5, "add"]]})");
    const nlohmann::ordered_json printed = shotToJson(resolve("--shot " + f.path));
    writeText(f.dir / "printed.json", printed.dump(2));
    const nlohmann::ordered_json again = shotToJson(resolve("--shot " + (f.dir / "printed.json")));
    EXPECT_EQ(printed.dump(), again.dump());
    for (const ParamOption& o : PARAM_OPTIONS)
        EXPECT_TRUE(printed.contains(o.name + 2)) << "every parameter is printed: " << o.name;
}

TEST(ShotFiles, TheDocumentedExampleAndTheGallerysShotAreValidShots) {
    // The first JSON block of docs/shot-files.md, and the gallery's shot.
    const std::string doc = readText(std::string(MST_SOURCE_DIR) + "/docs/shot-files.md");
    // The 8 skipped characters are "```json\n", so the substring begins on the first line of the
    // block's content.
    const size_t begin = doc.find("```json\n") + 8;
    const ShotFile example(doc.substr(begin, doc.find("```", begin) - begin));
    const Shot shot = resolve("--shot " + example.path);
    // The example must have 100 frames, an animated Width and two mask keys; the gallery shot must
    // have a contact sheet.
    EXPECT_EQ(shot.frameNumbers().size(), 100u);
    EXPECT_TRUE(shot.params[WIDTH].animated());
    EXPECT_EQ(shot.mask.keys.size(), 2u);
    const Shot grow = resolve("--shot " + std::string(MST_SOURCE_DIR) + "/docs/gallery/grow.json");
    EXPECT_TRUE(grow.contactSheet.has_value());
}

// Each code is described together with its number, and an unknown code falls back to "error N".
// The second argument is added after a colon.
TEST(RenderErrors, EachCodeIsReportedWithItsMeaning) {
    const std::pair<PF_Err, const char*> cases[] = {
        {PF_Err_OUT_OF_MEMORY, "out of memory (error 4)"},
        {PF_Err_INTERNAL_STRUCT_DAMAGED, "internal structure damaged (error 512)"},
        {PF_Err_BAD_CALLBACK_PARAM, "bad callback parameter (error 516)"},
        {ERR_SURFACE_MISMATCH, "does not fit the input (surface mismatch, error 255)"},
        {STANDIN_CANCEL_CODE, "cancelled"},
        {77, "error 77"},
    };
    for (const auto& [code, meaning] : cases) {
        EXPECT_NE(describeRenderError(code, "").find(meaning), std::string::npos) << code;
    }
    EXPECT_EQ(describeRenderError(4, "Could not load suite"),
              "out of memory (error 4): Could not load suite");
}

TEST(RenderErrors, AFailingFrameThrowsWithTheEffectsCode) {
    const OwnedImage input = testPicture(PixelDepth::Depth8, 40, 30);
    const MaskPath path = parseSvgPath("M 5 5 L 35 25");
    FrameRequest request;
    // The request holds pointers, so input and path must outlive each render.
    request.input = &input;
    request.path = &path;
    request.params = paramsOf("--number 3 --width 20");
    // The stamp image cannot be made.
    const std::unique_ptr<FrameEngine> engine = makePluginEngine(64);
    try {
        engine->render(request, nullptr);
        // Reached only if render returns normally instead of throwing.
        ADD_FAILURE() << "no error";
    } catch (const RunError& e) {
        EXPECT_NE(std::string(e.what()).find("out of memory (error 4)"), std::string::npos)
            << e.what();
    }
}

// A progress callback that returns true cancels the frame, and exactly one report must come before
// the stop.
TEST(RenderErrors, AProgressAnswerCancelsTheFrame) {
    const OwnedImage input = testPicture(PixelDepth::Depth16, 40, 30);
    const MaskPath path = parseSvgPath("M 5 5 L 35 25");
    FrameRequest request;
    request.input = &input;
    request.path = &path;
    request.params = paramsOf("--number 3 --width 20");
    const std::unique_ptr<FrameEngine> engine = makePluginEngine();
    int32_t reports = 0;
    try {
        engine->render(request, [&reports](int32_t, int32_t) {
            ++reports;
            return true;
        });
        ADD_FAILURE() << "no error";
    } catch (const RunError& e) {
        EXPECT_NE(std::string(e.what()).find("cancelled"), std::string::npos) << e.what();
    }
    EXPECT_EQ(reports, 1) << "the first report already stops the frame";
}

TEST(Engines, APictureChangedInPlaceIsRenderedAnew) {
    // The same image object, its pixels changed between two frames: without an owner to know
    // it by, the engine must take the new pixels, not a copy it kept of the old.
    OwnedImage input = testPicture(PixelDepth::Depth8, 40, 30);
    const MaskPath path = parseSvgPath("M 5 5 L 35 25");
    FrameRequest request;
    request.input = &input;
    request.path = &path;
    request.params = paramsOf("--number 3 --width 9 --background original");
    // Each engine kind gets its own engine, built only once so that it renders both frames.
    for (EngineKind kind : {EngineKind::Plugin, EngineKind::Direct}) {
        const std::unique_ptr<FrameEngine> engine = makeFrameEngine(kind, 1);
        // The earlier pass through the loop left input filled, so the picture is set again before
        // the first frame.
        input = testPicture(PixelDepth::Depth8, 40, 30);
        const OwnedImage first = engine->render(request, nullptr);
        input.fill(Pixel8{255, 9, 99, 199});
        const OwnedImage second = engine->render(request, nullptr);
        // Background original shows the input, so pixel (0, 0) must be the new fill.
        EXPECT_EQ(second.at<Pixel8>(0, 0), (Pixel8{255, 9, 99, 199})) << "the new background";
        // The second frame must also match the render of an engine that has never seen the old
        // pixels.
        EXPECT_TRUE(sameImage(second, makeFrameEngine(kind, 1)->render(request, nullptr)));
        EXPECT_FALSE(sameImage(first, second));
    }
}

TEST(RenderErrors, ACancelReachesALongLayerStampBuild) {
    // A 1 x 20000 layer at Width 30: a stamp of 31 x 600001, 18.6 million area samples.
    const OwnedImage input = testPicture(PixelDepth::Depth8, 40, 30);
    OwnedImage layer(PixelDepth::Depth8, 1, 20000);
    layer.fill(Pixel8{255, 10, 20, 30});
    const MaskPath path = parseSvgPath("M 5 5 L 35 25");
    FrameRequest request;
    request.input = &input;
    request.layer = &layer;
    request.path = &path;
    request.params = paramsOf("--number 3 --width 30 --shape layer --layer x.png");
    int asked = 0;
    // The second question answers true, so asked == 2 shows that the render stops at the first
    // true answer.
    request.cancelled = [&asked] { return ++asked >= 2; };
    const std::unique_ptr<FrameEngine> engine = makePluginEngine();
    try {
        // Progress reports never cancel: only the question asked between samples does.
        engine->render(request, [](int32_t, int32_t) { return false; });
        ADD_FAILURE() << "no error";
    } catch (const RunError& e) {
        EXPECT_NE(std::string(e.what()).find("cancelled"), std::string::npos) << e.what();
    }
    EXPECT_EQ(asked, 2) << "asked every few thousand samples, and stopped at the answer";
}

// The bar holds 30 cells inside brackets, so substr(0, 32) takes the whole bar: half of it '#' and
// half '-'. With half done after 10 s, it shows 0:10 gone and about 0:10 left, since 10 / 0.5 − 10
// = 10.
TEST(Progress, TheBarShowsTheDoneShare) {
    const std::string half = ProgressBar::barLine(0.5, 2, 4, 10.0);
    EXPECT_EQ(half.substr(0, 32), "[" + std::string(15, '#') + std::string(15, '-') + "]");
    EXPECT_NE(half.find(" 50%"), std::string::npos);
    EXPECT_NE(half.find("2/4 frames"), std::string::npos);
    EXPECT_NE(half.find("0:10 (about 0:10 left)"), std::string::npos);
    EXPECT_EQ(ProgressBar::barLine(1.0, 1, 1, 3.0).find("frames"), std::string::npos)
        << "a single frame shows no frame count";
}

}  // namespace
}  // namespace mst::test
