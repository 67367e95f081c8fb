#!/bin/bash
# Installs the build into a staging folder (DESTDIR) and checks the tree:
# what must be there, what must not, the run paths, the pkg-config files
# (a C program built and run against each library through them), and the
# installed programs (version, a new installation folder started from the
# installed sample settings).
#
# check_install_tree.sh BUILD_DIR BINDIR LIBDIR INCLUDEDIR DATADIR MANDIR VERSION
# (the directories as full paths of the installation).
set -uo pipefail
build=$1 bindir=$2 libdir=$3 includedir=$4 datadir=$5 mandir=$6 version=$7

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

if ! DESTDIR="$stage" cmake --install "$build" >"$stage.log" 2>&1; then
  cat "$stage.log" >&2
  rm -f "$stage.log"
  echo "FAIL: cmake --install" >&2
  exit 1
fi
rm -f "$stage.log"
root="$stage"

# ------------------------------------------------------------ the tree
expected=(
  "$bindir/tallisk" "$bindir/tallisk-cli"
  "$datadir/tallisk/config.ini" "$datadir/tallisk/Report/Zkz.json"
  "$datadir/applications/org.tallisk.Tallisk.desktop"
  "$datadir/metainfo/org.tallisk.Tallisk.metainfo.xml"
  "$datadir/icons/hicolor/scalable/apps/tallisk.svg"
  "$mandir/man1/tallisk.1.gz" "$mandir/man1/tallisk-cli.1.gz"
  "${bindir%/bin}/libexec/tallisk/tallisk-xls-reader"
)
for size in 16 22 24 32 48 64 128 256; do
  expected+=("$datadir/icons/hicolor/${size}x${size}/apps/tallisk.png")
done
for header in corvex.h corvex_paper.h corvex_paper_elements.h corvex_doubt.h fenvex.h \
              bubblis.h bubblis_doubt.h lattor.h; do
  expected+=("$includedir/tallisk/$header")
done
libraries=(corvex corvex_doubt fenvex bubblis lattor)
for library in "${libraries[@]}"; do
  expected+=("$libdir/lib$library.so.$version" "$libdir/lib$library.so.0"
             "$libdir/lib$library.so" "$libdir/pkgconfig/$library.pc")
done
for path in "${expected[@]}"; do
  [ -e "$root$path" ] || fail "missing $path"
done
for program in tallisk tallisk-cli; do
  [ -x "$root$bindir/$program" ] || fail "$bindir/$program is not executable"
done
for library in "${libraries[@]}"; do
  [ "$(readlink "$root$libdir/lib$library.so.0")" = "lib$library.so.$version" ] ||
    fail "lib$library.so.0 does not point at lib$library.so.$version"
  [ "$(readlink "$root$libdir/lib$library.so")" = "lib$library.so.0" ] ||
    fail "lib$library.so does not point at lib$library.so.0"
  soname=$(readelf -d "$root$libdir/lib$library.so.$version" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  [ "$soname" = "lib$library.so.0" ] || fail "lib$library's SONAME is '$soname'"
done
# The sample settings go in under their installed name only.
[ -e "$root$datadir/tallisk/config.sample.ini" ] && fail "config.sample.ini installed as such"

# Test tools, benchmarks and tests stay in the build.
while IFS= read -r -d '' file; do
  case "$(basename "$file")" in
    sheetgen | omr | platform-sim | bench-* | *_tests | *_c_headers | *.a)
      fail "not meant for installation: ${file#"$root"}" ;;
  esac
done < <(find "$root" \( -type f -o -type l \) -print0)

