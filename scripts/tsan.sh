#!/usr/bin/env bash
# Builds the renderer and its tests with ThreadSanitizer into build-tsan and runs the tests
# that render with several jobs or threads at once (build-tsan/stamptrails is the program they
# run, so a race in it fails its test). Any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTAMPTRAILS_WERROR=ON \
    -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread"
cmake --build build-tsan -j"$(nproc)" --target stamptrails mst_renderer_tests
# 66 is no status the program gives itself.
export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1:suppressions=$(pwd)/scripts/tsan-suppressions.txt"
ctest --test-dir build-tsan --output-on-failure -j"$(nproc)" \
    -R 'Jobs|Chunking|Signal|FramesAreWrittenWithTheirTime' -E 'ASecondSignal'
# A second signal ends the program at once with _exit, on purpose leaving its drawing threads
# unjoined; races are still reported, the unjoined threads are not.
TSAN_OPTIONS="$TSAN_OPTIONS:report_thread_leaks=0" \
    ctest --test-dir build-tsan --output-on-failure -R 'ASecondSignal'
