#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need.
# Idempotent: does nothing (and prints nothing) when all packages are present.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config git clang-format
  # recognition libraries
  libopencv-dev libzbar-dev libtesseract-dev tesseract-ocr-eng libcjson-dev
  # client
  qt6-base-dev libqt6sql6-sqlite qt6-httpserver-dev qt6-websockets-dev
  libzxing-dev libsane-dev libsane1 fonts-wqy-microhei fonts-dejavu-extra
  # Code 128 (sheetgen, the admission tickets)
  libzint-dev
  # the roster import (.xls/.et, .xlsx); not used yet: translations
  # (qt6-tools-dev), the remembered password (qtkeychain-qt6-dev)
  libfreexl-dev libzip-dev libpugixml-dev qt6-tools-dev qtkeychain-qt6-dev
  # the windows driven under a virtual display through the accessibility bus,
  # and screenshots of them
  xvfb xauth at-spi2-core dbus-x11 python3-pyatspi imagemagick
  # tests and benchmarks (libxlsxwriter writes the roster tests' workbooks,
  # pdftoppm renders the tickets' PDF for the barcode read-back)
  libgtest-dev libgmock-dev libbenchmark-dev libqrencode-dev libxlsxwriter-dev poppler-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
