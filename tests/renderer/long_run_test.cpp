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
    constexpr int FRAMES_PER_DEPTH = 222;
#else
    constexpr int FRAMES_PER_DEPTH = 667;
#endif
    constexpr int WARM_UP = 50;
    // A leak of 16 bytes a frame adds 16 x 617 = 9872 bytes over one depth's measured frames
    // (3552 in the sanitizer build), over twice this bound; a steady frame adds none.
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
        const Shot shot = shotOf(
            "--input " + movie + " --layer " + (dir / "leaf.png") + " --depth " + depth +
            " --frames " + last + " --number \"10@1, 60@" + last + "\"" + " --time \"5@1, 95@" +
            last + ":ease\" --width \"12@1, 48@" + last + "\"" + " --angle \"0@1, 1080@" + last +
            "\" --shape \"circle@1:hold, polygon@100:hold, " +
            "layer@200:hold, circle@300\" --sides \"3@1, 18@" + last + "\"" +
            " --edge-thickness \"0@1, 6@" + last + "\" --blend-mode \"normal@1, color-burn@" +
            last + "\" --background \"original@1, transparent@" + last +
            "\" --progress none --out " + (dir / (std::string("out") + depth + ".mp4")));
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
