// Shots through the real program: footage frames drive each frame's colours, keys and keyed
// masks render as the equivalent still, any chunking of a shot gives the same files, shot
// files and command lines agree, and a farm's ways of stopping leave nothing half-written.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "renderer/image_ops.h"
#include "renderer/image_reader.h"
#include "renderer/image_writer.h"
#include "renderer_fixture.h"

namespace mst::test {
namespace {

// The plates are 48 by 36, so the pixel at (24, 18) that the tests read is the plate's centre,
// where the path drawn by render() crosses the middle of the picture.
constexpr int32_t W = 48;
constexpr int32_t H = 36;

// Five flat plates, each its own colour, as plate.0001.png ... plate.0005.png.
Pixel8 plateColour(int64_t frame) {
    // The static_casts reduce any value outside 0 to 255 modulo 256. For example, frame 7 gives
    // 280, which becomes 24, and frame 9 gives 250 - 270 = -20, which becomes 236. The colours
    // stay distinct for frames 1 through 8, which is as far as the colour checks read.
    return Pixel8{255, static_cast<uint8_t>(40 * frame), static_cast<uint8_t>(250 - 30 * frame),
                  static_cast<uint8_t>(100 + 10 * frame)};
}
// The range is inclusive. Calling this twice with separate ranges, as in the missing-frame test,
// leaves a gap in the numbered sequence.
void writePlates(const ScratchDir& dir, int64_t first, int64_t last) {
    for (int64_t f = first; f <= last; ++f) {
        OwnedImage plate(PixelDepth::Depth8, W, H);
        plate.fill(plateColour(f));
        char name[64];
        // The four-digit zero padding matches the "####" in the input pattern that render()
        // passes, so frame 3 is written as plate.0003.png.
        std::snprintf(name, sizeof name, "plate.%04lld.png", static_cast<long long>(f));
        writeImage(dir / name, plate);
    }
}

// These are the common arguments: three stamps of width 9 along a horizontal line at y = 18, with
// the plate sequence as input. Each test appends its own frames, keys and output after them.
std::vector<std::string> render(const ScratchDir& dir, std::vector<std::string> extra) {
    std::vector<std::string> args{
        "render",  "--input", dir / "plate.####.png", "--path", "M 6 18 L 42 18", "--number", "3",
        "--width", "9",       "--edge-thickness",     "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// With "--frames 5", the test expects one output for each of frames 1 through 5, and it checks
// that each output's centre has that frame's plate colour.
TEST(Shots, EachFrameTakesItsColoursFromItsOwnPlate) {
    ScratchDir dir, logs;
    writePlates(dir, 1, 5);
    const ProgramRun run =
        runProgram(render(dir, {"--frames", "5", "--out", dir / "o.####.png"}), logs);
    ASSERT_EQ(run.status, 0) << run.err;
    for (int64_t f = 1; f <= 5; ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "o.%04lld.png", static_cast<long long>(f));
        // The middle stamp's centre, on a transparent background.
        EXPECT_EQ(readImage(dir / name).at<Pixel8>(24, 18), plateColour(f)) << name;
    }
}

// The files of a render, by name, as bytes.
std::map<std::string, std::string> filesOf(const ScratchDir& dir, const std::string& prefix) {
    // Each key has the prefix removed, so "whole.0001.png" and "split.0001.png" both become
    // ".0001.png". Maps from different renders then compare equal exactly when they hold the same
    // frame names with the same bytes.
    std::map<std::string, std::string> files;
    for (const std::string& f : dir.files()) {
        // rfind with a start position of 0 only matches at index 0, so this is a starts-with test.
        if (f.rfind(prefix, 0) == 0)
            files[f.substr(prefix.size())] = readText(dir / f);
    }
    return files;
}

// Every key here is set at frame 1, and the time key is eased. A chunk that begins at frame 4, or
// one that covers only the even frames, matches the whole render only if each frame takes its
// values from the whole shot's keys rather than from the chunk's own bounds.
TEST(Shots, AnyChunkingOfAShotGivesTheSameFiles) {
    ScratchDir dir, logs;
    writePlates(dir, 1, 10);
    const std::vector<std::string> keyed{
        "--time",  "5@1, 95@10:ease", "--width", "6@1, 14@10",
        "--angle", "0@1, 400@10",     "--shape", "circle@1, polygon@6"};
    // An ASSERT inside this void lambda returns only from the lambda. The test is still marked
    // failed, and the comparisons below then fail as well.
    auto chunk = [&](const std::string& frames, const std::string& prefix, const char* jobs) {
        std::vector<std::string> extra = keyed;
        extra.insert(extra.end(),
                     {"--frames", frames, "--jobs", jobs, "--out", dir / (prefix + ".####.png")});
        const ProgramRun run = runProgram(render(dir, extra), logs);
        ASSERT_EQ(run.status, 0) << frames << ": " << run.err;
    };
    chunk("1-10", "whole", "1");
    chunk("1-3", "split", "1");
    chunk("4-10", "split", "2");
    // With a step of 2, "1-10x2" renders frames 1, 3, 5, 7 and 9, and "2-10x2" renders frames 2
    // through 10. Together the two runs cover all ten frames once, and they use different job
    // counts.
    chunk("1-10x2", "steps", "2");
    chunk("2-10x2", "steps", "1");
    const auto whole = filesOf(dir, "whole");
    // There must be exactly one file per frame, so an empty or short render cannot make the
    // equality checks below pass by accident.
    ASSERT_EQ(whole.size(), 10u);
    EXPECT_EQ(filesOf(dir, "split"), whole);
    EXPECT_EQ(filesOf(dir, "steps"), whole);
    // If the keys had no effect, every frame would be identical and the equality checks would
    // prove little.
    EXPECT_NE(whole.at(".0001.png"), whole.at(".0010.png")) << "the keys change the frames";
}

// Frame 6 is halfway between the keys at frames 1 and 11. Width interpolates linearly: 4 + (24 -
// 4) * 5 / 10 = 14. The typed-in still has to reproduce each value exactly for the bytes to match.
TEST(Shots, AKeyedFrameEqualsTheStillWithItsValuesTypedIn) {
    ScratchDir dir, logs;
    writePlates(dir, 1, 11);
    ProgramRun run = runProgram(
        render(dir, {"--width", "4@1, 24@11", "--offset", "0@1, 720@11:ease", "--edge-color",
                     "000000@1, ff8040@11", "--edge-thickness", "2", "--edge-mode", "color",
                     "--frames", "6-6", "--out", dir / "keyed.png"}),
        logs);
    ASSERT_EQ(run.status, 0) << run.err;
    // Frame 6: width 14, offset 360 (eased half), colour 7f4020 (127.5 rounds up: 80).
    run = runProgram(render(dir, {"--width", "14", "--offset", "360", "--edge-color", "804020",
                                  "--edge-thickness", "2", "--edge-mode", "color", "--frames",
                                  "6-6", "--out", dir / "still.png"}),
                     logs);
    ASSERT_EQ(run.status, 0) << run.err;
    // An output name without "####" gets the frame number appended. That is why "keyed.png"
    // rendered at frame 6 is read back as keyed_0006.png.
    EXPECT_EQ(readText(dir / "keyed_0006.png"), readText(dir / "still_0006.png"));
}

// Frame 2 lies midway between the mask keys at frames 1 and 3, so each point is averaged. (4,4)
// and (4,20) give (4,12), (10,4) and (10,30) give (10,17), and (40,4) and (40,30) give (40,17).
// These are exactly the points of the still path.
TEST(Shots, AFrameBetweenMaskKeysIsTheMaskWithEveryPointBetween) {
    ScratchDir dir, logs;
    writePlates(dir, 1, 3);
    writeText(dir / "shot.json", R"({
        "input": "plate.####.png", "number": 4, "width": 7, "frames": "2-2", "out": "keyed.png",
        "path": [{"frame": 1, "path": "M 4 4 C 10 4 20 4 40 4"},
                 {"frame": 3, "path": "M 4 20 C 10 30 20 30 40 30"}]})");
    // The shot file names its input and output without a folder, yet the output is read back from
    // dir. Relative paths in a shot file are therefore taken from the file's own folder.
    ProgramRun run = runProgram({"render", "--shot", dir / "shot.json"}, logs);
    ASSERT_EQ(run.status, 0) << run.err;
    run = runProgram(
        {"render", "--input", dir / "plate.####.png", "--number", "4", "--width", "7", "--frames",
         "2-2", "--path", "M 4 12 C 10 17 20 17 40 17", "--out", dir / "still.png"},
        logs);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readText(dir / "keyed_0002.png"), readText(dir / "still_0002.png"));
}

// The first mask file is a full SVG document and the second holds only path data. Both are read,
// and each frame must use its own file.
TEST(Shots, APathFilePerFrameIsReadForEachFrame) {
    ScratchDir dir, logs;
    writePlates(dir, 1, 2);
    writeText(dir / "mask.0001.svg", "<svg><path d=\"M 4 10 L 44 10\"/></svg>");
    writeText(dir / "mask.0002.svg", "M 4 30 L 44 30");
    ProgramRun run = runProgram(
        {"render", "--input", dir / "plate.####.png", "--path-file", dir / "mask.####.svg",
         "--number", "3", "--width", "7", "--frames", "1-2", "--out", dir / "o.####.png"},
        logs);
    ASSERT_EQ(run.status, 0) << run.err;
    for (const auto& [frame, path] : {std::pair<int, const char*>{1, "M 4 10 L 44 10"},
                                      std::pair<int, const char*>{2, "M 4 30 L 44 30"}}) {
        const std::string still = dir / ("still" + std::to_string(frame) + ".png");
        run = runProgram({"render", "--input", dir / "plate.####.png", "--path", path, "--number",
                          "3", "--width", "7", "--frames",
                          std::to_string(frame) + "-" + std::to_string(frame), "--out", still},
                         logs);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string n = std::to_string(frame);
        // Building the name with "000" plus the frame number only holds for single-digit frames,
        // which is all this loop uses.
        EXPECT_EQ(readText(dir / ("o.000" + n + ".png")),
                  readText(dir / ("still" + n + "_000" + n + ".png")))
            << "frame " << frame;
    }
}

// In the shot file, width is given as [frame, value] pairs: [[1, 6], [4, 12]] must mean the same
// as "6@1, 12@4" on the command line.
TEST(Shots, AShotFileAndItsCommandLineGiveTheSameFrames) {
    ScratchDir dir, logs;
    writePlates(dir, 1, 4);
    writeText(dir / "shot.json", R"({
        "input": "plate.####.png", "path": "M 6 18 L 42 18", "number": 3, "width": [[1, 6], [4, 12]],
        "edge-thickness": 0, "shape": "polygon", "sides": 5, "frames": "1-4", "out": "file.####.png"})");
    ProgramRun run = runProgram({"render", "--shot", dir / "shot.json"}, logs);
    ASSERT_EQ(run.status, 0) << run.err;
    run = runProgram(render(dir, {"--width", "6@1, 12@4", "--shape", "polygon", "--sides", "5",
                                  "--frames", "1-4", "--out", dir / "line.####.png"}),
                     logs);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(filesOf(dir, "file"), filesOf(dir, "line"));
    EXPECT_EQ(filesOf(dir, "file").size(), 4u);

