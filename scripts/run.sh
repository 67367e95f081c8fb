#!/usr/bin/env bash
# The main job.
#
#   bash scripts/run.sh [OUTDIR] [LAYOUT] [COUNT]
#       the workstation on a demo: starts platform-sim with its demo data,
#       generates a scanned stack of filled sheets of the demo paper of
#       LAYOUT and opens the program on a fresh installation folder whose
#       scanner is that folder of pages; sign in as demo / demo123 and press
#       "开始扫描...". Without a display it runs the headless job instead.
#   bash scripts/run.sh --headless [OUTDIR] [LAYOUT] [COUNT]
#       the workstation without windows: the same demo through
#       `tallisk-cli process` (sign-in, batch, detection, upload), then
#       scores the stored readings.
#   bash scripts/run.sh --compare [OUTDIR] [LAYOUT] [COUNT]
#       reads a generated stack with both recognisers alone and scores both.
set -euo pipefail
cd "$(dirname "$0")/.."
MODE=window
case "${1:-}" in
  --headless) MODE=headless; shift ;;
  --compare) MODE=compare; shift ;;
esac
if [[ "$MODE" == window && -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "no display: running the headless job"
  MODE=headless
fi
bash scripts/install-deps.sh
BUILD_DIR="${BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" --target sheetgen omr platform-sim tallisk-cli tallisk

# Tesseract's OpenMP threads only compete with our own: one per recognition.
export OMP_THREAD_LIMIT=1

OUT="${1:-$(mktemp -d /tmp/tallisk-run.XXXXXX)}"
LAYOUT="${2:-1}"
COUNT="${3:-10}"
BIN="$(cd "$BUILD_DIR/bin" && pwd)"
mkdir -p "$OUT"
OUT="$(cd "$OUT" && pwd)"

if [[ "$MODE" != compare ]]; then
  rm -rf "$OUT/stack" "$OUT/platform" "$OUT/client" "$OUT/readings"
  source scripts/demo_platform.sh
  trap 'kill ${sim:-} 2>/dev/null || true' EXIT
  demo_platform "$BIN" "$OUT" --layout "$LAYOUT" --count "$COUNT" --seed 1 \
    --profile realistic --back-first-rate 0.1 --upside-down-rate 0.1
  if [[ "$MODE" == window ]]; then
    demo_window_config "$OUT"
    echo "== tallisk on $OUT/client: sign in as demo / demo123 ($COUNT sheets of paper $code, platform $url)"
    "$BIN/tallisk" --home "$OUT/client"
    echo "client folder, platform data and stack in $OUT"
    exit 0
  fi
  echo "== tallisk-cli process ($COUNT sheets of paper $code against $url)"
  TALLISK_PASSWORD=demo123 "$BIN/tallisk-cli" --home "$OUT/client" process --user demo \
    --exam-type 2 --exam E2601 --paper "$code" --readings "$OUT/readings" "$OUT/stack"
  "$BIN/sheetgen" score "$OUT/stack" "$OUT/readings" | tail -1
  echo "client folder, platform data, stack and readings in $OUT"
  exit 0
fi

"$BIN/sheetgen" --layout "$LAYOUT" --count "$COUNT" --seed 1 --profile realistic \
  --out "$OUT/sheets"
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
