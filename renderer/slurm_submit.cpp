/*
 * Submits a shot to Slurm as a job array with one task per chunk of frames, writing what the tasks
 * need into a farm folder: the resolved shot as a shot file, a batch script that renders the chunk
 * picked by the array index, and the job record the status report loads. Chunks whose frames are
 * all complete are left out of the array. A dry run, or a job with nothing left to render, only
 * prints the chunk list (a dry run also prints the sbatch command) and writes no files.
 */
#include "renderer/slurm_submit.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "renderer/child_process.h"
#include "renderer/console.h"
#include "renderer/errors.h"
#include "renderer/farm_job.h"
#include "renderer/render_job.h"
#include "renderer/scene.h"

namespace mst {
namespace {

namespace fs = std::filesystem;

// A word as a shell reads it back: quoted when it holds anything but plain characters.
std::string shellWord(const std::string& word) {
    // Anything else is wrapped in single quotes, with each inner quote written as '\'': "it's"
    // becomes 'it'\''s', and an empty word becomes ''.
    if (!word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUV"
                                                "WXYZ0123456789-_./=:,%@+") == std::string::npos)
        return word;
    std::string q = "'";
    for (char c : word) {
        if (c == '\'')
            q.append("'\\''");
        else
            q.push_back(c);
    }
    q.push_back('\'');
    return q;
}

std::string arrayText(const std::vector<int32_t>& indices) {
    // Runs of consecutive indices as ranges: 0-4, or 2,5-7.
    std::string text;
    // Each pass stretches j over a run where every next index is one more: {2,5,6,7} gives "2" and
    // then "5-7", so "2,5-7". Unsorted indices are not sorted, so fewer runs are found, and an
    // empty list gives "".
    for (size_t i = 0; i < indices.size();) {
        size_t j = i;
        while (j + 1 < indices.size() && indices[j + 1] == indices[j] + 1)
            ++j;
        if (!text.empty())
            text += ',';
        text += std::to_string(indices[i]);
        if (j > i) {
            text.push_back('-');
            text.append(std::to_string(indices[j]));
        }
        i = j + 1;
    }
    return text;
}

std::string batchScript(const FarmJob& job) {
    // Written through a stream: GCC 12 warns falsely (-Wrestrict) on long chains of string
    // additions.
    std::ostringstream s;
    s << "#!/bin/bash\n"
      << "# Written by stamptrails farm slurm: each array task renders one chunk of the shot.\n"
      << "chunks=(";
    // The bash array is filled in list order and read at SLURM_ARRAY_TASK_ID, so a task gets the
    // right chunk only while each chunk's index equals its position in the list.
    for (const FarmChunk& c : job.chunks)
        s << ' ' << shellWord(c.text);
    s << ")\n"
      << "# Slurm signals every process of a cancelled task: the render stops cleanly and its\n"
      << "# status is written before the script ends.\n"
      << "trap 'true' TERM HUP\n"
      << shellWord(job.program) << " render --shot " << shellWord(job.shotFile)
      << " --frames \"${chunks[$SLURM_ARRAY_TASK_ID]}\" --skip-existing --progress plain\n"
      << "status=$?\n"
      << "mkdir -p " << shellWord(job.farmDir + "/status") << "\n"
      << "echo $status > " << shellWord(job.farmDir + "/status")
      << "/\"${SLURM_ARRAY_JOB_ID}_${SLURM_ARRAY_TASK_ID}\"\n"
      << "exit $status\n";
    return s.str();
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // A failed flush covers both a path that could not be opened and a write that failed.
    if (!out.flush())
        throw RunError("cannot write '" + path + "'");
}

}  // namespace

int64_t estimateTaskMemoryMiB(const Shot& shot) {
    const Scene scene = openScene(shot, nullptr);
    const uint64_t frame = static_cast<uint64_t>(scene.windows.dataWidth) *
                           static_cast<uint64_t>(scene.windows.dataHeight) *
                           static_cast<uint64_t>(pixelSize(scene.depth));
    // The input and its kept pictures (up to four), the output, the output's conversion and
    // encoding buffers, and a float copy for colour: about twelve frames.
    uint64_t bytes = 12 * frame;
    if (scene.layer) {
        const ImageWindows& l = scene.layer->info().windows;
        // A layer adds six frames of its own size, counted at the scene's pixel depth.
        bytes += 6 * static_cast<uint64_t>(l.dataWidth) * static_cast<uint64_t>(l.dataHeight) *
                 static_cast<uint64_t>(pixelSize(scene.depth));
    }
    // The program, its libraries and the stamp.
    constexpr uint64_t BASE = uint64_t{256} << 20;
    // Adds the 256 MiB base and rounds up to whole MiB: a 1920×1080 picture at 16 bytes a pixel is
    // 33,177,600 bytes, twelve such frames are 398,131,200, and adding the base gives 666,566,656
    // bytes, about 635.7 MiB, so 636.
    return static_cast<int64_t>((BASE + bytes + (uint64_t{1} << 20) - 1) >> 20);
}