    // --print-shot prints a shot file that prints the same again, and renders nothing.
    run = runProgram({"render", "--shot", dir / "shot.json", "--print-shot"}, logs);
    ASSERT_EQ(run.status, 0) << run.err;
    // The printed text is fed back in as a shot file. A second print that matches the first shows
    // the printed form is stable and reads back to the same shot.
    writeText(dir / "printed.json", run.out);
    const ProgramRun again =
        runProgram({"render", "--shot", dir / "printed.json", "--print-shot"}, logs);
    EXPECT_EQ(again.out, run.out);
    // Keyed values are printed in the array form, not as a "value@frame" string.
    EXPECT_NE(run.out.find("\"width\": ["), std::string::npos) << run.out;
}

TEST(Shots, ADryRunListsEveryFrameAndRendersNothing) {
    ScratchDir dir, logs;
    writePlates(dir, 1, 3);
    ProgramRun run = runProgram(
        render(dir, {"--frames", "1-3", "--dry-run", "--out", dir / "o.####.png"}), logs);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("frame 2: " + (dir / "plate.0002.png") + " -> " + (dir / "o.0002.png")),
              std::string::npos)
        << run.out;
    // Three frames give exactly three lines, so the dry run prints nothing beyond one line per
    // frame.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 3);
    EXPECT_FALSE(fs::exists(dir / "o.0001.png"));
    // A missing input frame is found before anything is rendered.
    run = runProgram(render(dir, {"--frames", "1-4", "--dry-run", "--out", dir / "o.####.png"}),
                     logs);
    // Frame 4 has no plate, and even a dry run checks that every input exists.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(
        run.err.find("--input: frame 4 is missing: no file '" + (dir / "plate.0004.png") + "'"),
        std::string::npos)
        << run.err;
}

