#!/bin/bash
# Renders tallisk.svg as the PNG sizes the desktop's icon theme looks for
# (packaging/icons/<N>x<N>/tallisk.png). Run after changing the drawing;
# needs rsvg-convert (Debian package librsvg2-bin).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "$here/${size}x${size}"
  rsvg-convert -w "$size" -h "$size" "$here/tallisk.svg" -o "$here/${size}x${size}/tallisk.png"
done
