/*
 * Reports a farm job's progress by joining the saved job's chunks, the shot's planned output
 * files, squeue's view of the array tasks and each task's status file. A frame counts as done when
 * its planned file is complete, and a chunk's remaining frames all take the chunk's state. The
 * totals are printed before the per-task lines and are also returned.
 */
#include "renderer/slurm_status.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "renderer/child_process.h"
#include "renderer/farm_job.h"
#include "renderer/render_job.h"

namespace mst {
namespace {

// The job's tasks squeue still knows, by array index: PENDING, RUNNING, COMPLETING ...
std::map<int32_t, std::string> queueStates(const std::string& jobId) {
    std::map<int32_t, std::string> states;
    // Without squeue, every task falls through to its status file, so no frame shows as running or
    // queued.
    if (!programOnPath("squeue"))
        return states;
    int status = 0;
    // -h drops the header, -r gives one line per array task, and "%K %T" prints each task's array
    // index and state.
    const std::string text =
        runForOutput({"squeue", "-h", "-r", "-j", jobId, "-o", "%K %T"}, status);
    std::istringstream lines(text);
    std::string index, state;
    while (lines >> index >> state) {
        try {
            // A line whose index is not a number is skipped.
            states[std::stoi(index)] = state;
        } catch (const std::exception&) {
        }
    }
    return states;
}

// The exit status task `index` wrote when it ended, or nullopt.
std::optional<int> exitStatus(const FarmJob& job, int32_t index) {
    std::ifstream in(job.statusFile(index));
    int status = 0;
    // A status file that is absent or does not begin with an integer gives nullopt.
    if (in >> status)
        return status;
    return std::nullopt;
}

}  // namespace

FrameCounts printSlurmStatus(const std::string& jobId, const std::string& farmDir,
                             const Panel& panel) {
    const FarmJob job = loadFarmJob(jobId, farmDir);
    const Shot shot = resolveShot(ShotDocument::fromFile(job.shotFile), panel, false);
    const std::vector<FramePlan> plans = planFrames(shot);
    // Maps each frame number to its planned output file, so that each chunk's frames can be
    // checked for completeness.
    std::map<int64_t, std::string> fileOf;
    for (const FramePlan& p : plans)
        fileOf[p.number] = p.file;
    const std::map<int32_t, std::string> queue = queueStates(jobId);

    FrameCounts total;
    std::string lines;
    for (const FarmChunk& c : job.chunks) {
        const bool sent =
            std::find(job.submitted.begin(), job.submitted.end(), c.index) != job.submitted.end();
        const auto q = queue.find(c.index);
        const std::optional<int> exit = exitStatus(job, c.index);
        int64_t done = 0;
        for (int64_t f : c.frames)
            done += outputComplete(fileOf[f]) ? 1 : 0;
        const int64_t rest = static_cast<int64_t>(c.frames.size()) - done;
        std::string state;
        total.done += done;
        // The order decides: a chunk squeue still lists is queued or running even if a status file
        // exists, and an exit status of 0 with frames absent counts as missing. Only the frames
        // not done are added to the chosen state; a 10-frame chunk with 7 complete and squeue
        // state RUNNING adds 7 to done and 3 to running.
        if (rest == 0) {
            state = "done";
        } else if (q != queue.end() && q->second == "PENDING") {
            total.queued += rest;
            state = "queued";
        } else if (q != queue.end()) {
            total.running += rest;
            state = "running (" + q->second + ")";
        } else if (exit && *exit != 0) {
            total.failed += rest;
            state = "failed with status " + std::to_string(*exit) + "; log " + job.farmDir +
                    "/logs/" + job.jobId + "_" + std::to_string(c.index) + ".log";
        } else {
            total.missing += rest;
            state = sent ? "missing: the task ended without them" : "missing: not sent";
        }
        char head[128];
        std::snprintf(head, sizeof head, "task %d: frames %s: %lld of %zu done, ", c.index,
                      c.text.c_str(), static_cast<long long>(done), c.frames.size());
        lines += head + state + "\n";
    }
    std::printf(
        "job %s (%s): %lld frames: %lld done, %lld running, %lld queued, %lld failed, "
        "%lld missing\n%s",
        job.jobId.c_str(), job.name.c_str(), static_cast<long long>(plans.size()),
        static_cast<long long>(total.done), static_cast<long long>(total.running),
        static_cast<long long>(total.queued), static_cast<long long>(total.failed),
        static_cast<long long>(total.missing), lines.c_str());
    std::fflush(stdout);
    return total;
}

}  // namespace mst
