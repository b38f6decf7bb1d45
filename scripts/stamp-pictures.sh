#!/usr/bin/env bash
# Remakes docs/stamps: the stamps the rasteriser and layer-stamp tests build, in each depth,
# over a checkerboard and enlarged three times. Builds the core tests first.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target mst_core_tests
dumps=$(mktemp -d)
trap 'rm -rf "$dumps"' EXIT
MST_DUMP_DIR="$dumps" build/tests/mst_core_tests \
    --gtest_filter='RasteriseStamp.TheThreeDepthsAgree:LayerStampFrame.*' >/dev/null
mkdir -p docs/stamps
python3 - "$dumps" docs/stamps <<'PY'
# Reads the tests' raw stamp dumps (int32 width, height, pixels per row, bytes per pixel, then
# rows of alpha, red, green, blue) and writes each as an RGB PNG.
import glob, os, struct, sys, zlib

SCALE = 3          # each stamp pixel as a SCALE x SCALE block
CHECKER = 4        # checkerboard squares, in stamp pixels
DARK, LIGHT = 140, 200

def channels(data, offset, size):
    if size == 4:
        return [v / 255.0 for v in data[offset:offset + 4]]
    if size == 8:
        return [v / 32768.0 for v in struct.unpack_from("<4H", data, offset)]
    return list(struct.unpack_from("<4f", data, offset))

def png(path, width, height, rows):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    raw = b"".join(b"\0" + bytes(row) for row in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))

for dump in sorted(glob.glob(os.path.join(sys.argv[1], "*.raw"))):
    data = open(dump, "rb").read()
    width, height, per_row, size = struct.unpack_from("<4i", data, 0)
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            a, r, g, b = (min(max(c, 0.0), 1.0)
                          for c in channels(data, 16 + (y * per_row + x) * size, size))
            bg = DARK if (x // CHECKER + y // CHECKER) % 2 == 0 else LIGHT
            row += [round(c * 255 * a + bg * (1 - a)) for c in (r, g, b)] * SCALE
        rows += [row] * SCALE
    name = os.path.splitext(os.path.basename(dump))[0] + ".png"
    png(os.path.join(sys.argv[2], name), width * SCALE, height * SCALE, rows)
PY
echo "stamp-pictures: $(ls docs/stamps | wc -l) pictures in docs/stamps"
