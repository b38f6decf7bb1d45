// A shot handed to a render farm: its frames split into chunks (one scheduler task each), the
// frozen shot file every task renders from, and where the farm's files go. Written as a job
// record beside them, so the job's state can be read back by its id.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "renderer/shot.h"

namespace mst {

struct FarmChunk {
    int32_t index = 0;            // the scheduler's array index
    std::vector<int64_t> frames;  // ascending
    std::string text;             // as --frames takes it
};

// The frames in chunks of `size` consecutive frames of the list (steps kept).
std::vector<FarmChunk> chunkFrames(const std::vector<int64_t>& frames, int32_t size);

struct FarmJob {
    std::string jobId;     // the scheduler's, once submitted
    std::string name;      // the job's name
    std::string farmDir;   // absolute: shot file, script, logs, task status
    std::string shotFile;  // the frozen shot every task renders
    std::string program;   // the stamptrails the tasks run
    std::vector<FarmChunk> chunks;
    std::vector<int32_t> submitted;  // the array indices sent (chunks with frames to render)

    std::string scriptFile() const { return farmDir + "/" + name + ".sbatch"; }
    std::string logPattern() const { return farmDir + "/logs/%A_%a.log"; }
    // Where task `index` of job `jobId` leaves its exit status.
    std::string statusFile(int32_t index) const;
    std::string recordFile() const { return farmDir + "/jobs/" + jobId + ".json"; }
};

// Writes the job record and a pointer to it under $XDG_STATE_HOME (~/.local/state) for
// `farm status JOBID`. Throws RunError.
void saveFarmJob(const FarmJob& job);
// The record of `jobId`: from `farmDir` when given, else from the pointer. Throws UsageError
// when there is none.
FarmJob loadFarmJob(const std::string& jobId, const std::string& farmDir);

// The path of the running program, for tasks to run it.
std::string thisProgram();

}  // namespace mst
