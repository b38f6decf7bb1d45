// The blend modes a layer stamp can be tinted with, as the "Color Blend Mode" popup numbers them.
#pragma once

#include <cstdint>

namespace mst {

// The "Color Blend Mode" popup values, 1-based in the order of its labels.
enum class BlendMode : int32_t {
    Normal = 1,
    Tritone,
    Add,
    Multiply,
    Screen,
    Overlay,
    ColorDodge,
    ColorBurn
};
inline constexpr int32_t BLEND_MODE_COUNT = static_cast<int32_t>(BlendMode::ColorBurn);

}  // namespace mst
