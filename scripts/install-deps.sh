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
  # the roster import (.xls/.et, .xlsx)
  libfreexl-dev libzip-dev libpugixml-dev
  # translations (lupdate, lrelease), and Qt's own (its dialogs' buttons and
  # labels in the windows' language)
  qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools qt6-translations-l10n
  # the remembered password in the desktop keyring (the tests start their own
  # gnome-keyring on a private session bus; secret-tool reads it back)
  qtkeychain-qt6-dev libsecret-1-0 gnome-keyring libsecret-tools dbus-daemon
  # the web sign-in face (optional component, built when present)
  qt6-webengine-dev libqt6webenginecore6-bin
  # checks of the installed tree and the Debian package
  desktop-file-utils appstream lintian dpkg-dev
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
