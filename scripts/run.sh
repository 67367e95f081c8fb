#!/usr/bin/env bash
# The main job: builds the system, generates a small stack of answer sheets and
# reads each sheet's paper code with the engine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR="${BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" --target sheetgen omr

OUT="${1:-$(mktemp -d /tmp/tallisk-run.XXXXXX)}"
"$BUILD_DIR/bin/sheetgen" --layout 1 --count 3 --seed 1 --out "$OUT"
echo "sheets in $OUT"
for sheet in "$OUT"/sheet*/; do
  printf '%s: ' "$(basename "$sheet")"
  "$BUILD_DIR/bin/omr" barcode "$sheet/front.jpg" "$sheet/back.jpg"
done
