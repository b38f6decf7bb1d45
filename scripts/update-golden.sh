#!/usr/bin/env bash
# Rewrites tests/golden after an intended change to what the effect draws. Look at the
# difference (git diff --stat tests/golden, and the frames) before committing it.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target mst_update_golden
build/tests/mst_update_golden tests/golden