TEST(Shots, AMissingFrameIsAnErrorOrHeldFromTheNearestEarlierOne) {
    ScratchDir dir, logs;
    writePlates(dir, 1, 2);
    // Plates 1, 2 and 4 exist, so frame 3 is the only gap.
    writePlates(dir, 4, 4);
    ProgramRun run =
        runProgram(render(dir, {"--frames", "1-4", "--out", dir / "o.####.png"}), logs);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("frame 3 is missing"), std::string::npos) << run.err;
    // Frame 1 has a plate, yet it is not written. All inputs are checked before the first frame
    // renders.
    EXPECT_FALSE(fs::exists(dir / "o.0001.png")) << "checked before any frame is rendered";

    run = runProgram(
        render(dir, {"--frames", "1-4", "--missing-frames", "hold", "--out", dir / "o.####.png"}),
        logs);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(
        run.err.find("warning: --input: frame 3 is missing; using '" + (dir / "plate.0002.png")),
        std::string::npos)
        << run.err;
    // Holding uses the nearest earlier plate, so frame 3 carries frame 2's colour rather than
    // frame 4's.
    EXPECT_EQ(readImage(dir / "o.0003.png").at<Pixel8>(24, 18), plateColour(2));
}

TEST(Shots, ProgressLinesAreForFarmManagers) {
    ScratchDir dir, logs;
    writePlates(dir, 1, 2);
    ProgramRun run = runProgram(
        render(dir, {"--frames", "1-2", "--progress", "json", "--out", dir / "o.####.png"}), logs);
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream lines(run.out);
    std::string line;
    std::vector<std::string> all;
    while (std::getline(lines, line))
        all.push_back(line);
    // There is one JSON line per frame plus a summary line, so two frames give three lines.
    ASSERT_EQ(all.size(), 3u) << run.out;
    EXPECT_EQ(all[0].rfind("{\"frame\":1,\"done\":1,\"total\":2,\"seconds\":", 0), 0u) << all[0];
    EXPECT_NE(all[0].find("\"file\":\"" + (dir / "o.0001.png") + "\"}"), std::string::npos);
    EXPECT_EQ(all[2].rfind("{\"summary\":true,\"frames\":2,\"rendered\":2,\"skipped\":0,", 0), 0u);

    run = runProgram(render(dir, {"--frames", "1-2", "--out", dir / "p.####.png"}), logs);
    // The same progress appears as plain text when no --progress is given and the output is not a
    // terminal.
    EXPECT_EQ(run.out.rfind("frame 1 done (1/2) ", 0), 0u)
        << "plain, without a terminal: " << run.out;
}

