// What every frame of a shot shares, opened once: the footage (or the demo picture), the
// layer, the frame's depth and windows, and the mask's move into the frame's pixels.
#pragma once

#include <memory>

#include "renderer/color_transform.h"
#include "renderer/footage.h"
#include "renderer/shot.h"

namespace mst {

struct Scene {
    std::unique_ptr<Footage> input;          // null: the built-in demo picture
    std::shared_ptr<const OwnedImage> demo;  // the demo picture, in the frame's depth
    std::unique_ptr<Footage> layer;
    std::shared_ptr<const ColorTransform> colorIn;
    PixelDepth depth = PixelDepth::Depth8;
    ImageWindows windows;  // the frame's windows, reduced for a draft

    // The shot's mask at `frame` in the frame's pixels: the data window's, at the draft
    // resolution (masks are drawn in the display window's pixels at full resolution).
    MaskPath maskAt(const Shot& shot, int64_t frame) const;

  private:
    friend Scene openScene(const Shot& shot, std::function<void(const std::string&)> warn);
    double offsetX_ = 0.0;
    double offsetY_ = 0.0;
    double scale_ = 1.0;
    std::optional<MaskPath> demoPath_;
};

// Opens the shot's footage and reads the headers it needs. Warnings (a held frame) go to
// `warn`. Throws UsageError or RunError.
Scene openScene(const Shot& shot, std::function<void(const std::string&)> warn);

}  // namespace mst
