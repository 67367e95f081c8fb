#!/usr/bin/env bash
# Refreshes client/ui/translations/tallisk_en.ts from the windows' sources
# and the core's texts they show:
# new texts are added unfinished, vanished ones marked obsolete (kept, so a
# text that comes back keeps its English). Run it after changing a shown text,
# then fill in the English (Qt Linguist or an editor). An argument names
# another .ts file to update instead (the translation test checks a copy).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
lupdate="${LUPDATE:-$(command -v lupdate || true)}"
if [[ -z "$lupdate" && -x /usr/lib/qt6/bin/lupdate ]]; then
    lupdate=/usr/lib/qt6/bin/lupdate
fi
if [[ -z "$lupdate" ]]; then
    echo "lupdate not found (Debian: qt6-l10n-tools)" >&2
    exit 1
fi
ts="$(realpath -m "${1:-$root/client/ui/translations/tallisk_en.ts}")"
cd "$root"
# Every folder of the windows but the tests (their texts are not shown), and
# the core's folders whose texts the windows show through the same
# translation (the pipeline's notices, the update's progress and faults, the
# admission tickets' layout and printing faults).
mapfile -t folders < <(find client/ui -mindepth 1 -maxdepth 1 -type d \
    ! -name tests ! -name translations | sort)
folders+=(client/pipeline client/tickets client/update)
"$lupdate" -silent -extensions cpp,h -locations none -no-ui-lines \
    -I client -I client/ui -source-language zh_CN -target-language en \
    "${folders[@]}" -ts "$ts"
