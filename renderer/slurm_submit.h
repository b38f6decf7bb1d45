// A shot submitted to Slurm as one array job: one task per chunk of frames, each running
// `stamptrails render --shot ... --frames A-B --skip-existing --progress plain`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "renderer/shot.h"

namespace mst {

struct SlurmOptions {
    int32_t chunk = 10;     // frames a task
    std::string partition;  // sbatch --partition
    std::string timeLimit;  // sbatch --time
    std::string mem;        // sbatch --mem; "" for the estimate
    std::string jobName;    // "" for the shot file's name
    std::string farmDir;    // "" for stamptrails-farm beside the output
    std::vector<std::string> sbatchArgs;
    bool dryRun = false;  // print the command and the chunks, submit nothing
};

// Memory a task needs for the shot's frames, in MiB: the frame, the footage's pictures kept
// for reuse, the layer and the output's conversions, with room for the program itself.
int64_t estimateTaskMemoryMiB(const Shot& shot);

// Submits the chunks that still have frames to render and prints the job id (or, for a dry
// run, the sbatch command and the chunk table). Throws UsageError (a shot a farm cannot
// split: no frame list, a movie or a contact sheet), RunError (sbatch failed).
void submitToSlurm(const Shot& shot, const std::string& shotName, const SlurmOptions& options);

}  // namespace mst
