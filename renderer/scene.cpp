/*
 * Opens what all frames of a shot share and moves each frame's mask from the display window's
 * full-resolution pixels into the data window's pixels at the draft resolution. openScene fills
 * the private offset, scale and demo path, and maskAt applies them, so a Scene must come from
 * openScene for maskAt to place its masks right.
 */
#include "renderer/scene.h"

#include "renderer/demo_scene.h"
#include "renderer/image_ops.h"

namespace mst {
namespace {

// Shifts first, then scales every point: an offset of (10, 0) with scale 0.5 turns (30, 20) into
// (20, 10). With no shift and scale 1, the copy is returned untouched.
MaskPath transformed(const MaskPath& path, double dx, double dy, double scale) {
    MaskPath p = path;
    auto move = [&](PathPoint& q) {
        q.x = (q.x + dx) * scale;
        q.y = (q.y + dy) * scale;
    };
    if (dx == 0.0 && dy == 0.0 && scale == 1.0)
        return p;
    move(p.start);
    for (CubicSegment& s : p.segments) {
        move(s.control1);
        move(s.control2);
        move(s.end);
    }
    return p;
}

}  // namespace

Scene openScene(const Shot& shot, std::function<void(const std::string&)> warn) {
    Scene scene;
    if (!shot.inColorspace.empty()) {
        scene.colorIn = std::make_shared<const ColorTransform>(
            shot.inColorspace, WORKING_COLOR_SPACE, "--in-colorspace");
    }
    FootageSettings footage;
    footage.movieStart = shot.inputStart;
    footage.missing = shot.missingFrames;
    footage.colorIn = scene.colorIn;
    footage.warn = std::move(warn);
    if (shot.input) {
        scene.input = std::make_unique<Footage>(*shot.input, "--input", footage);
        scene.depth = shot.depth.value_or(scene.input->info().naturalDepth());
        scene.windows = scene.input->info().windows;
    } else {
        scene.depth = shot.depth.value_or(PixelDepth::Depth8);
        scene.windows = ImageWindows{0, 0, DEMO_WIDTH, DEMO_HEIGHT, 0, 0, DEMO_WIDTH, DEMO_HEIGHT};
        OwnedImage demo = makeDemoImage(scene.depth);
        if (shot.downsample > 1)
            demo = downsampleImage(demo, shot.downsample);
        scene.demo = std::make_shared<const OwnedImage>(std::move(demo));
    }
    if (shot.layer)
        scene.layer = std::make_unique<Footage>(*shot.layer, "--layer", footage);

    const ImageWindows& w = scene.windows;
    // The demo path is used only when the shot gives no mask keys and no per-frame mask files. It
    // is fitted to the full-resolution display window, and the draft scale set below shrinks it
    // afterwards.
    if (shot.mask.keys.empty() && !shot.mask.perFrame) {
        // The demo path, stretched from the demo image onto the picture's frame.
        scene.demoPath_ =
            scaledPath(parseSvgPath(DEMO_PATH), static_cast<double>(w.displayWidth) / DEMO_WIDTH,
                       static_cast<double>(w.displayHeight) / DEMO_HEIGHT);
    }
    // The offset takes display-window coordinates to data-window ones: a display window that
    // starts 100 pixels right of the data window adds 100 to every x. It is read from the windows
    // before the draft reduction below, since transformed adds it before scaling.
    scene.offsetX_ = w.displayX - w.dataX;
    scene.offsetY_ = w.displayY - w.dataY;
    if (shot.downsample > 1) {
        // The host hands a draft render every layer at the draft resolution, and the mask in
        // its pixels.
        scene.scale_ = 1.0 / shot.downsample;
        scene.windows = w.reduced(shot.downsample);
    }
    return scene;
}

// When a demo path is set, it serves every frame; otherwise the shot's mask at that frame is used.
MaskPath Scene::maskAt(const Shot& shot, int64_t frame) const {
    const MaskPath path = demoPath_ ? *demoPath_ : shot.mask.at(frame);
    return transformed(path, offsetX_, offsetY_, scale_);
}

}  // namespace mst
