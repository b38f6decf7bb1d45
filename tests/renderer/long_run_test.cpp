// Two thousand frames of 640 x 360 through the renderer's whole road (a movie in, every
// shape and depth, keyed parameters, a movie out), in one process: the heap holds no more at
// the end than after the warm-up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

#include "allocated_bytes.h"
#include "renderer/cli_options.h"
#include "renderer/image_writer.h"
#include "renderer/render_job.h"
#include "renderer/shot.h"
#include "renderer_fixture.h"

namespace mst::test {
namespace {

// The heap after each frame, by frame number (1-based), kept where the keeping takes no
// memory of its own.
class HeapSampler : public Progress {
  public:
    explicit HeapSampler(int frames) : heap(static_cast<size_t>(frames) + 1, -1) {}
    void report(int32_t, int32_t, int32_t) override {}
    void frameDone(int32_t, int64_t frame, double, const std::string&) override {
        heap.at(static_cast<size_t>(frame)) = static_cast<long>(allocatedBytes());
    }
    void frameSkipped(int64_t, const std::string&) override {}
    void finish(double) override {}
    std::vector<long> heap;
};

Shot shotOf(const std::string& args) {
    static const Panel panel = Panel::declare();
    CLI::App app;
    CommandLine line;
    addRenderOptions(app, panel, line);
    app.parse(args, false);
    return resolveShot(documentFromCommandLine(line, panel), panel, false);
}

TEST(LongRun, TwoThousandFramesThroughTheRendererKeepTheHeapFlat) {
    // The sanitizer build runs a third of it: the check is the same, its frames slower.
#ifdef MST_ASAN_ALLOCATOR
    constexpr int FRAMES_PER_DEPTH = 300;
#else
    constexpr int FRAMES_PER_DEPTH = 667;
#endif
    constexpr int CYCLE = 40;
    // A third of the frames: every key's whole swing, and the rare meetings of several
    // extremes, pass in it.
    constexpr int WARM_UP = FRAMES_PER_DEPTH / 3;
    // A leak of 16 bytes a frame adds 16 x 445 = 7120 bytes over one depth's measured frames
    // (3200 in the sanitizer build), twice this bound or more; a steady frame adds none.
    constexpr long GROWTH_BOUND = 1536;

    ScratchDir dir;
    const std::string movie = dir / "plate.mp4";
    const std::string make =
        "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=640x360:rate=25 "
        "-frames:v " +
        std::to_string(FRAMES_PER_DEPTH) + " -c:v libx264 -preset ultrafast -pix_fmt yuv420p " +
        movie;
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    writeImage(dir / "leaf.png", testPicture(PixelDepth::Depth8, 24, 32));

    const std::string last = std::to_string(FRAMES_PER_DEPTH);
    for (const char* depth : {"8", "16", "32"}) {
        SCOPED_TRACE(std::string("depth ") + depth);
        // Keys that swing between their extremes every CYCLE frames all through the run, so
        // every size a frame's buffers take is reached in the warm-up: what grows after it
        // is kept from frame to frame, not a buffer grown to a new high.
        auto swing = [&](const std::string& low, const std::string& high,
                         const std::string& interpolation) {
            std::string keys;
            for (int f = 1, k = 0; f <= FRAMES_PER_DEPTH; f += CYCLE / 2, ++k) {
                keys += (keys.empty() ? "" : ", ") + (k % 2 == 0 ? low : high) + "@" +
                        std::to_string(f) + interpolation;
            }
            return "\"" + keys + "\"";
        };
        // Circles, polygons and layer stamps in turn.
        std::string shapes;
        for (int f = 1, k = 0; f <= FRAMES_PER_DEPTH; f += CYCLE / 4, ++k) {
            static const char* const SHAPES[] = {"circle", "polygon", "layer"};
            shapes +=
                (shapes.empty() ? "" : ", ") + std::string(SHAPES[k % 3]) + "@" + std::to_string(f);
        }
        shapes = "\"" + shapes + "\"";
        const Shot shot = shotOf(
            "--input " + movie + " --layer " + (dir / "leaf.png") + " --depth " + depth +
            " --frames " + last + " --number " + swing("10", "60", "") + " --time " +
            swing("5", "95", ":ease") + " --width " + swing("12", "48", "") + " --angle " +
            swing("0", "400", "") + " --shape " + shapes + " --sides " + swing("3", "18", "") +
            " --edge-thickness " + swing("0", "6", "") + " --blend-mode \"normal@1, color-burn@" +
            last + "\" --background " + swing("original", "transparent", "") + " --color-opacity " +
            swing("0", "100", "") + " --progress none --out " +
            (dir / (std::string("out") + depth + ".mp4")));
        HeapSampler sampler(FRAMES_PER_DEPTH);
        runShot(shot, &sampler);
        ASSERT_EQ(std::count(sampler.heap.begin() + 1, sampler.heap.end(), -1), 0)
            << "every frame rendered";
        const long warm = sampler.heap.at(WARM_UP);
        const long end = sampler.heap.at(FRAMES_PER_DEPTH);
        std::cout << "[ long run ] depth " << depth << ": " << FRAMES_PER_DEPTH
                  << " frames of 640 x 360 through the renderer: heap " << warm << " bytes after "
                  << WARM_UP << " frames, " << end << " at the end (bound " << GROWTH_BOUND
                  << ")\n";
        EXPECT_LT(end - warm, GROWTH_BOUND);
    }
}

}  // namespace
}  // namespace mst::test
