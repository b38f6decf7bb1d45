// Each frame's values: its pictures (the footage's and the layer's frame of that number), its
// mask and every parameter's value at the frame, as one request for an engine.
#pragma once

#include <memory>
#include <vector>

#include "renderer/frame_engine.h"
#include "renderer/scene.h"
#include "renderer/shot.h"

namespace mst {

struct FrameValues {
    std::vector<std::shared_ptr<const OwnedImage>> pictures;  // held while the request is used
    MaskPath path;
    FrameRequest request;  // points at the above
};

// Fills `values` for shot frame `frame`. Throws RunError (a missing frame, an unreadable file).
void makeFrameValues(const Shot& shot, Scene& scene, int64_t frame, FrameValues& values);

}  // namespace mst
