// The direct engine: the render core called straight from the renderer. Each frame's record is
// made exactly as the plug-in's pre-render makes it, then drawn by renderFrame on a host of the
// engine's own (renderer/direct_render_host.h), which lets the core sample the stamp itself and
// draw bands of rows on several threads. The frames are the plug-in engine's, byte for byte.
#pragma once

#include <cstdint>
#include <memory>

#include "core/render_host.h"
#include "renderer/frame_engine.h"

namespace mst {

// `threads` draw each frame (at least 1). `math` is the math the stand-in host hands the
// plug-in (the C library's unless a caller gives the plug-in engine other functions). A stamp
// larger than `maxImageBytes` is refused as out of memory, as the stand-in refuses it.
std::unique_ptr<FrameEngine> makeDirectEngine(int32_t threads,
                                              uint64_t maxImageBytes = uint64_t{1} << 32,
                                              const MathFunctions& math = standardMath());

}  // namespace mst
