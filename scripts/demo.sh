#!/usr/bin/env bash
# Installs what is missing, builds, and renders the demo frame into stamptrails-demo.png: the
# built-in picture with a trail of ringed circles along its double loop, each coloured from
# the picture where it sits (rings lighter), and a row of dark-ringed hexagons beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Two passes: the second draws over the first one's picture.
build/stamptrails render --background original --number 32 --width 52 --inner 45 \
    --edge-thickness 5 --edge-lightness 1.45 --progress none --out "$work/circles.png"
build/stamptrails render --input "$work/circles.png" --background original \
    --path "M 40 505 C 250 445 420 545 600 500 S 860 455 925 505" \
    --shape polygon --sides 6 --number 15 --width 46 --angle 30 --inner 40 \
    --edge-thickness 4 --edge-mode color --edge-color 1e1e28 --progress none \
    --out stamptrails-demo.png "$@"
echo "demo: wrote stamptrails-demo.png"
