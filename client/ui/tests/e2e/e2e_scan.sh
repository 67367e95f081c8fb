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

source "$HERE/../../../../scripts/demo_platform.sh"
demo_platform "$BIN" "$OUT" --layout 1 --count "$SHEETS" --seed 7 >/dev/null
demo_window_config "$OUT"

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
