// Typed tests over the three pixel types named by their depth ("8", "16", "float").
#pragma once

#include <string>

#include "pixel/pixel_types.h"

namespace mst::test {

struct DepthNames {
    template <class P>
    static std::string GetName(int) {
        return depthName(depthOf<P>());
    }
};

}  // namespace mst::test
