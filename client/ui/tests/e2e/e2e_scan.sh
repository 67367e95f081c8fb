#!/usr/bin/env bash
# One end-to-end run of the real program under a virtual display, driven
# through the accessibility bus as an operator would: sign in, scan a
# generated stack of the demo paper from a folder scanner, and wait until
# platform-sim has every sheet.
#
#   xvfb-run -a dbus-run-session -- bash e2e_scan.sh BINDIR [SHOTDIR]
set -euo pipefail
BIN="$(cd "$1" && pwd)"
SHOTS="${2:-}"
HERE="$(cd "$(dirname "$0")" && pwd)"
OUT="$(mktemp -d /tmp/tallisk-e2e.XXXXXX)"
SHEETS="${E2E_SHEETS:-6}"
cleanup() {
  [[ -n "${app:-}" ]] && kill "$app" 2>/dev/null || true
  [[ -n "${sim:-}" ]] && kill "$sim" 2>/dev/null || true
  [[ -n "${bus:-}" ]] && kill "$bus" 2>/dev/null || true
  rm -rf "$OUT"
}
trap cleanup EXIT
export OMP_THREAD_LIMIT=1

"$BIN/sheetgen" --layout 1 --count "$SHEETS" --seed 7 --scanner-names --out "$OUT/stack" >/dev/null
# Every sheet of the stack is of one paper: its first truth file tells the
# code. (A grep over all of them cut short by head would end a large stack's
# run with SIGPIPE under pipefail.)
truths=("$OUT"/stack/*.truth.json)
code="$(grep -m1 -o '"paper_code":[[:space:]]*"[^"]*"' "${truths[0]}" | cut -d'"' -f4)"
mkdir -p "$OUT/platform/templates"
cp "$OUT/stack/template.json" "$OUT/platform/templates/$code.json"
"$BIN/platform-sim" --port 0 --data "$OUT/platform" >"$OUT/platform-sim.out" 2>&1 &
sim=$!
url=""
for _ in $(seq 100); do
  url="$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$OUT/platform-sim.out" | head -1 || true)"
  [[ -n "$url" ]] && break
  sleep 0.1
done
[[ -n "$url" ]] || { echo "platform-sim did not start" >&2; exit 1; }
mkdir -p "$OUT/client"
cat >"$OUT/client/config.ini" <<INI
[WEB]
URL=$url/webservice/ZelkService?wsdl
[OSS]
Endpoint=oss.invalid
Bucket=zelk-demo
AccessKeyId=demo-key-id
AccessKeySecret=demo-key-secret
Vhost=${url#http://}
UseSSL=0
[VERSION]
MAIN=3.2.01
[SCANNER]
ImageFolder=$OUT/stack
[SYSTEM]
ExamType=1
INI

/usr/libexec/at-spi-bus-launcher --launch-immediately &
bus=$!
sleep 1
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$BIN/tallisk" --home "$OUT/client" >"$OUT/tallisk.out" 2>&1 &
app=$!
if ! /usr/bin/python3 "$HERE/driver.py" --sheets "$SHEETS" --shots "$SHOTS" \
    --db "$OUT/client/DB/LocalDB.db"; then
  echo "--- tallisk output" >&2
  cat "$OUT/tallisk.out" >&2
  exit 1
fi
echo "end to end: $SHEETS sheets signed in, scanned, recognised and uploaded"
