// Keyframes: values at frames of the shot, held before the first key and after the last, and
// between two keys as the earlier key's interpolation says: linear, hold, or ease (slow out of
// the key and slow into the next, the smooth cubic 3t^2 - 2t^3).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mst {

enum class Interpolation { Linear, Hold, Ease };

// "linear", "hold", "ease"; nullopt for any other word.
std::optional<Interpolation> interpolationFromWord(const std::string& word);
const char* interpolationWord(Interpolation interpolation);

template <class V>
struct Key {
    int64_t frame = 0;
    V value{};
    Interpolation interpolation = Interpolation::Linear;  // toward the next key
};

// Where a frame falls among keys sorted by frame: the value is keys[before]'s moved toward
// keys[after]'s by `weight` (0 at the earlier key, 1 at the later).
struct KeySpan {
    size_t before = 0;
    size_t after = 0;
    double weight = 0.0;
};

// For keys at `frames` (ascending, distinct, at least one) with their interpolations.
KeySpan keySpan(const std::vector<int64_t>& frames,
                const std::vector<Interpolation>& interpolations, int64_t frame);

template <class V>
KeySpan keySpan(const std::vector<Key<V>>& keys, int64_t frame) {
    std::vector<int64_t> frames;
    std::vector<Interpolation> interpolations;
    for (const Key<V>& k : keys) {
        frames.push_back(k.frame);
        interpolations.push_back(k.interpolation);
    }
    return keySpan(frames, interpolations, frame);
}

// a moved toward b by w, exact at both ends.
inline double mix(double a, double b, double w) {
    return w == 0.0 ? a : w == 1.0 ? b : a + (b - a) * w;
}

}  // namespace mst
