// The render command line: every option a shot file can hold, under the same names, and the
// few that only run the command (--shot, --print-shot). What is typed becomes a shot document.
#pragma once

#include <CLI/CLI.hpp>
#include <map>
#include <string>
#include <vector>

#include "renderer/panel.h"
#include "renderer/shot_document.h"

namespace mst {

// How an option's value is written, on the command line and in a shot file.
enum class OptionType {
    Text,    // a word or a file name
    Whole,   // a whole number
    Real,    // a number
    Flag,    // on when given; true or false in a shot file
    Effect,  // an effect parameter: a value, or keys "value@frame[:interpolation], ..."
};

struct ShotOption {
    const char* name;  // without its dashes: "out", "input-start"
    OptionType type;
    std::string valueName;  // in help: FILE, N, a popup's words ...
    const char* group;
    std::string help;
    ParamId param = PATH;  // for Effect options
};

// Every option of a shot, in the order help lists them.
const std::vector<ShotOption>& shotOptions(const Panel& panel);
// The option of that name, or null.
const ShotOption* findShotOption(const Panel& panel, const std::string& name);

// The options as typed, before they are checked.
struct CommandLine {
    std::map<std::string, std::string> text;  // by name, without dashes
    std::map<std::string, CLI::Option*> given;
    std::map<std::string, bool> flags;
    std::string shotFile;
    bool printShot = false;
    bool dryRun = false;
};

// Adds the render options to `command`, with help showing each default and range as the
// plug-in declares them.
void addRenderOptions(CLI::App& command, const Panel& panel, CommandLine& line);

// The document the command line asks for: the shot file's values (--shot) with the options
// given on the command line over them. Throws UsageError (a retired option names what
// replaced it), RunError for a shot file that cannot be read.
ShotDocument documentFromCommandLine(const CommandLine& line, const Panel& panel);

// Effect keys as typed, "0@1001, 360@1100:ease", as a shot file holds them:
// [[1001, "0"], [1100, "360", "ease"]]; the values are checked when the shot is made. Throws
// UsageError for a key without a whole frame number.
nlohmann::json keysFromText(const std::string& text, const std::string& option);

}  // namespace mst
