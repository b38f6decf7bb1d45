// Where a render's frames go: a file each (written by the worker that rendered it, so
// encoding runs beside drawing), one movie (frames in order through ffmpeg), or one contact
// sheet.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "renderer/color_transform.h"
#include "renderer/image_writer.h"
#include "standin_host/owned_image.h"

namespace mst {

struct FramePlan;
struct Shot;
struct Scene;

class FrameOutput {
  public:
    virtual ~FrameOutput() = default;
    // Frame `index` of the plan, rendered. Called from any worker, in any order.
    virtual void put(size_t index, const FramePlan& plan, const OwnedImage& frame) = 0;
    // After the last frame: completes the movie or writes the sheet.
    virtual void finish() = 0;
    // The render stopped: workers waiting to hand their frame over return.
    virtual void abort() {}
};

// The output the options ask for. The first frame's size fixes a movie's or sheet's layout.
// Throws UsageError or RunError (ffmpeg missing, a sheet beyond the memory budget).
std::unique_ptr<FrameOutput> makeFrameOutput(const Shot& shot, const Scene& scene,
                                             const std::vector<FramePlan>& plans, int32_t width,
                                             int32_t height);

// The settings a frame file is written with.
WriteSettings writeSettingsFor(const Shot& shot, const Scene& scene);

}  // namespace mst
