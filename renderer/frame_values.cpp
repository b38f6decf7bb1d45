/*
 * Gathers one frame's pictures, mask and parameters into a FrameValues whose request points into
 * that same object, so the request is valid only while that FrameValues lives and is not refilled.
 */
#include "renderer/frame_values.h"

#include <algorithm>

namespace mst {

void makeFrameValues(const Shot& shot, Scene& scene, int64_t frame, FrameValues& values) {
    values.pictures.clear();
    // Without input footage, the scene's demo picture is used for every frame.
    values.pictures.push_back(
        scene.input ? scene.input->picture(frame, scene.depth, shot.downsample) : scene.demo);
    values.request = FrameRequest();
    values.request.input = values.pictures.back().get();
    values.request.inputOwner = values.pictures.back();
    if (scene.layer) {
        values.pictures.push_back(scene.layer->picture(frame, scene.depth, shot.downsample));
        values.request.layer = values.pictures.back().get();
        values.request.layerOwner = values.pictures.back();
    }
    values.path = scene.maskAt(shot, frame);
    values.request.path = &values.path;
    values.request.params = shot.paramsAt(frame);
    values.request.downsample = shot.downsample;
    // The host's time of the frame, in frames.
    values.request.time = static_cast<int32_t>(std::clamp<int64_t>(frame, INT32_MIN, INT32_MAX));
}

}  // namespace mst
