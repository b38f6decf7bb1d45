// A submitted shot's state: each frame done (its file is there and complete), running or
// queued (its task is, by squeue), failed (its task ended with an error), or missing.
#pragma once

#include <string>

#include "renderer/panel.h"

namespace mst {

struct FrameCounts {
    int64_t done = 0;
    int64_t running = 0;
    int64_t queued = 0;
    int64_t failed = 0;
    int64_t missing = 0;
};

// Prints job `jobId`'s frames by state, in total and per task, and returns the totals.
// Throws UsageError for an unknown job.
FrameCounts printSlurmStatus(const std::string& jobId, const std::string& farmDir,
                             const Panel& panel);

}  // namespace mst
