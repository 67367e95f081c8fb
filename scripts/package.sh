#!/bin/bash
# Builds the Debian packages (tallisk, tallisk-dev) and checks them:
#   1. configures a build for /usr (default build-package/) and builds what
#      is installed;
#   2. the installation tests: the staged tree, the desktop entry and the
#      AppStream data;
#   3. CPack makes the packages into BUILD/packages/, lintian checks them
#      (no errors; its warnings are printed);
#   4. unless --no-chroot: a fresh Debian 12 made by debootstrap (kept in
#      CHROOT, default /var/tmp/tallisk-bookworm, for the next run) installs
#      the packages with apt, runs `tallisk --version` and `tallisk-cli`, then
#      purges them and checks that nothing of theirs is left.
#
#   bash scripts/package.sh [--build-dir DIR] [--chroot DIR] [--no-chroot]
#
# Needs root for the chroot step; lintian, dpkg-dev, desktop-file-utils,
# appstream and debootstrap from Debian.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build="$repo/build-package"
chroot_dir=/var/tmp/tallisk-bookworm
use_chroot=1
# The machine's own Debian mirror, as its apt configuration names it (the
# site that serves bookworm itself, not its security or updates suites);
# DEBIAN_MIRROR overrides it.
apt_mirror() {
  apt-get indextargets --format '$(SITE) $(CODENAME) $(ORIGIN) $(LABEL)' 2>/dev/null |
    awk '$2 == "bookworm" && $3 == "Debian" && $4 == "Debian" { print $1; exit }'
}
mirror=${DEBIAN_MIRROR:-$(apt_mirror)}
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build=$(realpath -m "$2"); shift 2 ;;
    --chroot) chroot_dir=$(realpath -m "$2"); shift 2 ;;
    --no-chroot) use_chroot=0; shift ;;
    -h | --help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "package.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done

step() { printf '\n== %s\n' "$*"; }

# ------------------------------------------------------------ 1. build
step "configure $build for /usr"
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$repo"
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_INSTALL_PREFIX=/usr "${launcher[@]}" >"$build.configure.log" 2>&1 ||
  { cat "$build.configure.log" >&2; exit 1; }
rm -f "$build.configure.log"
step "build what is installed"
nice -n 10 cmake --build "$build" --target tallisk_installed_parts -- -j"$(nproc)"

# ------------------------------------------------------------ 2. installation tests
step "installation tests"
ctest --test-dir "$build" -R '^install\.(tree|desktop_entry|metainfo)$' --output-on-failure

# ------------------------------------------------------------ 3. packages and lintian
step "packages and lintian"
packages_dir="$build/packages"
rm -rf "$packages_dir"
bash "$repo/tests/install/check_packages.sh" "$build" /usr "$packages_dir"
packages=("$packages_dir"/*.deb)
ls -l "${packages[@]}"

[ "$use_chroot" = 1 ] || { step "done (no chroot)"; exit 0; }

# ------------------------------------------------------------ 4. a fresh Debian 12
if [ "$(id -u)" != 0 ]; then
  echo "the chroot step needs root: run with sudo, or pass --no-chroot" >&2
  exit 1
fi
if [ ! -x "$chroot_dir/usr/bin/apt-get" ]; then
  step "debootstrap bookworm into $chroot_dir"
  command -v debootstrap >/dev/null || { echo "debootstrap is not installed" >&2; exit 1; }
  [ -n "$mirror" ] || {
    echo "no Debian 12 mirror in the apt configuration; set DEBIAN_MIRROR" >&2
    exit 1
  }
  debootstrap --variant=minbase bookworm "$chroot_dir" "$mirror"
fi

mounted=0
cleanup() {
  if [ "$mounted" = 1 ]; then
    umount "$chroot_dir/proc" || true
  fi
  rm -rf "$chroot_dir/tmp/tallisk-packages"
}
trap cleanup EXIT
mount -t proc proc "$chroot_dir/proc"
mounted=1
cp /etc/resolv.conf "$chroot_dir/etc/resolv.conf" 2>/dev/null || true
mkdir -p "$chroot_dir/tmp/tallisk-packages"
cp "${packages[@]}" "$chroot_dir/tmp/tallisk-packages/"
in_chroot() { chroot "$chroot_dir" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
                HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"; }

step "install in the chroot"
in_chroot apt-get update -qq
# Nothing of ours may be there before.
in_chroot dpkg-query -W tallisk 2>/dev/null && in_chroot apt-get purge -y -qq tallisk-dev tallisk
in_chroot_packages=()
for package in "${packages[@]}"; do
  in_chroot_packages+=("/tmp/tallisk-packages/$(basename "$package")")
done
in_chroot apt-get install -y -qq --no-install-recommends "${in_chroot_packages[@]}"

step "run in the chroot"
# shellcheck disable=SC2016 # dpkg-query's own field syntax
version=$(in_chroot dpkg-query -W -f '${Version}' tallisk)
# No display in the chroot: Qt's offscreen platform stands in.
out=$(in_chroot QT_QPA_PLATFORM=offscreen tallisk --version)
echo "tallisk --version: $out"
[ "$out" = "tallisk $version" ] || { echo "FAIL: expected 'tallisk $version'" >&2; exit 1; }
out=$(in_chroot HOME=/tmp/tallisk-user tallisk-cli settings get OSS Bucket)
echo "tallisk-cli settings get OSS Bucket (a new per-user folder): $out"
[ -s "$chroot_dir/tmp/tallisk-user/.local/share/tallisk/config.ini" ] ||
  { echo "FAIL: the per-user folder did not start from the installed sample" >&2; exit 1; }
in_chroot pkg-config --modversion bubblis >/dev/null 2>&1 ||
  echo "(pkg-config is not in the chroot: tallisk-dev's .pc files are checked by install.tree)"

step "remove from the chroot"
files=$(in_chroot dpkg-query -L tallisk tallisk-dev | grep -v '^/\.$' | sort -u)
in_chroot apt-get purge -y -qq tallisk-dev tallisk
in_chroot apt-get autoremove --purge -y -qq
left=()
while IFS= read -r path; do
  [ -n "$path" ] || continue
  # Shared folders (/usr/share/icons/...) stay when other packages use them.
  if [ -e "$chroot_dir$path" ] && [ ! -d "$chroot_dir$path" ]; then
    left+=("$path")
  fi
done <<<"$files"
for folder in /usr/share/tallisk /usr/include/tallisk /usr/share/doc/tallisk /usr/share/doc/tallisk-dev; do
  [ -e "$chroot_dir$folder" ] && left+=("$folder")
done
rm -rf "$chroot_dir/tmp/tallisk-user"
if [ ${#left[@]} -ne 0 ]; then
  printf 'FAIL: left after the purge: %s\n' "${left[@]}" >&2
  exit 1
fi
step "done: the packages install, run and purge cleanly on Debian 12"
