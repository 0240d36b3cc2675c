#!/usr/bin/env bash
# memory.sh: peak resident memory and run time of the programs on generated
# inputs of growing size.
#
#   bench/memory.sh [WORK_DIR]          (default /tmp/kelmem)
#
# verticalise (raw text), kelparse and kelfind (untagged token files) and
# kelchain (tagged token file, matrix made by build_matrix from a small tagged
# corpus) read their input as a stream: their peak memory should stay the same
# from the smallest input to the largest. kelsift holds the whole token chain,
# so its peak grows with the input; the table gives its tokens per MB of peak
# memory.
#
# It configures and builds build-bench/ (Release, KEL_BENCH=ON: the programs and
# the generator bench/kelmem_gen.cpp), writes each input into a fresh directory
# under WORK_DIR, runs one program at a time, deletes each input and output as
# soon as it has been measured and removes the directory at the end. At most
# about 6 GB lie on disk at once (verticalise's 1 GB input and its output).
# Settings, from the environment:
#   KEL_MEM_SIZES   input sizes of the streamed programs   (default "10M 100M 1G")
#   KEL_MEM_TOKENS  token counts of kelsift's inputs       (default "100000 1000000 5000000")
#   KEL_MEM_BUILD   build directory                        (default build-bench)
#   KEL_MEM_JOBS    parallel build jobs                    (default 3)
# Peak memory comes from /usr/bin/time (maximum resident set size); without it,
# from getrusage through python3, and failing that from VmHWM in /proc, polled.
# This is a measurement: it prints a table and asserts nothing.
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-/tmp/kelmem}
build=${KEL_MEM_BUILD:-$root/build-bench}
sizes=${KEL_MEM_SIZES:-"10M 100M 1G"}
token_counts=${KEL_MEM_TOKENS:-"100000 1000000 5000000"}
jobs=${KEL_MEM_JOBS:-3}

progress() { echo "memory.sh: $*" >&2; }

progress "building $build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKEL_BENCH=ON >/dev/null
cmake --build "$build" -j "$jobs" --target verticalise kelparse kelfind kelchain kelsift build_matrix \
    bench_kelmem_gen >/dev/null
bin=$build/bin
gen=$build/bench/bench_kelmem_gen

mkdir -p "$work"
run=$(mktemp -d "$work/run.XXXXXX")
cleanup() {
    rm -rf "$run"
    rmdir "$work" 2>/dev/null || true
}
trap cleanup EXIT

# measure CMD...: runs CMD in $run and sets peak_kb, seconds and status.
measure() {
    local report=$run/.measure
    if [ -x /usr/bin/time ]; then
        status=0
        (cd "$run" && /usr/bin/time -f '%M %e' -o "$report" "$@" >"$run/.stdout" 2>"$run/.stderr") || status=$?
        read -r peak_kb seconds < <(tail -n 1 "$report")
    elif command -v python3 >/dev/null; then
        status=0
        (cd "$run" && python3 -c '
import os, sys, time
t = time.monotonic()
pid = os.fork()
if pid == 0:
    os.execvp(sys.argv[2], sys.argv[2:])
_, st, ru = os.wait4(pid, 0)
open(sys.argv[1], "w").write("%d %.2f\n" % (ru.ru_maxrss, time.monotonic() - t))
sys.exit(os.waitstatus_to_exitcode(st))' "$report" "$@" >"$run/.stdout" 2>"$run/.stderr") || status=$?
        read -r peak_kb seconds < "$report"
    else
        # Polled: the last VmHWM seen before the process ended.
        local start end pid hwm
        start=$(date +%s.%N)
        (cd "$run" && exec "$@" >"$run/.stdout" 2>"$run/.stderr") &
        pid=$!
        peak_kb=0
        while [ -r "/proc/$pid/status" ]; do
            hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
            [ -n "$hwm" ] && peak_kb=$hwm
            sleep 0.02
        done
        status=0
        wait "$pid" || status=$?
        end=$(date +%s.%N)
        seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }')
    fi
}

mb() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }
bytes_of() { stat -c %s "$1"; }

rows=()
# row PROGRAM INPUT_LABEL INPUT_FILE OUTPUT_FILE [NOTE]: one line of the table.
row() {
    local out_mb="-" note=${5:-}
    [ -f "$4" ] && out_mb=$(mb "$(bytes_of "$4")")
    [ "$status" -eq 0 ] || note="FAILED (exit $status): $(head -c 200 "$run/.stdout" "$run/.stderr" | tr '\n' ' ')"
    rows+=("$(printf '%-12s %-10s %10s %11s %10s %8s  %s' "$1" "$2" "$(mb "$(bytes_of "$3")")" "$out_mb" \
        "$(awk -v k="$peak_kb" 'BEGIN { printf "%.1f", k / 1024 }')" "$seconds" "$note")")
    progress "${rows[-1]}"
}

progress "resources and the transition matrix"
"$gen" resources "$run"
(cd "$run" && "$bin/build_matrix" corpus.list matrix.bin >/dev/null)

for size in $sizes; do
    progress "raw text of $size"
    "$gen" raw "$run/raw.txt" "$size"
    measure "$bin/verticalise" raw.txt vertical.txt
    row verticalise "$size" "$run/raw.txt" "$run/vertical.txt"
    rm -f "$run/raw.txt" "$run/vertical.txt"

    progress "untagged token file of $size"
    "$gen" tokens "$run/tokens.txt" "$size"
    measure "$bin/kelparse" tokens.txt parsed.txt parameters.txt
    row kelparse "$size" "$run/tokens.txt" "$run/parsed.txt"
    rm -f "$run/parsed.txt"
    measure "$bin/kelfind" tokens.txt found.txt lexicon.lex NULL defaultset.txt
    row kelfind "$size" "$run/tokens.txt" "$run/found.txt"
    rm -f "$run/tokens.txt" "$run/found.txt"

    progress "tagged token file of $size"
    "$gen" tagged "$run/tagged.txt" "$size"
    measure "$bin/kelchain" tagged.txt decided.txt matrix.bin
    row kelchain "$size" "$run/tagged.txt" "$run/decided.txt"
    rm -f "$run/tagged.txt" "$run/decided.txt"
done

for n in $token_counts; do
    progress "tagged token file of $n tokens"
    "$gen" tagged "$run/tagged.txt" "${n}t"
    measure "$bin/kelsift" tagged.txt sifted.txt rules.txt 2 W
    per_mb=$(awk -v n="$n" -v k="$peak_kb" 'BEGIN { printf "%.0f", n / (k / 1024) }')
    row kelsift "${n}t" "$run/tagged.txt" "$run/sifted.txt" "$per_mb tokens per MB of peak"
    rm -f "$run/tagged.txt" "$run/sifted.txt"
done

printf '%-12s %-10s %10s %11s %10s %8s  %s\n' program input "input MB" "output MB" "peak MB" seconds note
printf '%s\n' "${rows[@]}"
