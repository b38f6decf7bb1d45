// A layer stamp is the layer scaled to Width with its aspect kept: a tiny, very tall layer makes
// a stamp of gigabytes. The renderer refuses one beyond its budget before rendering.
#pragma once

#include <cstdint>
#include <vector>

#include "renderer/render_job.h"
#include "renderer/scene.h"

namespace mst {

// The most memory one frame's layer stamp may take.
constexpr uint64_t MAX_LAYER_STAMP_BYTES = uint64_t{1} << 30;

// Throws UsageError, naming the frame and the largest Width that fits, when a planned frame
// stamps the layer with a stamp beyond the budget.
void checkLayerStampBudget(const Shot& shot, const Scene& scene,
                           const std::vector<FramePlan>& plans);

}  // namespace mst