void submitToSlurm(const Shot& shot, const std::string& shotName, const SlurmOptions& options) {
    // The tasks split an explicit frame list, so a shot without one cannot be sent to the farm.
    if (!shot.frames)
        throw UsageError("a farm render needs --frames: the frames to split into chunks");
    if (shot.outFormat->movie || shot.contactSheet) {
        throw UsageError(
            "a movie or a contact sheet is one file; a farm writes a file a frame "
            "(give --out a name like render.####.exr)");
    }
    if (options.chunk < 1)
        throw UsageError("--chunk " + std::to_string(options.chunk) +
                         ": give 1 or more frames a task");

    const std::vector<FramePlan> plans = planFrames(shot);
    FarmJob job;
    job.chunks = chunkFrames(shot.frames->frames, options.chunk);
    job.program = thisProgram();
    job.name = options.jobName.empty() ? shotName : options.jobName;
    const fs::path firstOut = fs::absolute(plans.front().file);
    // Made absolute and normalised, so the paths written into the script and the job record do not
    // depend on the working folder.
    job.farmDir = fs::absolute(options.farmDir.empty()
                                   ? (firstOut.parent_path() / "stamptrails-farm").string()
                                   : options.farmDir)
                      .lexically_normal()
                      .string();
    job.shotFile = job.farmDir + "/" + job.name + ".shot.json";

    // Chunks whose frames are all there are not sent again.
    size_t p = 0;
    for (const FarmChunk& c : job.chunks) {
        bool missing = false;
        for (size_t k = 0; k < c.frames.size(); ++k, ++p)
            missing = missing || !outputComplete(plans[p].file);
        if (missing)
            job.submitted.push_back(c.index);
    }

    std::vector<std::string> command = {"sbatch", "--parsable"};
    // With nothing to send, no --array is added, and the branch below returns before sbatch runs.
    if (!job.submitted.empty())
        command.push_back("--array=" + arrayText(job.submitted));
    command.push_back("--job-name=" + job.name);
    command.push_back("--output=" + job.logPattern());
    command.push_back("--mem=" + (options.mem.empty()
                                      ? std::to_string(estimateTaskMemoryMiB(shot)) + "M"
                                      : options.mem));
    if (!options.partition.empty())
        command.push_back("--partition=" + options.partition);
    if (!options.timeLimit.empty())
        command.push_back("--time=" + options.timeLimit);
    command.insert(command.end(), options.sbatchArgs.begin(), options.sbatchArgs.end());
    command.push_back(job.scriptFile());

    if (options.dryRun || job.submitted.empty()) {
        std::string line;
        // Each word is shell-quoted, so the printed command can be pasted into a shell.
        for (const std::string& w : command) {
            if (!line.empty())
                line.push_back(' ');
            line.append(shellWord(w));
        }
        if (options.dryRun)
            std::printf("%s\n", line.c_str());
        for (const FarmChunk& c : job.chunks) {
            const bool sent = std::find(job.submitted.begin(), job.submitted.end(), c.index) !=
                              job.submitted.end();
            std::printf("task %d: frames %s (%zu frames)%s\n", c.index, c.text.c_str(),
                        c.frames.size(), sent ? "" : ", all there: not sent");
        }
        if (job.submitted.empty())
            std::printf("every frame is there: nothing to submit\n");
        else
            std::printf("dry run: nothing submitted\n");
        return;
    }

    if (!programOnPath("sbatch"))
        throw RunError("sbatch is not on the PATH: is this a Slurm submit host?");
    std::error_code ec;
    fs::create_directories(job.farmDir + "/logs", ec);
    fs::create_directories(job.farmDir + "/status", ec);
    if (ec)
        throw RunError("cannot make the folder '" + job.farmDir + "': " + ec.message());
    // The shot file comes from the resolved shot, so the tasks render these values whatever files
    // or options produced them.
    writeText(job.shotFile, shotToJson(shot).dump(2) + "\n");
    writeText(job.scriptFile(), batchScript(job));
    fs::permissions(job.scriptFile(), fs::perms::owner_exec, fs::perm_options::add, ec);

    int status = 0;
    std::string errors;
    const std::string out = runForOutput(command, status, &errors);
    if (status != 0) {
        while (!errors.empty() && errors.back() == '\n')
            errors.pop_back();
        throw RunError("sbatch failed" + (errors.empty() ? std::string() : ": " + errors));
    }
    // sbatch --parsable prints "id" or "id;cluster", so the id is the text before the first ';' or
    // newline.
    job.jobId = out.substr(0, out.find_first_of(";\n"));
    // The record is saved only after sbatch succeeds, so a failed submission leaves no job for the
    // status report.
    saveFarmJob(job);
    // The id alone on standard output, as sbatch --parsable gives it, for scripts.
    std::printf("%s\n", job.jobId.c_str());
    std::fflush(stdout);
    std::fprintf(console(),
                 "stamptrails: submitted Slurm job %s: %zu of %zu tasks (chunks of up to %d "
                 "frames); logs in %s/logs; see stamptrails farm status %s\n",
                 job.jobId.c_str(), job.submitted.size(), job.chunks.size(), options.chunk,
                 job.farmDir.c_str(), job.jobId.c_str());
}

}  // namespace mst
