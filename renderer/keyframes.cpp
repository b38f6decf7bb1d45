/*
 * Maps interpolation words to values and back, and for a frame finds the two keys around it and
 * how far the value has moved from the earlier key toward the later one.
 */
#include "renderer/keyframes.h"

#include <algorithm>

namespace mst {

std::optional<Interpolation> interpolationFromWord(const std::string& word) {
    // Goes through interpolationWord, so the words accepted are exactly the words written.
    for (Interpolation i : {Interpolation::Linear, Interpolation::Hold, Interpolation::Ease}) {
        if (word == interpolationWord(i))
            return i;
    }
    return std::nullopt;
}

const char* interpolationWord(Interpolation interpolation) {
    switch (interpolation) {
        case Interpolation::Linear:
            return "linear";
        case Interpolation::Hold:
            return "hold";
        case Interpolation::Ease:
            return "ease";
    }
    return "?";
}

KeySpan keySpan(const std::vector<int64_t>& frames,
                const std::vector<Interpolation>& interpolations, int64_t frame) {
    KeySpan s;
    if (frames.empty())
        return s;
    // At or before the first key, both indices are 0 and the weight is 0: the first key's value
    // holds.
    if (frame <= frames.front())
        return s;
    // At or after the last key, both indices name it, so the last value holds.
    if (frame >= frames.back()) {
        s.before = s.after = frames.size() - 1;
        return s;
    }
    // The last key at or before the frame.
    const auto next = std::upper_bound(frames.begin(), frames.end(), frame);
    // upper_bound gives the first key after the frame. With keys at 0, 10 and 20, frame 15 gives
    // after 2, before 1 and t 0.5; ease maps t 0.25 to 0.15625.
    s.after = static_cast<size_t>(next - frames.begin());
    s.before = s.after - 1;
    const double t = static_cast<double>(frame - frames[s.before]) /
                     static_cast<double>(frames[s.after] - frames[s.before]);
    switch (interpolations[s.before]) {
        case Interpolation::Linear:
            s.weight = t;
            break;
        case Interpolation::Hold:
            s.weight = 0.0;
            break;
        case Interpolation::Ease:
            s.weight = t * t * (3.0 - 2.0 * t);
            break;
    }
    return s;
}

}  // namespace mst
