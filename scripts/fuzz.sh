#!/bin/bash
# Runs the fuzz targets (fuzz/) with libFuzzer for a given time each.
#
#   scripts/fuzz.sh [--time SECONDS] [--build DIR] [--seeds] [--merge] [TARGET...]
#
#   --time S   seconds per target (default 300)
#   --build D  the clang build (default build-fuzz): configured here with
#              AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer's
#              coverage over every library when it does not exist yet
#   --seeds    write the seed corpus first: the recognition targets' seeds from
#              the generated layouts (fuzz-seeds), the captured SOAP envelopes,
#              the sample settings and the roster fixtures
#   --merge    after the runs, add the inputs that found new coverage to the
#              saved corpus (fuzz/corpus/TARGET), minimised
#   TARGET     target names (corvex_template, soap_envelope, ...); all by default
#
# New inputs go to BUILD/fuzz-work/TARGET/corpus, crashes to
# BUILD/fuzz-work/TARGET/crash-*; a crash worth keeping is copied into
# fuzz/crashes/TARGET, where ctest replays it. One line per target sums up the
# executions and the crashes.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=300
build="$root/build-fuzz"
seeds=0
merge=0
targets=()
while [ $# -gt 0 ]; do
    case "$1" in
        --time) seconds="$2"; shift 2 ;;
        --build) build="$2"; shift 2 ;;
        --seeds) seeds=1; shift ;;
        --merge) merge=1; shift ;;
        -h|--help) sed -n '2,22p' "$0"; exit 0 ;;
        *) targets+=("$1"); shift ;;
    esac
done
if [ ${#targets[@]} -eq 0 ]; then
    targets=($(sed -n 's/^ *tallisk_fuzz_target(\([a-z_]*\) .*/\1/p' "$root/fuzz/CMakeLists.txt"))
    targets+=(roster_xlsx roster_xls roster_csv)
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
    export CCACHE_BASEDIR="$root"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
        -DTALLISK_SANITIZE=ON -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link \
        -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link
fi

corpus="$root/fuzz/corpus"
if [ $seeds -eq 1 ]; then
    nice -n 10 ninja -C "$build" -j2 fuzz-seeds
    "$build/bin/fuzz-seeds" "$corpus"
    mkdir -p "$corpus/soap_envelope" "$corpus/ini_file" "$corpus/roster_xls" "$corpus/roster_xlsx"
    cp "$root"/client/service/tests/fixtures/soap/*.xml "$corpus/soap_envelope/"
    cp "$root/client/config.sample.ini" "$corpus/ini_file/config.sample.ini"
    cp "$root"/client/roster/tests/fixtures/*.xls "$corpus/roster_xls/"
    cp "$root"/client/roster/tests/fixtures/*.xlsx "$corpus/roster_xlsx/"
fi

nice -n 10 ninja -C "$build" -j2 $(printf 'fuzz-%s ' "${targets[@]}")

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export QT_QPA_PLATFORM=offscreen
summary=()
for target in "${targets[@]}"; do
    work="$build/fuzz-work/$target"
    mkdir -p "$work/corpus" "$corpus/$target" "$root/fuzz/crashes/$target"
    log="$work/run.log"
    echo "== $target: ${seconds}s, log $log"
    # One call may not hold more than 2 GB, nor take more than a minute.
    dict=()
    if [ -f "$root/fuzz/dicts/$target.dict" ]; then
        dict=(-dict="$root/fuzz/dicts/$target.dict")
    fi
    set +e
    nice -n 10 "$build/bin/fuzz-$target" "${dict[@]}" -max_total_time="$seconds" -rss_limit_mb=2560 \
        -malloc_limit_mb=2048 -timeout=60 -print_final_stats=1 -artifact_prefix="$work/" \
        "$work/corpus" "$corpus/$target" "$root/fuzz/crashes/$target" >"$log" 2>&1
    status=$?
    set -e
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    found=$(find "$work" -maxdepth 1 -name 'crash-*' -o -maxdepth 1 -name 'oom-*' \
        -o -maxdepth 1 -name 'timeout-*' -o -maxdepth 1 -name 'leak-*' | wc -l)
    summary+=("$target: ${runs:-0} executions, exit $status, $found saved failing inputs in $work")
    if [ $merge -eq 1 ]; then
        "$build/bin/fuzz-$target" -merge=1 -rss_limit_mb=2560 -timeout=60 "$corpus/$target" \
            "$work/corpus" >>"$log" 2>&1 || true
    fi
done
printf '%s\n' "${summary[@]}"
