#!/bin/bash
# Builds the Debian packages of a build configured for /usr with CPack and
# checks them with lintian: no errors; the warnings are printed. Exits 77
# (skipped) when lintian or dpkg-shlibdeps is missing or the build installs
# elsewhere than /usr (scripts/package.sh makes such a build).
#
# check_packages.sh BUILD_DIR INSTALL_PREFIX [OUTPUT_DIR]
set -uo pipefail
build=$1 prefix=$2 out=${3:-}
for tool in lintian dpkg-shlibdeps dpkg-deb; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed: skipped"
    exit 77
  fi
done
if [ "$prefix" != /usr ]; then
  echo "this build installs into $prefix, a Debian package into /usr: skipped" \
       "(scripts/package.sh builds one)"
  exit 77
fi
if [ -z "$out" ]; then
  out=$(mktemp -d)
  trap 'rm -rf "$out"' EXIT
fi
mkdir -p "$out"
if ! cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1; then
  cat "$out/cpack.log" >&2
  echo "FAIL: cpack" >&2
  exit 1
fi
packages=("$out"/*.deb)
if [ ! -e "${packages[0]}" ]; then
  echo "FAIL: cpack made no package" >&2
  exit 1
fi
status=0
for package in "${packages[@]}"; do
  echo "== $(basename "$package")"
  dpkg-deb --field "$package" Package Version Depends Recommends
  # Tags marked with "E:" are errors; warnings and the rest are shown.
  report=$(lintian --no-tag-display-limit --display-info "$package" 2>&1)
  echo "$report"
  if grep -q '^E: ' <<<"$report"; then
    status=1
  fi
done
exit $status
