#!/usr/bin/env bash
# The main job: builds the system, generates a stack of filled answer sheets
# as a duplex scanner leaves them, reads every sheet with both recognisers and
# scores the readings against the sheets' truth.
#
#   bash scripts/run.sh [OUTDIR] [LAYOUT] [COUNT]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR="${BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" --target sheetgen omr

# Tesseract's OpenMP threads only compete with our own: one per recognition.
export OMP_THREAD_LIMIT=1

OUT="${1:-$(mktemp -d /tmp/tallisk-run.XXXXXX)}"
LAYOUT="${2:-1}"
COUNT="${3:-10}"
BIN="$BUILD_DIR/bin"
"$BIN/sheetgen" --layout "$LAYOUT" --count "$COUNT" --seed 1 --out "$OUT/sheets"

for engine in bubblis corvex; do
  # The engine may turn and rewrite the files of a skewed sheet: read a copy.
  rm -rf "$OUT/scan-$engine"
  cp -r "$OUT/sheets" "$OUT/scan-$engine"
  echo "== $engine"
  "$BIN/omr" batch --engine "$engine" --template "$OUT/sheets/template.json" --jobs 0 \
    "$OUT/scan-$engine" "$OUT/readings-$engine" || true
  "$BIN/sheetgen" score "$OUT/sheets" "$OUT/readings-$engine" | tail -1
done
echo "sheets, readings and scores in $OUT"
