#!/bin/sh
# fuzz/run.sh [SECONDS] [TARGET...]
#
# Builds the libFuzzer targets into build-fuzz/ with clang and runs each named
# target (default: every fuzz/*_fuzz.cpp) for its share of SECONDS (default
# 60), starting from a scratch copy of its seeds in fuzz/corpus/NAME so that
# the seeds in the repository never grow. Exits 1 when any target reports a
# finding (crash, leak, timeout, out of memory) and prints where its input
# was kept. Without clang++ it says so and exits 0.
#
# Environment: KEL_FUZZ_JOBS build jobs (default 2); KEL_FUZZ_MAX_LEN longest
# input (default 4096; the matrix target takes at least 24064, enough to
# rewrite every tag name of the matrix file).
set -u

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
jobs=${KEL_FUZZ_JOBS:-2}
max_len=${KEL_FUZZ_MAX_LEN:-4096}

seconds=60
case ${1:-} in
    '' | *[!0-9]*) ;;
    *) seconds=$1; shift ;;
esac

if ! command -v clang++ >/dev/null 2>&1 || ! command -v clang >/dev/null 2>&1; then
    echo "fuzz/run.sh: clang++ not found; fuzz targets not built or run."
    exit 0
fi

if [ $# -eq 0 ]; then
    for f in "$root"/fuzz/*_fuzz.cpp; do
        [ -e "$f" ] || continue
        n=$(basename "$f" .cpp)
        set -- "$@" "${n%_fuzz}"
    done
fi
if [ $# -eq 0 ]; then
    echo "fuzz/run.sh: no fuzz targets in $root/fuzz."
    exit 0
fi
for t in "$@"; do
    t=${t%_fuzz}
    if [ ! -e "$root/fuzz/${t}_fuzz.cpp" ]; then
        echo "fuzz/run.sh: no target $t (fuzz/${t}_fuzz.cpp)." >&2
        exit 2
    fi
done

cmake -S "$root" -B "$build" -DKEL_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang >/dev/null || exit 1
targets=
for t in "$@"; do targets="$targets ${t%_fuzz}_fuzz"; done
# shellcheck disable=SC2086
cmake --build "$build" -j "$jobs" --target $targets || exit 1

share=$((seconds / $#))
[ "$share" -ge 1 ] || share=1

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kelfuzz-run-XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
trap 'exit 130' INT TERM

status=0
for t in "$@"; do
    t=${t%_fuzz}
    corpus="$scratch/$t"
    mkdir -p "$corpus"
    if [ -d "$root/fuzz/corpus/$t" ]; then
        find "$root/fuzz/corpus/$t" -maxdepth 1 -type f ! -name '.*' -exec cp {} "$corpus/" \;
    fi
    findings="$build/findings/$t"
    mkdir -p "$findings"
    log="$build/findings/$t.log"
    # Readers print to stdout and stderr on bad input; libFuzzer and the
    # sanitizers keep their own output (close_fd_mask).
    len=$max_len
    [ "$t" = matrix ] && [ "$len" -lt 24064 ] && len=24064
    "$build/fuzz/${t}_fuzz" "$corpus" -max_total_time="$share" -max_len="$len" \
        -timeout=10 -rss_limit_mb=2048 -close_fd_mask=3 -print_final_stats=1 \
        -artifact_prefix="$findings/" >"$log" 2>&1
    rc=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
    if [ "$rc" -ne 0 ]; then
        status=1
        echo "$t: FINDING (exit status $rc) after ${runs:-?} runs; log $log"
        grep -E '^(==[0-9]+==ERROR|SUMMARY|Test unit written to|artifact_prefix)' "$log" | sed 's/^/  /'
        for a in $(grep -o "Test unit written to .*" "$log" | sed 's/^Test unit written to //'); do
            echo "  reproducer: $a"
            echo "  replay: $build/fuzz/${t}_fuzz $a"
        done
    else
        echo "$t: ok, ${runs:-?} runs in ${share}s (${speed:-?} exec/s)"
    fi
done
exit $status
