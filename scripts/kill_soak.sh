#!/usr/bin/env bash
# The headless job killed (SIGKILL) again and again at random moments, each
# time started again on the same folder, then run to its end; checks that
# every sheet was finished once, that the platform received no sheet twice
# with different content, and that the store is whole.
#
#   bash scripts/kill_soak.sh [KILLS] [SHEETS] [BUILD_DIR] [OUTDIR]
#
# KILLS (default 50) kills after a random 0.3 to 5 s of each run; SHEETS
# (default 40) clean generated sheets of layout 1, some fed turned or back
# side first. A run that ends before its kill has finished its folder: the
# next run takes a new folder of the same pages under new scanner names (a
# new batch), so that every run has work when it is killed. Prints the figures at the end;
# exit status 0 when every check held.
set -euo pipefail

KILLS="${1:-50}"
SHEETS="${2:-40}"
BUILD_DIR="${3:-build}"
OUT="${4:-$(mktemp -d /tmp/kill-soak-XXXXXX)}"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BIN="$(cd "$ROOT" && cd "$BUILD_DIR" && pwd)/bin"
# The build's libraries beside its programs, also for a copy of the build.
export LD_LIBRARY_PATH="$BIN/../lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
export OMP_THREAD_LIMIT=1

# shellcheck source=demo_platform.sh
source "$ROOT/scripts/demo_platform.sh"
mkdir -p "$OUT"
demo_platform "$BIN" "$OUT" --layout 1 --count "$SHEETS" --seed 77 --hard-rate 0 \
  --absent-rate 0 --upside-down-rate 0.3 --back-first-rate 0.3 --clean >/dev/null
trap 'kill "$sim" 2>/dev/null || true' EXIT
echo "[THREAD]" >>"$OUT/client/config.ini"
echo "UPCOUNT=2" >>"$OUT/client/config.ini"

# Folder ROUND: the stack's pages hard-linked under a root of their own.
make_round() {
  local round="$1" folder="$OUT/round-$1" page name
  mkdir -p "$folder"
  for page in "$OUT"/stack/*.jpg; do
    name="$(basename "$page")"
    ln -f "$page" "$folder/${name:0:12}$(printf '2099%010d' "$round")${name:26}"
  done
}

# exec: the job's process id is the background job's, so the kill reaches it.
run_job() {
  TALLISK_PASSWORD=demo123 exec "$BIN/tallisk-cli" --home "$OUT/client" process --user demo \
    --exam-type 2 --exam E2601 --paper "$code" "$OUT/round-$round"
}

db="$OUT/client/DB/LocalDB.db"
killed=0
ended=0
damaged=0
round=1
make_round "$round"
for i in $(seq "$KILLS"); do
  run_job >"$OUT/run-$i.out" 2>"$OUT/run-$i.err" &
  job=$!
  # 0.3 to 5 s: sign-in, the feed, detection and upload all get their share.
  sleep "$(awk -v r="$RANDOM" 'BEGIN { printf "%.2f", 0.3 + 4.7 * r / 32767 }')"
  if kill -9 "$job" 2>/dev/null; then
    killed=$((killed + 1))
    wait "$job" 2>/dev/null || true
  else
    ended=$((ended + 1))
    job_status=0
    wait "$job" || job_status=$?
    if [[ "$job_status" != 0 ]]; then
      echo "run $i ended with status $job_status before its kill" >&2
      cat "$OUT/run-$i.err" >&2
    fi
    round=$((round + 1))
    make_round "$round"
  fi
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
(run_job) >"$OUT/final.out" 2>"$OUT/final.err" || status=$?
cat "$OUT/final.out"

python3 - "$db" "$OUT/platform/received/scores.jsonl" "$SHEETS" "$killed" "$ended" "$damaged" \
  "$status" "$round" <<'PY'
import collections, json, sqlite3, sys
db, scores, sheets, killed, ended, damaged, status, rounds = sys.argv[1:]
sheets, rounds = int(sheets), int(rounds)
con = sqlite3.connect(db)
batches = con.execute("select count(*) from tBatchInfo").fetchone()[0]
rows = con.execute("select count(*), count(distinct ImageNameA), sum(UplResult = 1) "
                   "from tScanPaperData").fetchone()
wrong = con.execute("select count(*) from tBatchInfo b where NumCount <> (select count(*) from "
                    "tScanPaperData p where p.BatchId = b.BatchID) or UplCount <> NumCount "
                    "or DetCount <> NumCount").fetchone()[0]
integrity = con.execute("pragma integrity_check").fetchone()[0]
# A sheet is its front page's object path; what the platform received for it.
received = collections.defaultdict(list)
for line in open(scores, encoding="utf-8"):
    if line.strip():
        info = json.loads(line)["paperScoreInfo"]
        received[info["uploadFilesPathA"]].append(json.dumps(info, sort_keys=True))
twice = sum(1 for v in received.values() if len(v) > 1)
different = sum(1 for v in received.values() if len(set(v)) > 1)
expected = sheets * rounds
print(f"kills: {killed}; runs that finished their folder before the kill: {ended}; "
      f"store damaged after a kill: {damaged}; final run exit status {status}")
print(f"{rounds} folders of {sheets} sheets: batches {batches}; rows {rows[0]}, distinct fronts "
      f"{rows[1]}, uploaded {rows[2]}; batches whose counters differ from their rows {wrong}; "
      f"integrity {integrity}")
print(f"platform: {len(received)} sheets received, {twice} more than once (same content), "
      f"{different} with different content")
ok = (int(status) == 0 and int(damaged) == 0 and batches == rounds and rows[0] == expected
      and rows[1] == expected and rows[2] == expected and wrong == 0 and integrity == "ok"
      and len(received) == expected and different == 0)
print("every check held" if ok else "A CHECK FAILED")
sys.exit(0 if ok else 1)
PY
