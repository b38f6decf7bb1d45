// The reference frames kept in tests/golden, one per depth: the golden test compares with
// them, scripts/update-golden.sh rewrites them.
#pragma once

#include <array>

namespace mst::test {

constexpr std::array<const char*, 3> GOLDEN_FRAMES = {"circle_8_original", "polygon_16_transparent",
                                                      "layer_float_overlay"};

}  // namespace mst::test
