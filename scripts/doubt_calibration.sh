#!/usr/bin/env bash
# Measures the answer library's doubt on generated sheets of every layout: what
# reaches the platform unreviewed and what is held for an operator.
#
#   bash scripts/doubt_calibration.sh [OUTDIR] [COUNT] [ENGINE] [BUILD]
#
# For each layout two stacks of COUNT sheets (default 120) are generated:
#   hard   the default noise and hard marks (a fifth of the questions light,
#          partial, erased, double, blank or ticked), a smear on 20 % of sheets;
#   mixed  few hard marks (2 %), so that many sheets are clean throughout.
# Both are read with `omr batch --engine ENGINE` (bubblis, the default, or
# corvex; reading and doubt document) and scored with `sheetgen score`, whose
# "review" lines split the sheets into held and uploaded. The engine rewrites
# the pages it deskews, so each engine reads stacks of its own. BUILD is the
# build folder (default build).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-/tmp/doubt-calibration}"
count="${2:-120}"
engine="${3:-bubblis}"
build="${4:-$root/build}"
sheetgen="$build/bin/sheetgen"
omr="$build/bin/omr"
for tool in "$sheetgen" "$omr"; do
    [[ -x "$tool" ]] || { echo "missing $tool: build sheetgen and omr first" >&2; exit 2; }
done
export OMP_THREAD_LIMIT=1
jobs="$(nproc)"

mkdir -p "$out"
for stack in hard mixed; do
    case "$stack" in
        hard) options=(--smudge-rate 0.2) ;;
        mixed) options=(--hard-rate 0.02) ;;
    esac
    for layout in 1 2 3; do
        dir="$out/$engine-$stack-$layout"
        rm -rf "$dir" "$dir.readings"
        "$sheetgen" --layout "$layout" --count "$count" --seed "$((900 + layout))" \
            --out "$dir" "${options[@]}" >/dev/null
        # A sheet the recogniser refuses has no reading (scored as unread);
        # omr then exits 1, which is no failure here.
        "$omr" batch --engine "$engine" --template "$dir/template.json" --jobs "$jobs" \
            "$dir" "$dir.readings" >/dev/null || [[ $? -eq 1 ]]
        echo "== $engine, $stack stack, layout $layout, $count sheets"
        "$sheetgen" score "$dir" "$dir.readings" | sed -n '/^sheets read:/p;/^erasures:/p;/^review:/,/^clean sheets held:/p'
    done
done
