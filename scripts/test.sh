#!/usr/bin/env bash
# Installs the dependencies, configures, builds and runs every test.
#
#   bash scripts/test.sh [--sanitize] [cmake options...]
#
# --sanitize builds with AddressSanitizer and UndefinedBehaviorSanitizer in a
# build folder of its own (build-sanitize), so the ordinary build stays as it
# is; any finding fails the test that ran into it. BUILD_DIR overrides the
# folder either way.
set -euo pipefail
cd "$(dirname "$0")/.."

sanitize=0
if [ "${1:-}" = "--sanitize" ]; then
  sanitize=1
  shift
fi

bash scripts/install-deps.sh
# Tesseract's OpenMP threads only slow the tests down on a small machine.
export OMP_THREAD_LIMIT=1

if [ "$sanitize" -eq 1 ]; then
  BUILD_DIR="${BUILD_DIR:-build-sanitize}"
  set -- -DTALLISK_SANITIZE=ON "$@"
  # Undefined behaviour stops the program instead of being printed and passed over.
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_stack_use_after_return=1}"
else
  BUILD_DIR="${BUILD_DIR:-build}"
fi

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build "$BUILD_DIR"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j2 --timeout 900
