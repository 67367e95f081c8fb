#!/usr/bin/env bash
# The headless job killed (SIGKILL) again and again at random moments, each
# time started again on the same folder, then run to its end; checks that
# every sheet was finished once, that the platform received no sheet twice
# with different content, and that the store is whole.
#
#   bash scripts/kill_soak.sh [KILLS] [SHEETS] [BUILD_DIR] [OUTDIR]
#
# KILLS (default 50) kills after a random 0.2 to 4 s of each run; SHEETS
# (default 40) generated sheets of layout 1. Prints the figures at the end;
# exit status 0 when every check held.
set -euo pipefail

KILLS="${1:-50}"
SHEETS="${2:-40}"
BUILD_DIR="${3:-build}"
OUT="${4:-$(mktemp -d /tmp/kill-soak-XXXXXX)}"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BIN="$(cd "$ROOT" && cd "$BUILD_DIR" && pwd)/bin"
export OMP_THREAD_LIMIT=1

# shellcheck source=demo_platform.sh
source "$ROOT/scripts/demo_platform.sh"
mkdir -p "$OUT"
demo_platform "$BIN" "$OUT" --layout 1 --count "$SHEETS" --seed 77 >/dev/null
trap 'kill "$sim" 2>/dev/null || true' EXIT
echo "[THREAD]" >>"$OUT/client/config.ini"
echo "UPCOUNT=2" >>"$OUT/client/config.ini"

run_job() {
  TALLISK_PASSWORD=demo123 "$BIN/tallisk-cli" --home "$OUT/client" process --user demo \
    --exam-type 2 --exam E2601 --paper "$code" "$OUT/stack"
}

db="$OUT/client/DB/LocalDB.db"
killed=0
ended=0
damaged=0
for i in $(seq "$KILLS"); do
  run_job >"$OUT/run-$i.out" 2>"$OUT/run-$i.err" &
  job=$!
  # 0.2 to 4 s: sign-in, the feed, detection and upload all get their share.
  sleep "$(awk -v r="$RANDOM" 'BEGIN { printf "%.2f", 0.2 + 3.8 * r / 32767 }')"
  if kill -9 "$job" 2>/dev/null; then
    killed=$((killed + 1))
  else
    ended=$((ended + 1))
  fi
  wait "$job" 2>/dev/null || true
  if [[ -f "$db" ]]; then
    check="$(python3 - "$db" <<'PY'
import sqlite3, sys
print(sqlite3.connect(sys.argv[1]).execute("pragma integrity_check").fetchone()[0])
PY
)"
    [[ "$check" == ok ]] || damaged=$((damaged + 1))
  fi
done

status=0
run_job >"$OUT/final.out" 2>"$OUT/final.err" || status=$?
cat "$OUT/final.out"

python3 - "$db" "$OUT/platform/received/scores.jsonl" "$SHEETS" "$killed" "$ended" "$damaged" \
  "$status" <<'PY'
import collections, json, sqlite3, sys
db, scores, sheets, killed, ended, damaged, status = sys.argv[1:]
con = sqlite3.connect(db)
batches = con.execute("select count(*) from tBatchInfo").fetchone()[0]
rows = con.execute("select count(*), count(distinct ImageNameA), sum(UplResult = 1) "
                   "from tScanPaperData").fetchone()
counters = con.execute("select NumCount, DetCount, UplCount from tBatchInfo").fetchall()
integrity = con.execute("pragma integrity_check").fetchone()[0]
received = collections.defaultdict(list)
for line in open(scores, encoding="utf-8"):
    if line.strip():
        info = json.loads(line)["paperScoreInfo"]
        received[info["studentNumber"]].append(json.dumps(info, sort_keys=True))
twice = sum(1 for v in received.values() if len(v) > 1)
different = sum(1 for v in received.values() if len(set(v)) > 1)
print(f"kills: {killed} (runs that ended before their kill: {ended}); store damaged after a "
      f"kill: {damaged}; final run exit status {status}")
print(f"batches {batches}; rows {rows[0]} for {sheets} sheets, distinct fronts {rows[1]}, "
      f"uploaded {rows[2]}; counters {counters}; integrity {integrity}")
print(f"platform: {len(received)} sheets received, {twice} more than once, "
      f"{different} with different content")
ok = (int(status) == 0 and int(damaged) == 0 and batches == 1 and rows[0] == int(sheets)
      and rows[1] == int(sheets) and rows[2] == int(sheets) and integrity == "ok"
      and len(received) == int(sheets) and different == 0)
print("every check held" if ok else "A CHECK FAILED")
sys.exit(0 if ok else 1)
PY
