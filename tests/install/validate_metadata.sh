#!/bin/bash
# Validates the desktop entry (desktop-file-validate) or the AppStream data
# (appstreamcli validate, without the network). Exits 77 (skipped) when the
# tool is missing.
#
# validate_metadata.sh desktop|metainfo FILE
set -uo pipefail
kind=$1 file=$2
case "$kind" in
  desktop)
    tool=desktop-file-validate
    command=(desktop-file-validate "$file") ;;
  metainfo)
    tool=appstreamcli
    command=(appstreamcli validate --no-net --pedantic "$file") ;;
  *)
    echo "unknown kind $kind" >&2
    exit 2 ;;
esac
if ! command -v "$tool" >/dev/null; then
  echo "$tool is not installed: skipped"
  exit 77
fi
out=$("${command[@]}" 2>&1)
status=$?
echo "$out"
# desktop-file-validate answers 0 with hints and warnings printed; only
# errors and warnings count.
if [ "$kind" = desktop ] && grep -qE ': (error|warning): ' <<<"$out"; then
  exit 1
fi
exit $status