# No installed binary looks into the build folder for its libraries.
for file in "$root$bindir"/* "$root$libdir"/lib*.so.*; do
  [ -L "$file" ] && continue
  runpath=$(readelf -d "$file" | grep -E 'RUNPATH|RPATH' || true)
  case "$runpath" in
    *"$build"*) fail "${file#"$root"} keeps the build folder in its run path: $runpath" ;;
  esac
done

# ------------------------------------------------------------ pkg-config
export PKG_CONFIG_PATH="$root$libdir/pkgconfig"
export PKG_CONFIG_SYSROOT_DIR="$root"
declare -A header=([corvex]=corvex.h [corvex_doubt]=corvex_doubt.h [fenvex]=fenvex.h
                   [bubblis]=bubblis.h [lattor]=lattor.h)
declare -A symbol=([corvex]=DetectBarcode_R [corvex_doubt]=RecognizePaper_JsonDoubt
                   [fenvex]=RecognizePaper [bubblis]=BubblisDoubleJson [lattor]=get_Location_nets)
for library in "${libraries[@]}"; do
  modversion=$(pkg-config --modversion "$library" 2>&1)
  [ "$modversion" = "$version" ] || fail "pkg-config $library: version '$modversion'"
  source="$stage/use_$library.c"
  cat >"$source" <<C
#include <${header[$library]}>
#include <cjson/cJSON.h>
#include <stdio.h>

int main(void) {
    /* The export and the allocator its texts are released with. */
    void (*volatile exported)(void) = (void (*)(void))${symbol[$library]};
    void (*volatile release)(void*) = cJSON_free;
    printf("%d\n", exported != 0 && release != 0);
    return 0;
}
C
  # shellcheck disable=SC2046
  if ! cc -std=c99 -Wall -Wextra -Werror -o "$stage/use_$library" "$source" \
         $(pkg-config --cflags --libs "$library") 2>"$stage/cc.log"; then
    fail "a C program does not build against $library through pkg-config: $(cat "$stage/cc.log")"
    continue
  fi
  out=$(LD_LIBRARY_PATH="$root$libdir" "$stage/use_$library" 2>&1)
  [ "$out" = "1" ] || fail "the program built against $library does not run: $out"
done
unset PKG_CONFIG_PATH PKG_CONFIG_SYSROOT_DIR

# ------------------------------------------------------------ the programs
# A program installed beside its own libraries finds them through its run
# path; one for the system's folders (/usr) has none, so the stage's are named.
# shellcheck disable=SC2016 # a literal $ORIGIN
if readelf -d "$root$bindir/tallisk" | grep -q 'RUNPATH.*\$ORIGIN'; then
  unset LD_LIBRARY_PATH
else
  export LD_LIBRARY_PATH="$root$libdir"
fi
export QT_QPA_PLATFORM=offscreen OMP_THREAD_LIMIT=1
unset TALLISK_HOME

# Qt may add notes on stderr: only stdout counts.
out=$("$root$bindir/tallisk" --version 2>/dev/null)
[ "$out" = "tallisk $version" ] || fail "tallisk --version said: $out"
# Every recognition library the program needs resolves inside the stage.
while read -r library _ path _; do
  case "$library" in
    libcorvex* | libfenvex* | libbubblis* | liblattor*)
      case "$path" in
        "$root"*) ;;
        *) fail "tallisk finds $library at '$path', outside the installation" ;;
      esac ;;
  esac
done < <(ldd "$root$bindir/tallisk")

# A new per-user installation folder starts from the installed sample.
xdg="$stage/xdg-data"
out=$(XDG_DATA_HOME="$xdg" "$root$bindir/tallisk-cli" settings get OSS Bucket 2>&1)
[ "$out" = "orvane" ] || fail "tallisk-cli in a new per-user folder read OSS/Bucket as: $out"
cmp -s "$root$datadir/tallisk/config.ini" "$xdg/tallisk/config.ini" ||
  fail "the per-user config.ini is not the installed sample"
cmp -s "$root$datadir/tallisk/Report/Zkz.json" "$xdg/tallisk/Report/Zkz.json" ||
  fail "the per-user Report/Zkz.json is not the installed one"

# A folder that has its settings keeps them.
home="$stage/home"
mkdir -p "$home"
printf '[OSS]\nBucket=own\n' >"$home/config.ini"
out=$("$root$bindir/tallisk-cli" --home "$home" settings get OSS Bucket 2>&1)
[ "$out" = "own" ] || fail "an existing config.ini was replaced: OSS/Bucket read as $out"
[ -e "$home/Report/Zkz.json" ] && fail "a folder with its own config.ini was seeded"

# A portable installation: config.ini beside the program makes its folder
# the installation folder, and no per-user folder is made.
printf '[OSS]\nBucket=portable\n' >"$root$bindir/config.ini"
xdg="$stage/xdg-portable"
out=$(XDG_DATA_HOME="$xdg" "$root$bindir/tallisk-cli" settings get OSS Bucket 2>&1)
[ "$out" = "portable" ] || fail "a portable installation read OSS/Bucket as: $out"
[ -e "$xdg/tallisk" ] && fail "a portable installation made a per-user folder"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "installation tree under $(basename "$bindir")/.. is complete"