TEST(Shots, SkipExistingResumesAChunk) {
    ScratchDir dir, logs;
    writePlates(dir, 1, 3);
    ProgramRun run =
        runProgram(render(dir, {"--frames", "1-3", "--out", dir / "o.####.png"}), logs);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string second = readText(dir / "o.0002.png");
    // Frame 1 is removed and frame 3 is replaced by a file that starts like a PNG but is cut
    // short. Only frame 2 is still a complete earlier result.
    fs::remove(dir / "o.0001.png");
    writeText(dir / "o.0003.png", "\x89PNG cut short");
    run = runProgram(
        render(dir, {"--frames", "1-3", "--skip-existing", "--out", dir / "o.####.png"}), logs);
    ASSERT_EQ(run.status, 0) << run.err;
    // Only frame 2 is skipped. Frame 3 exists by name, yet it is rendered again, so the check
    // looks for more than the file's presence.
    EXPECT_NE(run.out.find("frame 2 skipped (1/3)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("(2 rendered, 1 skipped)"), std::string::npos) << run.out;
    // The skipped frame must keep the first run's bytes, untouched.
    EXPECT_EQ(readText(dir / "o.0002.png"), second);
    EXPECT_TRUE(fs::exists(dir / "o.0001.png"));
    EXPECT_NO_THROW(readImage(dir / "o.0003.png")) << "an incomplete file is rendered again";
}

TEST(Shots, TheOutputNeverWritesOverAnInput) {
    ScratchDir dir, logs;
    writePlates(dir, 1, 2);
    writeText(dir / "mask.exr", "M 6 18 L 42 18");  // path data, whatever its name
    fs::create_symlink(dir / "plate.0001.png", dir / "link.png");
    fs::create_hard_link(dir / "plate.0002.png", dir / "hard.png");
    const std::string plate1 = readText(dir / "plate.0001.png");
    // Each case points the output at something the render reads: the same file, a symlink to it, a
    // hard link to a frame of the input pattern, the whole input pattern, the layer image, or a
    // path file with a misleading extension.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--input", dir / "plate.0001.png", "--out", dir / "plate.0001.png"}, "plate.0001.png"},
        {{"--input", dir / "plate.0001.png", "--out", dir / "link.png"}, "link.png"},
        // Any frame of the pattern counts, not only the ones rendered.
        {{"--input", dir / "plate.####.png", "--out", dir / "hard.png"}, "hard.png"},
        {{"--input", dir / "plate.####.png", "--frames", "1-2", "--out", dir / "plate.####.png"},
         "plate.0001.png"},
        {{"--layer", dir / "plate.0001.png", "--shape", "layer", "--out", dir / "plate.0001.png"},
         "plate.0001.png"},
        {{"--path-file", dir / "mask.exr", "--out", dir / "mask.exr"}, "mask.exr"},
    };
    for (const auto& [args, out] : cases) {
        std::vector<std::string> all{"render"};
        all.insert(all.end(), args.begin(), args.end());
        const ProgramRun run = runProgram(all, logs);
        // Status 2 is expected for each case, unlike the status 1 that the missing-frame tests
        // see.
        EXPECT_EQ(run.status, 2) << out << ": " << run.err;
        EXPECT_NE(run.err.find("a render never writes over what it reads"), std::string::npos)
            << run.err;
    }
    // After all the refusals, the inputs must still hold their original bytes.
    EXPECT_EQ(readText(dir / "plate.0001.png"), plate1);
    EXPECT_EQ(readText(dir / "mask.exr"), "M 6 18 L 42 18");
}

TEST(Shots, ALayerWhoseStampWouldTakeGigabytesIsRefusedBeforeRendering) {
    ScratchDir dir, logs;
    // The image is only 1 pixel wide but 20000 tall, so even a modest Width gives a stamp over two
    // million pixels tall.
    OwnedImage tall(PixelDepth::Depth8, 1, 20000);
    tall.fill(Pixel8{255, 200, 100, 50});
    writeImage(dir / "tall.png", tall);
    const ProgramRun run = runProgram({"render", "--shape", "layer", "--layer", dir / "tall.png",
                                       "--width", "100", "--depth", "32", "--out", dir / "o.png"},
                                      logs);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("its stamp at Width 100 would be 101 x 2020001 pixels, 3.0 GiB; a layer "
                           "stamp may take 1 GiB: a Width of 57 or less fits"),
              std::string::npos)
        << run.err;
    // The refusal comes before any output file is created.
    EXPECT_FALSE(fs::exists(dir / "o.png"));
}

