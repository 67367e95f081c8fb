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
  "$BIN/sheetgen" --layout "$LAYOUT" --count "$COUNT" --seed 1 --scanner-names \
    --back-first-rate 0.1 --upside-down-rate 0.1 --out "$OUT/stack"
  # Every sheet of the stack is of one paper: its first truth file tells the
  # code. (A grep over all of them cut short by head would end a large stack's
  # run with SIGPIPE under pipefail.)
  truths=("$OUT"/stack/*.truth.json)
  code="$(grep -m1 -o '"paper_code":[[:space:]]*"[^"]*"' "${truths[0]}" | cut -d'"' -f4)"

  # platform-sim writes its demo data into the empty folder; the demo papers
  # read their templates from templates/<paper code>.json there.
  mkdir -p "$OUT/platform/templates"
  cp "$OUT/stack/template.json" "$OUT/platform/templates/$code.json"
  "$BIN/platform-sim" --port 0 --data "$OUT/platform" >"$OUT/platform-sim.out" 2>&1 &
  sim=$!
  trap 'kill $sim 2>/dev/null || true' EXIT
  url=""
  for _ in $(seq 100); do
    url="$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$OUT/platform-sim.out" | head -1 || true)"
    [[ -n "$url" ]] && break
    sleep 0.1
  done
  [[ -n "$url" ]] || { echo "platform-sim did not start" >&2; cat "$OUT/platform-sim.out" >&2; exit 1; }

  mkdir -p "$OUT/client"
  cat >"$OUT/client/config.ini" <<INI
[WEB]
URL=$url/webservice/ZelkService?wsdl
[OSS]
Endpoint=oss.invalid
Bucket=zelk-demo
AccessKeyId=demo-key-id
AccessKeySecret=${PLATFORM_SIM_OSS_SECRET:-demo-key-secret}
Vhost=${url#http://}
UseSSL=0
INI
  if [[ "$MODE" == window ]]; then
    # The folder of pages is the scanner; the demo exam is a unified exam.
    cat >>"$OUT/client/config.ini" <<INI
[SCANNER]
ImageFolder=$OUT/stack
[SYSTEM]
ExamType=1
INI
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
