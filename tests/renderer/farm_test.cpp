// Handing a shot to Slurm: chunks cover exactly the shot's frames, the dry run shows the sbatch
// command and the chunk table without submitting, what a farm cannot split is refused, and
// a task's memory grows with the frame. (scripts/slurm-test.sh runs a real cluster.)
#include <gtest/gtest.h>

#include "renderer/farm_job.h"
#include "renderer/frame_list.h"
#include "renderer/image_writer.h"
#include "renderer/slurm_submit.h"
#include "renderer_fixture.h"

namespace mst::test {
namespace {

// Each case pairs a frame list with a chunk size. The cases cover a plain range, a stepped range,
// a mixed list, a one-frame range, and a list exactly one chunk long.
TEST(Farm, ChunksCoverExactlyTheShotsFrames) {
    const std::pair<const char*, int32_t> cases[] = {
        {"1-24", 5}, {"1001-1100x2", 10}, {"1,5,9-12,40", 3}, {"7-7", 10}, {"1-10", 10}};
    for (const auto& [list, size] : cases) {
        const std::vector<int64_t> frames = parseFrameList(list, "--frames").frames;
        // The frames are parsed first, so chunking works on the expanded list and never on the
        // text the user gave.
        const std::vector<FarmChunk> chunks = chunkFrames(frames, size);
        std::vector<int64_t> covered;
        for (size_t i = 0; i < chunks.size(); ++i) {
            // Indices must run 0, 1, 2 in order with no gap. The dry run below shows the same
            // numbers as task numbers and as the --array list.
            EXPECT_EQ(chunks[i].index, static_cast<int32_t>(i));
            EXPECT_LE(chunks[i].frames.size(), static_cast<size_t>(size)) << list;
            // Each chunk's text is what a task's --frames reads back as its frames.
            EXPECT_EQ(parseFrameList(chunks[i].text, "--frames").frames, chunks[i].frames)
                << chunks[i].text;
            // Joining every chunk's frames in order must give the parsed list back. A frame
            // dropped, repeated or moved between chunks makes the comparison below fail.
            covered.insert(covered.end(), chunks[i].frames.begin(), chunks[i].frames.end());
        }
        EXPECT_EQ(covered, frames) << list;
    }
    // Traced: 1001-1019x2 is the ten frames 1001, 1003, …, 1019. In chunks of 4, chunk 0 holds
    // 1001 to 1007 and chunk 1 holds 1009, 1011, 1013 and 1015. That is again a stepped range,
    // written "1009-1015x2".
    EXPECT_EQ(chunkFrames(parseFrameList("1001-1019x2", "").frames, 4)[1].text, "1009-1015x2");
}

TEST(Farm, ADryRunShowsTheCommandAndTheChunksAndSubmitsNothing) {
    // One scratch folder holds the output and a second is handed to runProgram. Nothing else is
    // kept between runs.
    ScratchDir dir, logs;
    // Frames 3 and 4 are there already: their chunk is not sent again.
    fs::create_directory(dir / "out");
    writeImage(dir / "out/t.0003.png", testPicture(PixelDepth::Depth8, 4, 4));
    writeImage(dir / "out/t.0004.png", testPicture(PixelDepth::Depth8, 4, 4));
    // Frames 1-7 in chunks of 2 give tasks 0 to 3 as 1-2, 3-4, 5-6 and 7-7. Task 1 is already on
    // disk, so the array skips it and reads "0,2-3".
    const ProgramRun run =
        runProgram({"farm", "slurm", "--frames", "1-7", "--downsample", "8", "--out",
                    dir / "out/t.####.png", "--chunk", "2", "--partition", "render", "--time-limit",
                    "1:00:00", "--sbatch=--account=fx", "--dry-run"},
                   logs);
    ASSERT_EQ(run.status, 0) << run.err;
    // The memory figure is computed, so the command is matched in two pieces around it. This piece
    // ends at "--mem=", and the next begins at the "M" unit. %A_%a is Slurm's job id and array
    // index, giving one log per task.
    EXPECT_NE(run.out.find("sbatch --parsable --array=0,2-3 --job-name=stamptrails --output=" +
                           (dir / "out/stamptrails-farm/logs/%A_%a.log") + " --mem="),
              std::string::npos)
        << run.out;
    // The text of --sbatch= comes after the partition and time limit, and the batch script path
    // comes last.
    EXPECT_NE(run.out.find("M --partition=render --time=1:00:00 --account=fx " +
                           (dir / "out/stamptrails-farm/stamptrails.sbatch")),
              std::string::npos)
        << run.out;
    // A chunk whose frames all exist is still listed with its frame count, but marked as not sent.
    EXPECT_NE(run.out.find("task 1: frames 3-4 (2 frames), all there: not sent"),
              std::string::npos);
    // The last chunk holds the one leftover frame and is sent.
    EXPECT_NE(run.out.find("task 3: frames 7-7 (1 frames)"), std::string::npos) << run.out;
    // A dry run writes neither the batch script nor the log folder.
    EXPECT_FALSE(fs::exists(dir / "out/stamptrails-farm")) << "nothing written";
}

// Each case is an argument list and a piece of the message it must print. No frames, a one-file
// output (movie or contact sheet) and a chunk size of 0 are all refused.
TEST(Farm, WhatAFarmCannotSplitIsRefused) {
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--out", "x.png"}, "a farm render needs --frames"},
        {{"--frames", "4", "--out", "x.mp4"}, "a movie or a contact sheet is one file"},
        {{"--frames", "4", "--contact-sheet", "--out", "x.png"}, "a movie or a contact sheet"},
        {{"--frames", "4", "--chunk", "0", "--out", "x.png"}, "--chunk 0: give 1 or more"},
    };
    for (const auto& [args, message] : cases) {
        ScratchDir logs;
        // With --dry-run, a case that is wrongly accepted still submits nothing.
        std::vector<std::string> all{"farm", "slurm", "--dry-run"};
        all.insert(all.end(), args.begin(), args.end());
        const ProgramRun run = runProgram(all, logs);
        // Status 2 is the usage-error status. The unknown-job test below expects the same status.
        EXPECT_EQ(run.status, 2) << message << ": " << run.err;
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    }
}

// The lambda runs a dry run for one frame into a fresh folder, so no task is skipped as already
// there. It reads back the number after "--mem=".
TEST(Farm, ATasksMemoryGrowsWithTheFrame) {
    auto mem = [](const std::vector<std::string>& extra) {
        ScratchDir logs, dir;
        std::vector<std::string> args{"farm", "slurm", "--dry-run",       "--frames",
                                      "4",    "--out", dir / "t.####.png"};
        args.insert(args.end(), extra.begin(), extra.end());
        const ProgramRun run = runProgram(args, logs);
        const size_t at = run.out.find("--mem=");
        EXPECT_NE(at, std::string::npos) << run.err;
        // The offset 6 is the length of "--mem=". std::stol stops at the unit letter, so
        // "--mem=3G" reads as 3. When the flag is missing the lambda returns 0, after the check
        // above has already failed.
        return at == std::string::npos ? 0 : std::stol(run.out.substr(at + 6));
    };
    // A downsample of 8 gives a smaller frame than the default. Depth 32 gives float channels,
    // which are wider than the default frame's.
    const long draft = mem({"--downsample", "8"});
    const long eight = mem({});
    const long floats = mem({"--depth", "32"});
    EXPECT_LT(draft, eight);
    EXPECT_LT(eight, floats);
    // An --mem that is given skips the estimate and reaches sbatch unchanged.
    EXPECT_EQ(mem({"--mem", "3G"}), 3) << "a given --mem is passed as it is";
}

TEST(Farm, AnUnknownJobIsAUsageError) {
    ScratchDir logs, dir;
    // The job number is looked for under an empty --farm-dir, so it cannot be found. That must end
    // as a usage error, not a crash.
    const ProgramRun run =
        runProgram({"farm", "status", "424242", "--farm-dir", dir.path().string()}, logs);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("no stamptrails farm job 424242"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace mst::test
