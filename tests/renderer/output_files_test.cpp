// Where a render's files go: through a symbolic link to its target, never onto a read-only
// file unless forced, under a temporary name short enough for a final name at the file
// system's limit.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "renderer/image_reader.h"
#include "renderer_fixture.h"

namespace mst::test {
namespace {

TEST(OutputFiles, ALinkIsWrittenThroughToItsTarget) {
    ScratchDir dir, logs;
    fs::create_directory(dir / "renders");
    writeText(dir / "renders/frame.png", "an earlier frame");
    fs::create_symlink("renders/frame.png", dir / "latest.png");
    const ProgramRun run =
        runProgram({"render", "--downsample", "8", "--out", dir / "latest.png"}, logs);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::is_symlink(dir / "latest.png")) << "the link stays a link";
    EXPECT_NO_THROW(readImage(dir / "renders/frame.png")) << "its target holds the frame";
    // A link to a file not there yet: the file is made where it points.
    fs::create_symlink("renders/new.png", dir / "next.png");
    ASSERT_EQ(runProgram({"render", "--downsample", "8", "--out", dir / "next.png"}, logs).status,
              0);
    EXPECT_TRUE(fs::is_symlink(dir / "next.png"));
    EXPECT_TRUE(fs::is_regular_file(dir / "renders/new.png"));
}

TEST(OutputFiles, AReadOnlyFileIsReplacedOnlyWhenForcedAndKeepsItsPermissions) {
    ScratchDir dir, logs;
    writeText(dir / "locked.png", "approved frame");
    fs::permissions(dir / "locked.png",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    ProgramRun run = runProgram({"render", "--downsample", "8", "--out", dir / "locked.png"}, logs);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("'" + (dir / "locked.png") + "' is read-only; use --force"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(readText(dir / "locked.png"), "approved frame");

    run = runProgram({"render", "--downsample", "8", "--force", "--out", dir / "locked.png"}, logs);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NO_THROW(readImage(dir / "locked.png"));
    struct stat st {};
    ASSERT_EQ(stat((dir / "locked.png").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    EXPECT_EQ(dir.files(), std::vector<std::string>{"locked.png"});
}

TEST(OutputFiles, MissingFoldersAreMade) {
    ScratchDir dir, logs;
    const ProgramRun run = runProgram(
        {"render", "--downsample", "8", "--frames", "2", "--out", dir / "shots/sh010/t.####.png"},
        logs);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists(dir / "shots/sh010/t.0002.png"));
}

TEST(OutputFiles, ANameAtTheFileSystemsLimitIsWritten) {
    ScratchDir dir, logs;
    // 255 bytes, the longest name a Linux file system takes.
    const std::string name = std::string(251, 'n') + ".png";
    const ProgramRun run = runProgram({"render", "--downsample", "8", "--out", dir / name}, logs);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dir.files(), std::vector<std::string>{name});
}

}  // namespace
}  // namespace mst::test
