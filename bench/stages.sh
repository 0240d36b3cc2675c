#!/usr/bin/env bash
# stages.sh: each program's time against a copy of its own input, and its
# peak memory, on the generated 1,000,000-token corpus of bench/corpus.sh.
#
#   bench/stages.sh [BIN_DIR] [WORK_DIR]     (defaults: build-bench/bin, built
#                                             here as Release; /tmp/kelstages)
#
# The stages run as the pipeline runs them, each on the output of the one
# before: verticalise on the raw text; kelparse and kelfind on the token file
# that verticalise wrote; kelsift (1 pass, mode W and mode R, 30 rules) on
# kelparse's output; kelchain on kelsift's output. Then kelsplit (34 token
# rules) on the raw text, build_matrix over the listfile of twelve
# 100,000-token files, and kelvocab's derivations L and F over the same twelve
# files. For each row, hyperfine times the stage and `cp` of the stage's input
# to an output file in one run (KEL_STAGES_RUNS runs each, default 5); the
# table gives the median of the stage divided by the median of the copy. The
# rows over the twelve files divide by a copy of all twelve files into a
# directory. Peak memory is the maximum resident set size from /usr/bin/time
# over one more run; a stage that ends with a status other than 0 there is
# marked in the table. Without hyperfine (Debian: apt-get install hyperfine)
# the script times the runs itself with date +%s%N and takes the median. The
# corpus is the plain one (no field longer than a token holds), so that every
# stage reads its whole input. Settings from the environment: KEL_STAGES_RUNS
# (runs per command, default 5), KEL_STAGES_JOBS (build jobs, default 3). This
# is a measurement: it prints a table and asserts nothing.
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
runs=${KEL_STAGES_RUNS:-5}
if [ $# -ge 1 ] && [ -n "$1" ]; then
    bin=$(cd "$1" && pwd)
else
    cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DKEL_BENCH=ON >/dev/null
    cmake --build "$root/build-bench" -j "${KEL_STAGES_JOBS:-3}" --target verticalise kelsplit kelparse kelfind \
        kelsift kelchain build_matrix kelvocab >/dev/null
    bin=$root/build-bench/bin
fi
work=${2:-/tmp/kelstages}
progress() { echo "stages.sh: $*" >&2; }

mkdir -p "$work"
work=$(cd "$work" && pwd)
corpus=$work/corpus
run=$work/run
rm -rf "$run"
mkdir -p "$run"
progress "generating the corpus into $corpus"
"$root/bench/corpus.sh" "$bin" "$corpus" plain

have_hyperfine=0
command -v hyperfine >/dev/null && have_hyperfine=1
[ "$have_hyperfine" = 1 ] || progress "hyperfine not found (Debian: apt-get install hyperfine); timing with date +%s%N"

# median_seconds PREPARE COMMAND: the median of $runs timed runs of COMMAND
# (a shell command run in $run), PREPARE run before each.
median_seconds() {
    local prepare=$1 cmd=$2 i start end
    local -a times=()
    for ((i = 0; i < runs; i++)); do
        (cd "$run" && eval "$prepare")
        start=$(date +%s%N)
        (cd "$run" && eval "$cmd") >/dev/null 2>&1 || true
        end=$(date +%s%N)
        times+=("$((end - start))")
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END {
        m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2; printf "%.6f\n", m / 1e9 }'
}

# time_pair PREPARE COPY STAGE: sets copy_s and stage_s, the medians of the
# copy and of the stage, measured in one hyperfine run.
time_pair() {
    local prepare=$1 copy=$2 stage=$3
    if [ "$have_hyperfine" = 1 ]; then
        local csv=$run/.times.csv
        (cd "$run" && hyperfine --style none --runs "$runs" --warmup 1 --ignore-failure \
            --prepare "$prepare" --export-csv "$csv" "$copy" "$stage" >/dev/null 2>&1)
        copy_s=$(awk -F, 'NR == 2 { print $4 }' "$csv")
        stage_s=$(awk -F, 'NR == 3 { print $4 }' "$csv")
    else
        copy_s=$(median_seconds "$prepare" "$copy")
        stage_s=$(median_seconds "$prepare" "$stage")
    fi
}

# peak_mb PREPARE STAGE: the maximum resident set of one run, in MB, and the
# stage's exit status when it is not 0.
peak_mb() {
    local status=0
    (cd "$run" && eval "$1")
    (cd "$run" && /usr/bin/time -f '%M' -o "$run/.peak" sh -c "$2" >/dev/null 2>&1) || status=$?
    # GNU time puts a line on a failed command before its own.
    tail -n 1 "$run/.peak" | awk -v s="$status" '{ printf "%.1f MB%s", $1 / 1024, s ? " (FAILED, exit " s ")" : "" }'
}

rows=()
# row NAME PREPARE COPY STAGE: one line of the table.
row() {
    progress "$1"
    time_pair "$2" "$3" "$4"
    local peak
    peak=$(peak_mb "$2" "$4")
    rows+=("$(awk -v n="$1" -v s="$stage_s" -v c="$copy_s" -v p="$peak" \
        'BEGIN { printf "| %s | %.1f× | %s | %.3f s | %.3f s |", n, s / c, p, s, c }')")
}

# The pipeline's own files, made once by each stage before it is timed.
c=$corpus
(cd "$run" && "$bin/verticalise" "$c/raw.txt" vertical.txt >/dev/null 2>&1)
(cd "$run" && "$bin/kelparse" vertical.txt parsed.txt "$c/parameters.txt" >/dev/null 2>&1)
(cd "$run" && "$bin/kelsift" parsed.txt sifted.txt "$c/rules.txt" 1 W >/dev/null 2>&1)
clean='rm -rf out out.copy copies'
mk_copies='rm -rf out out.copy copies && mkdir copies'
copy_twelve="cp $(sed 's/$/ /' "$c/train.list" | tr -d '\n')copies/"

row verticalise "$clean" "cp $c/raw.txt out.copy" "$bin/verticalise $c/raw.txt out"
row kelparse "$clean" "cp vertical.txt out.copy" "$bin/kelparse vertical.txt out $c/parameters.txt"
row kelfind "$clean" "cp vertical.txt out.copy" "$bin/kelfind vertical.txt out $c/lexicon1.lex $c/lexicon2.lex $c/defaultset.txt"
row "kelsift, 1 pass, mode W" "$clean" "cp parsed.txt out.copy" "$bin/kelsift parsed.txt out $c/rules.txt 1 W"
row "kelsift, 1 pass, mode R" "$clean" "cp parsed.txt out.copy" "$bin/kelsift parsed.txt out $c/rules.txt 1 R"
row kelchain "$clean" "cp sifted.txt out.copy" "$bin/kelchain sifted.txt out $c/matrix.bin"
row "kelsplit, 34 token rules" "$clean" "cp $c/raw.txt out.copy" \
    "$bin/kelsplit $c/raw.txt out $c/tokenrules.txt $c/exceptions.lex"
row "build_matrix, 12 files" "$mk_copies" "$copy_twelve" "$bin/build_matrix $c/train.list out"
row "kelvocab L, 12 files" "$mk_copies" "$copy_twelve" \
    "printf 'l%s\\n0\\nnout\\nyx' $c/train.list | $bin/kelvocab"
row "kelvocab F, 12 files" "$mk_copies" "$copy_twelve" \
    "printf 'f%s\\n5\\n3\\nnout\\nyx' $c/train.list | $bin/kelvocab"

# Token lines of the verticalised text: in UTF-16LE each begins with "s" and a
# zero byte right after the LF's own zero byte (the first one after the mark).
tokens=$(($(LC_ALL=C grep -a -c -P '^\x00s\x00' "$run/vertical.txt") + 1))
echo "programs: $bin"
echo "input: $(stat -c %s "$c/raw.txt") bytes of raw text, $tokens tokens ($(($(stat -c %s "$run/vertical.txt") / 1048576)) MB as a token file); medians of $runs runs$([ "$have_hyperfine" = 1 ] && echo ", hyperfine")"
echo
echo "| stage | stage ÷ copy | peak memory | stage | copy |"
echo "|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
rm -rf "$run"
