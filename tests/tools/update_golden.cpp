// Rewrites the golden frames in the folder given: each reference frame of tests/golden
// rendered again through the entry point. Run by scripts/update-golden.sh after an intended
// change to what the effect draws, never by a test.
#include <cstdio>
#include <string>

#include "host/entry_point.h"
#include "host/golden_frames.h"
#include "standin_host/reference_frames.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mst_update_golden FOLDER\n");
        return 2;
    }
    for (const char* name : mst::test::GOLDEN_FRAMES) {
        const mst::ReferenceFrame* frame = nullptr;
        for (const mst::ReferenceFrame& f : mst::referenceFrames()) {
            if (f.name == name)
                frame = &f;
        }
        mst::OwnedImage output;
        std::string error;
        if (frame == nullptr || mst::renderReferenceFrame(EntryPointFunc, *frame, output) != 0 ||
            !mst::writeFrameFile(std::string(argv[1]) + "/" + name + ".mstf", output, error)) {
            std::fprintf(stderr, "mst_update_golden: %s: %s\n", name,
                         error.empty() ? "cannot render it" : error.c_str());
            return 1;
        }
        std::printf("wrote %s.mstf\n", name);
    }
    return 0;
}
