// A render of a shot: its frames planned and named, checked against its inputs, then rendered
// by engines on workers and written out, with progress; or only listed (a dry run).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "renderer/progress.h"
#include "renderer/shot.h"

namespace mst {

struct FramePlan {
    int64_t number;    // the shot's own frame number
    std::string file;  // where it is written (OUT itself for one frame, a movie or a sheet)
};

// Every frame of the shot and its file. OUT with a frame pattern (trail.####.png,
// trail.%04d.png) is filled with each number; otherwise "_" and the number, padded to at
// least 4 digits, go before the extension.
std::vector<FramePlan> planFrames(const Shot& shot);

// True when `file` is there and reads as a whole image or movie file, as renders leave them
// (a file is renamed into place only when complete): what --skip-existing leaves alone.
bool outputComplete(const std::string& file);

// Renders everything the shot asks for, or lists it for a dry run. Frames finished before a
// failure or a stop signal are kept. Progress goes to `progress` when given, else as the
// shot's progress mode says. Throws UsageError, RunError or Interrupted.
void runShot(const Shot& shot, Progress* progress = nullptr);

}  // namespace mst
