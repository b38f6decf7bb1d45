// The Windows build of the plug-in, loaded from its DLL by the Windows harness under wine,
// renders every reference frame exactly as the native build does in-process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "host/entry_point.h"
#include "image_compare.h"
#include "standin_host/reference_frames.h"

namespace mst::test {
namespace {

// True under CI (CI=true, as .ci/run sets it).
bool ciRun() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

namespace fs = std::filesystem;

TEST(WineHarness, EveryReferenceFrameMatchesTheNativeRender) {
    if (!fs::exists(MST_WIN_HARNESS)) {
        // A CI run builds it first: there, its absence is a failure, not a skip.
        if (ciRun())
            FAIL() << MST_WIN_HARNESS << " is missing: scripts/build-windows.sh was to build it";
        GTEST_SKIP() << MST_WIN_HARNESS << " is missing: scripts/build-windows.sh builds it";
    }
    const fs::path outDir = MST_WINE_FRAMES;
    fs::remove_all(outDir);
    fs::create_directories(outDir);

    const std::string command = std::string("'") + MST_RUN_WINE + "' '" + MST_WINE_PREFIX + "' '" +
                                MST_WIN_HARNESS + "' '" + outDir.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    std::set<std::string> expected;
    for (const ReferenceFrame& frame : referenceFrames()) {
        SCOPED_TRACE(frame.name);
        const std::string file = frame.name + ".mstframe";
        expected.insert(file);
        std::string error;
        const std::optional<OwnedImage> windows = readFrameFile((outDir / file).string(), error);
        ASSERT_TRUE(windows.has_value()) << error;

        OwnedImage native;
        ASSERT_EQ(renderReferenceFrame(EntryPointFunc, frame, native), PF_Err_NONE);
        ASSERT_EQ(windows->depth(), native.depth());
        ASSERT_EQ(windows->width(), native.width());
        ASSERT_EQ(windows->height(), native.height());
        EXPECT_TRUE(sameBytes(*windows, native))
            << "(a build-win older than this build differs too: scripts/build-windows.sh)";
    }
    // Nothing beyond the set: a harness built from another list would show here.
    std::set<std::string> written;
    for (const auto& entry : fs::directory_iterator(outDir)) {
        written.insert(entry.path().filename().string());
    }
    EXPECT_EQ(written, expected);
}

}  // namespace
}  // namespace mst::test
