// Regression: one reference frame per depth, rendered through the entry point, against the
// frame stored in tests/golden. scripts/update-golden.sh rewrites the stored frames after an
// intended change (look at the difference before committing them); this test only reads.
#include <gtest/gtest.h>

#include <string>

#include "host/entry_point.h"
#include "host/golden_frames.h"
#include "image_compare.h"
#include "standin_host/reference_frames.h"

namespace mst::test {
namespace {

class Golden : public ::testing::TestWithParam<const char*> {};

TEST_P(Golden, FrameMatchesTheStoredOne) {
    const std::string name = GetParam();
    const ReferenceFrame* frame = nullptr;
    for (const ReferenceFrame& f : referenceFrames()) {
        if (f.name == name)
            frame = &f;
    }
    ASSERT_NE(frame, nullptr) << name;
    OwnedImage output;
    ASSERT_EQ(renderReferenceFrame(EntryPointFunc, *frame, output), PF_Err_NONE) << name;

    const std::string path = std::string(MST_GOLDEN_DIR) + "/" + name + ".mstf";
    std::string error;
    const std::optional<OwnedImage> stored = readFrameFile(path, error);
    ASSERT_TRUE(stored.has_value()) << error;
    EXPECT_TRUE(sameBytes(output, *stored)) << name << " against the stored frame";
}

INSTANTIATE_TEST_SUITE_P(OnePerDepth, Golden, ::testing::ValuesIn(GOLDEN_FRAMES),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace mst::test
