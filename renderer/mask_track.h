// The mask over the shot: one path, keys of paths, or a path file per frame. Keys interpolate
// every control point (after each path is made of cubic segments) as the host interpolates
// mask vertices, with the earlier key's linear, hold or ease.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "renderer/frame_pattern.h"
#include "renderer/keyframes.h"
#include "renderer/svg_path.h"

namespace mst {

struct MaskTrack {
    // Keys, each with the text it was read from; one key for a still mask, none for the
    // built-in demo path.
    std::vector<Key<MaskPath>> keys;
    std::vector<std::string> keyData;
    // A path file per frame (mask.####.svg), read as each frame needs it.
    std::optional<FramePattern> perFrame;
    std::string file;  // a single --path-file, for messages

    bool animated() const { return keys.size() > 1 || perFrame.has_value(); }
    // The mask at `frame`. Throws RunError for a per-frame file that cannot be read,
    // UsageError for one that does not parse.
    MaskPath at(int64_t frame) const;
};

// Throws UsageError when two keys' paths differ in segment count or in being open or closed,
// naming both keys by `where(index)`.
void checkMaskKeysMatch(const std::vector<Key<MaskPath>>& keys,
                        const std::vector<std::string>& where);

// The path with every point moved toward `to`'s by `weight`.
MaskPath mixPaths(const MaskPath& from, const MaskPath& to, double weight);

}  // namespace mst
