// Runs a check once for every instruction set the vector kernels were compiled for that this
// processor has (with Highway; a build without it has the plain forms alone, checked once).
#pragma once

#include <gtest/gtest.h>

#if defined(MST_HAVE_HIGHWAY)
#include <hwy/targets.h>
#endif

namespace mst::test {

template <class Check>
void forEachTarget(Check check) {
#if defined(MST_HAVE_HIGHWAY)
    for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
        hwy::SetSupportedTargetsForTest(target);
        SCOPED_TRACE(hwy::TargetName(target));
        check();
    }
    hwy::SetSupportedTargetsForTest(0);
#else
    check();
#endif
}

}  // namespace mst::test