TEST(Shots, TwoJobsShareTheProgressBarAndTheFootage) {
    ScratchDir dir, logs;
    writePlates(dir, 1, 8);
    const ProgramRun run = runProgram(render(dir, {"--frames", "1-8", "--jobs", "2", "--progress",
                                                   "bar", "--out", dir / "o.####.png"}),
                                      logs);
    ASSERT_EQ(run.status, 0) << run.err;
    // With two jobs working together, each frame must still take the colour of its own plate,
    // never a plate read for the other job.
    for (int64_t f = 1; f <= 8; ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "o.%04lld.png", static_cast<long long>(f));
        EXPECT_EQ(readImage(dir / name).at<Pixel8>(24, 18), plateColour(f)) << name;
    }
}

// Every file in the folder whose name marks a temporary file.
std::vector<std::string> temporaries(const ScratchDir& dir) {
    std::vector<std::string> t;
    for (const std::string& f : dir.files()) {
        // A name starting with ".st-" marks one of the program's temporary files.
        if (f.rfind(".st-", 0) == 0)
            t.push_back(f);
    }
    return t;
}

TEST(Shots, SchedulerSignalsStopCleanlyAndKeepFinishedFrames) {
    struct Case {
        int signal;
        int status;
        int frames;  // finished frames to wait for
    };
    // The expected statuses are 128 plus the signal number: SIGTERM is 15, giving 143, SIGHUP is
    // 1, giving 129, and SIGINT is 2, giving 130.
    for (const Case c : {Case{SIGTERM, 143, 1}, Case{SIGHUP, 129, 2}, Case{SIGINT, 130, 1}}) {
        ScratchDir dir, logs;
        // Large frames written uncompressed, so a signal often lands during a write.
        RunningProgram program({"render", "--number", "400", "--frames", "1-200", "--out-depth",
                                "float", "--compression", "none", "--out", dir / "o.####.exr"},
                               logs);
        std::string line;
        for (int done = 0; done < c.frames && program.readLine(line);)
            done += line.find(" done ") != std::string::npos;
        program.signal(c.signal);
        const ProgramRun run = program.wait();
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find("finished frames are kept"), std::string::npos) << run.err;
        // The message after << is only evaluated when the check fails, so indexing [0] happens
        // only when the list is non-empty.
        EXPECT_TRUE(temporaries(dir).empty()) << temporaries(dir)[0];
        EXPECT_TRUE(fs::exists(dir / "o.0001.exr"));
        // The stop comes long before frame 200, so its absence shows the render really ended
        // early.
        EXPECT_FALSE(fs::exists(dir / "o.0200.exr"));
    }
}

