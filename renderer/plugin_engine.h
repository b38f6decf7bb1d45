// The plug-in engine: every frame through the plug-in's entry point on a stand-in host of its
// own, exactly as the host drives it (Update Params UI, Smart Pre-Render, Smart Render).
#pragma once

#include <memory>

#include "core/render_host.h"
#include "renderer/frame_engine.h"

namespace mst {

// Sets the plug-in up on a new stand-in host. An image the effect asks the host for (its
// stamp) larger than `maxImageBytes` is refused as out of memory. `math` is what the host's
// math callbacks compute with. Throws RunError when the setup fails.
std::unique_ptr<FrameEngine> makePluginEngine(uint64_t maxImageBytes = uint64_t{1} << 32,
                                              const MathFunctions& math = standardMath());

}  // namespace mst
