#!/usr/bin/env bash
# Instructions per footprint pixel of one S1 frame, 8-bit, counted by callgrind (repeatable on a
# shared machine, unlike times): the direct engine on one thread, and the plug-in path with the
# stand-in host's sub-pixel sampler counted apart from the plug-in's own code. Only the frame's
# render (renderFrame and everything it calls) is counted. Valgrind runs the vector kernels at
# most as AVX2 (it has no AVX-512), so these are the AVX2 kernels' counts.
#
#   bench/instruction_counts.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bench=build/bench/mst_bench
[[ -x $bench ]] || { echo "instruction_counts: build $bench first (scripts/test.sh)" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "instruction_counts: needs valgrind (scripts/install-deps.sh)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs one S1 8-bit frame of an engine under callgrind; prints the footprint pixels.
count() {
    valgrind --tool=callgrind --callgrind-out-file="$work/$1.out" \
        --toggle-collect='mst::renderFrame(mst::RenderHost&)' \
        "$bench" --scene 1 --depth 8 --engine "$1" --threads 1 --frames 1 2>/dev/null |
        sed -n 's/.*: \([0-9]*\) footprint pixels.*/\1/p'
}
total() {
    callgrind_annotate "$work/$1.out" | sed -n 's/^ *\([0-9,]*\) .*PROGRAM TOTALS.*/\1/p' | tr -d ,
}
inclusive() {  # inclusive instructions of the first function whose name holds $2
    callgrind_annotate --inclusive=yes "$work/$1.out" | grep -F "$2" | head -1 |
        sed -n 's/^ *\([0-9,]*\) .*/\1/p' | tr -d ,
}

pixels=$(count direct)
count plugin >/dev/null
direct=$(total direct)
plugin=$(total plugin)
sampler=$(inclusive plugin 'StandinHost::Impl::subpixel<mst::Pixel8>')
python3 - "$pixels" "$direct" "$plugin" "$sampler" <<'PY'
import sys
pixels, direct, plugin, sampler = map(int, sys.argv[1:])
print(f"S1 8-bit, {pixels} footprint pixels, instructions of one frame's render:")
print(f"  direct engine, 1 thread:        {direct:>14,}  {direct / pixels:6.1f} per footprint pixel")
print(f"  plug-in path, all:              {plugin:>14,}  {plugin / pixels:6.1f}")
print(f"    the stand-in's sampler:       {sampler:>14,}  {sampler / pixels:6.1f}")
print(f"    the plug-in's own code:       {plugin - sampler:>14,}  {(plugin - sampler) / pixels:6.1f}")
PY