TEST(Shots, AStoppedMovieLeavesNoMovie) {
    ScratchDir dir, logs;
    RunningProgram program(
        {"render", "--number", "300", "--frames", "1-100", "--out", dir / "m.mp4"}, logs);
    std::string line;
    // Waiting for the first output line makes the signal arrive after rendering has begun.
    program.readLine(line);
    program.signal(SIGTERM);
    const ProgramRun run = program.wait();
    EXPECT_EQ(run.status, 143) << run.err;
    // The whole folder must be empty: no partial movie, no temporary file and nothing else.
    EXPECT_TRUE(dir.files().empty()) << "no movie, no temporary file, no log: " << dir.files()[0];
}

TEST(Shots, ASecondSignalEndsAtOnceButLeavesNoTemporaryFile) {
    for (int trial = 0; trial < 4; ++trial) {
        ScratchDir dir, logs;
        RunningProgram program(
            {"render", "--number", "200", "--frames", "1-100", "--jobs", "2", "--out-depth",
             "float", "--compression", "none", "--out", dir / "o.####.exr"},
            logs);
        std::string line;
        program.readLine(line);
        // The delay grows by 7 ms each trial (0, 7, 14 and 21 ms), so the two signals land at
        // different points of the render.
        std::this_thread::sleep_for(std::chrono::milliseconds(7 * trial));
        program.signal(SIGTERM);
        // The second SIGTERM follows immediately after the first, so it usually arrives while the
        // first stop is still under way.
        program.signal(SIGTERM);
        const ProgramRun run = program.wait();
        // The second signal may come after the render has ended and the default handling is
        // back: the program then ends by the signal itself, with nothing half-written left.
        EXPECT_TRUE(run.status == 143 || run.status == 0 || run.signal == SIGTERM)
            << run.status << " " << run.signal << " " << run.err;
        // Whichever way the program ended, no temporary file may remain.
        EXPECT_TRUE(temporaries(dir).empty()) << "trial " << trial << ": " << temporaries(dir)[0];
    }
}

}  // namespace
}  // namespace mst::test
