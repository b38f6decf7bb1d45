/*
 * Gives the mask path for a frame, either by reading and parsing the path file named for that
 * frame or by blending the two keys around it. mixPaths blends two paths point by point at one
 * weight. checkMaskKeysMatch throws when the keys differ in segment count or in being open or
 * closed. That check is what lets the blend pair the segments of two keys index by index.
 */
#include "renderer/mask_track.h"

#include "renderer/errors.h"
#include "renderer/path_file.h"

namespace mst {
namespace {

PathPoint mixPoint(const PathPoint& a, const PathPoint& b, double w) {
    return {mix(a.x, b.x, w), mix(a.y, b.y, w)};
}

}  // namespace

// Reads `to`'s segments at the same indices as `from`'s, so `to` needs at least as many segments;
// checkMaskKeysMatch keeps every key at one count. All other fields of the result, such as closed,
// come from `from`. A weight of exactly 0 returns `from` unchanged, without blending.
MaskPath mixPaths(const MaskPath& from, const MaskPath& to, double weight) {
    if (weight == 0.0)
        return from;
    MaskPath p = from;
    p.start = mixPoint(from.start, to.start, weight);
    for (size_t i = 0; i < p.segments.size(); ++i) {
        const CubicSegment& a = from.segments[i];
        const CubicSegment& b = to.segments[i];
        p.segments[i] = {mixPoint(a.control1, b.control1, weight),
                         mixPoint(a.control2, b.control2, weight), mixPoint(a.end, b.end, weight)};
    }
    return p;
}

void checkMaskKeysMatch(const std::vector<Key<MaskPath>>& keys,
                        const std::vector<std::string>& where) {
    // Each key is compared with key 0 only, and matching is transitive, so all keys end up with
    // one structure. `where` needs a name for every key index.
    for (size_t i = 1; i < keys.size(); ++i) {
        const MaskPath& a = keys[0].value;
        const MaskPath& b = keys[i].value;
        if (a.segments.size() != b.segments.size() || a.closed != b.closed) {
            auto shape = [](const MaskPath& p) {
                return std::to_string(p.segments.size()) + " segments, " +
                       (p.closed ? "closed" : "open");
            };
            throw UsageError("the mask keys " + where[0] + " (" + shape(a) + ") and " + where[i] +
                             " (" + shape(b) +
                             ") differ in structure; keys of a mask need the same segment count "
                             "(as cubic segments) and both open or both closed");
        }
    }
}

// A per-frame pattern takes precedence over the keys, and its file is read and parsed again on
// every call. Only parse errors are rethrown with the file's name; whatever readPathFile throws
// passes through untouched.
MaskPath MaskTrack::at(int64_t frame) const {
    if (perFrame) {
        const std::string name = perFrame->name(frame);
        const std::string data = readPathFile(name);
        try {
            return parseSvgPath(data);
        } catch (const UsageError& e) {
            throw UsageError("--path-file '" + name + "': " + e.what());
        }
    }
    // keySpan gives the key indices before and after `frame` and the weight between them; the mask
    // is the blend of those two keys at that weight.
    const KeySpan s = keySpan(keys, frame);
    return mixPaths(keys[s.before].value, keys[s.after].value, s.weight);
}

}  // namespace mst
