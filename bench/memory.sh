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
# memory. Two shapes follow that a program could be tempted to hold whole: a
# raw text that is one markup span (verticalise copies it to one token line)
# and a token file holding one long comment line (kelparse, kelfind and kelsift
# put it back into their output; kelchain drops it).
#
# It configures and builds build-bench/ (Release, KEL_BENCH=ON: the programs and
# the generator bench/kelmem_gen.cpp), writes each input into a fresh directory
# under WORK_DIR, runs one program at a time, deletes each input and output as
# soon as it has been measured and removes the directory at the end. At most
# about 6 GB lie on disk at once (verticalise's 1 GB input and its output).
# Settings, from the environment:
#   KEL_MEM_SIZES   input sizes of the streamed programs   (default "10M 100M 1G")
#   KEL_MEM_TOKENS  token counts of kelsift's inputs       (default "100000 1000000 5000000")
#   KEL_MEM_LONG    sizes of the one-line inputs           (default "100M 1G")
#   KEL_MEM_BUILD   build directory                        (default build-bench)
#   KEL_MEM_JOBS    parallel build jobs                    (default 3)
#   KEL_MEM_METER   time or rusage                         (default time when there is one)
# Peak memory is the maximum resident set size that /usr/bin/time reports;
# without it, the same figure from getrusage, through bench/kelmem_rusage.cpp.
# This is a measurement: it prints a table and asserts nothing.
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-/tmp/kelmem}
build=${KEL_MEM_BUILD:-$root/build-bench}
sizes=${KEL_MEM_SIZES:-"10M 100M 1G"}
token_counts=${KEL_MEM_TOKENS:-"100000 1000000 5000000"}
long_sizes=${KEL_MEM_LONG:-"100M 1G"}
jobs=${KEL_MEM_JOBS:-3}
meter=${KEL_MEM_METER:-}
if [ -z "$meter" ]; then
    if [ -x /usr/bin/time ]; then meter=time; else meter=rusage; fi
fi

progress() { echo "memory.sh: $*" >&2; }

progress "building $build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKEL_BENCH=ON >/dev/null
cmake --build "$build" -j "$jobs" --target verticalise kelparse kelfind kelchain kelsift build_matrix \
    bench_kelmem_gen bench_kelmem_rusage >/dev/null
bin=$build/bin
gen=$build/bench/bench_kelmem_gen
rusage=$build/bench/bench_kelmem_rusage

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
    status=0
    if [ "$meter" = time ]; then
        (cd "$run" && /usr/bin/time -f '%M %e' -o "$report" "$@" >"$run/.stdout" 2>"$run/.stderr") || status=$?
    else
        (cd "$run" && "$rusage" "$report" "$@" >"$run/.stdout" 2>"$run/.stderr") || status=$?
    fi
    # GNU time puts a line on a failed command before its own.
    read -r peak_kb seconds < <(tail -n 1 "$report")
}

mb() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }
bytes_of() { stat -c %s "$1"; }

rows=()
# row PROGRAM INPUT_LABEL INPUT_FILE OUTPUT_FILE [NOTE]: one line of the table.
row() {
    local out_mb="-" note=${5:-}
    [ -f "$4" ] && out_mb=$(mb "$(bytes_of "$4")")
    [ "$status" -eq 0 ] || note="FAILED (exit $status): $(cat "$run/.stdout" "$run/.stderr" | head -c 200 | tr '\n' ' ')"
    rows+=("$(printf '%-12s %-15s %10s %11s %10s %8s  %s' "$1" "$2" "$(mb "$(bytes_of "$3")")" "$out_mb" \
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

for size in $long_sizes; do
    progress "raw text of one markup span of $size"
    "$gen" markup "$run/markup.txt" "$size"
    measure "$bin/verticalise" markup.txt vertical.txt
    row verticalise "markup $size" "$run/markup.txt" "$run/vertical.txt"
    rm -f "$run/markup.txt" "$run/vertical.txt"

    progress "token file with one comment line of $size"
    "$gen" comment "$run/comment.txt" "$size"
    measure "$bin/kelparse" comment.txt parsed.txt parameters.txt
    row kelparse "comment $size" "$run/comment.txt" "$run/parsed.txt"
    rm -f "$run/parsed.txt"
    measure "$bin/kelfind" comment.txt found.txt lexicon.lex NULL defaultset.txt
    row kelfind "comment $size" "$run/comment.txt" "$run/found.txt"
    rm -f "$run/found.txt"
    measure "$bin/kelchain" comment.txt decided.txt matrix.bin
    row kelchain "comment $size" "$run/comment.txt" "$run/decided.txt"
    rm -f "$run/decided.txt"
    measure "$bin/kelsift" comment.txt sifted.txt rules.txt 2 W
    row kelsift "comment $size" "$run/comment.txt" "$run/sifted.txt"
    rm -f "$run/comment.txt" "$run/sifted.txt"
done

echo "peak memory measured with: $meter"
printf '%-12s %-15s %10s %11s %10s %8s  %s\n' program input "input MB" "output MB" "peak MB" seconds note
printf '%s\n' "${rows[@]}"
