#!/usr/bin/env bash
# compare.sh: every program of this tree against a reference build, on the
# generated corpus of bench/corpus.sh: output files, standard output, standard
# error and exit status must be byte-identical (cmp).
#
#   bench/compare.sh [--plain] [REF] [WORK_DIR]
#
# REF is a directory of built programs (such as /path/build/bin) or a git
# revision (default main), which is exported with git archive into
# WORK_DIR/ref-src and built there (Release). This tree is built Release into
# build-bench/. WORK_DIR defaults to /tmp/kelcompare. The corpus, with its
# lexicon, affixlist and matrix made by the reference's programs, goes into
# WORK_DIR/corpus; the reference also makes the token files that the later
# stages read (verticalised, parsed and sifted text), so that every stage of
# both builds reads the same input. --plain leaves out the word forms and tags
# longer than a token holds (to compare with a build that treats them
# differently).
#
# Each case runs in its own directory, once per build (WORK_DIR/ref/CASE and
# WORK_DIR/new/CASE), with bin/ linked to that build's programs so that the
# command lines are the same; then the exit status, standard output, standard
# error and every file left in the directory are compared. One line per
# comparison, a summary line; exit status 1 on any difference.
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
plain=
if [ "${1:-}" = --plain ]; then
    plain=plain
    shift
fi
ref=${1:-main}
work=${2:-/tmp/kelcompare}
jobs=${KEL_COMPARE_JOBS:-3}
programs="verticalise kelsplit kelparse kelfind kelsift kelchain kelchaindump build_matrix kelpipe kelvocab"
progress() { echo "compare.sh: $*" >&2; }

# build SOURCE_DIR BUILD_DIR: a Release build of the programs.
build() {
    cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release >/dev/null
    # shellcheck disable=SC2086
    cmake --build "$2" -j "$jobs" --target $programs >/dev/null
}

mkdir -p "$work"
work=$(cd "$work" && pwd)
if [ -d "$ref" ]; then
    ref_bin=$(cd "$ref" && pwd)
else
    progress "building $ref into $work/ref-src"
    rm -rf "$work/ref-src"
    mkdir -p "$work/ref-src"
    git -C "$root" archive "$ref" | tar -x -C "$work/ref-src"
    build "$work/ref-src" "$work/ref-src/build"
    ref_bin=$work/ref-src/build/bin
fi
progress "building this tree into $root/build-bench"
cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release >/dev/null
# shellcheck disable=SC2086
cmake --build "$root/build-bench" -j "$jobs" --target $programs >/dev/null
new_bin=$root/build-bench/bin
for prog in $programs; do
    for b in "$ref_bin" "$new_bin"; do
        [ -x "$b/$prog" ] || { echo "compare.sh: $b/$prog is missing" >&2; exit 2; }
    done
done

c=$work/corpus
progress "generating the corpus into $c"
"$root/bench/corpus.sh" "$ref_bin" "$c" $plain
# The inputs of the later stages, made once by the reference.
(cd "$c" && "$ref_bin/verticalise" raw.txt vertical.txt >/dev/null &&
    "$ref_bin/kelparse" vertical.txt parsed.txt parameters.txt >/dev/null &&
    "$ref_bin/kelsift" parsed.txt sifted.txt rules.txt 1 W >/dev/null)
# Resources that name a missing file, and listfiles with odd lines.
sed 's/lexicon2\.lex/missing.lex/' <(iconv -f UTF-16LE -t UTF-8 "$c/parameters.txt") |
    iconv -f UTF-8 -t UTF-16LE >"$c/parameters_missing.txt"
printf '%s\n' "$c/odd.tok" "$c/train01.tok" "$c/missing.tok" "" "$c/nomark.txt" "$c/odd_untagged.tok" >"$c/odd.list"
printf '%s\n' small.txt nomark.txt missing.txt "" spans.txt odd.tok >"$c/pipe.list"
# kelpipe skips the lines that begin with "/": its files are named through the
# link corpus/ of the case's directory; its inputs are copied there, since it
# writes each result next to its input.
for stage_two in kelparse kelfind; do
    if [ $stage_two = kelparse ]; then analyse="corpus/parameters.txt"; else
        analyse="corpus/lexicon1.lex corpus/lexicon2.lex corpus/defaultset.txt"; fi
    printf '%s\n' "/ kelpipe over the generated corpus" "tokenise: bin/kelsplit" \
        "corpus/tokenrules.txt corpus/exceptions.lex" "analyse: bin/$stage_two" "$analyse" \
        "disambiguate: bin/kelsift" "corpus/rules.txt 2 R" "decide: bin/kelchain" "corpus/matrix.bin" \
        "output:  NULL" "NULL" >"$c/instantiation_$stage_two.txt"
done

# The cases: NAME|STANDARD INPUT|COMMAND (a shell command run in the case's
# directory; $c is the corpus).
cases=(
    "verticalise|| bin/verticalise $c/raw.txt out.txt"
    "verticalise_code|| bin/verticalise $c/small.txt out.txt K9z"
    "verticalise_nomark|| bin/verticalise $c/nomark.txt out.txt"
    "verticalise_odd|| bin/verticalise $c/odd.tok out.txt"
    "verticalise_spans|| bin/verticalise $c/spans.txt out.txt"
    "verticalise_missing|| bin/verticalise $c/missing.txt out.txt"
    "verticalise_usage|| bin/verticalise $c/raw.txt"
    "kelsplit|| bin/kelsplit $c/raw.txt out.txt $c/tokenrules.txt $c/exceptions.lex"
    "kelsplit_code|| bin/kelsplit $c/small.txt out.txt $c/tokenrules.txt $c/exceptions.lex abc"
    "kelsplit_nomark|| bin/kelsplit $c/nomark.txt out.txt $c/tokenrules.txt $c/exceptions.lex"
    "kelsplit_odd|| bin/kelsplit $c/odd.tok out.txt $c/tokenrules.txt $c/exceptions.lex"
    "kelsplit_spans|| bin/kelsplit $c/spans.txt out.txt $c/tokenrules.txt $c/exceptions.lex"
    "kelsplit_exceptions_nomark|| bin/kelsplit $c/small.txt out.txt $c/tokenrules.txt $c/nomark.txt"
    "kelsplit_rules_nomark|| bin/kelsplit $c/small.txt out.txt $c/nomark.txt $c/exceptions.lex"
    "kelsplit_missing_input|| bin/kelsplit $c/missing.txt out.txt $c/tokenrules.txt $c/exceptions.lex"
    "kelsplit_missing_rules|| bin/kelsplit $c/small.txt out.txt $c/missing.txt $c/exceptions.lex"
    "kelsplit_missing_exceptions|| bin/kelsplit $c/small.txt out.txt $c/tokenrules.txt $c/missing.lex"
    "kelsplit_overwrite_no|n| echo old >out.txt && bin/kelsplit $c/small.txt out.txt $c/tokenrules.txt $c/exceptions.lex"
    "kelsplit_overwrite_yes|y| echo old >out.txt && bin/kelsplit $c/small.txt out.txt $c/tokenrules.txt $c/exceptions.lex"
    "kelsplit_usage|| bin/kelsplit $c/small.txt out.txt $c/tokenrules.txt"
    "kelparse|| bin/kelparse $c/vertical.txt out.txt $c/parameters.txt"
    "kelparse_odd|| bin/kelparse $c/odd_untagged.tok out.txt $c/parameters.txt"
    "kelparse_tagged|| bin/kelparse $c/odd.tok out.txt $c/parameters.txt"
    "kelparse_nomark|| bin/kelparse $c/nomark.txt out.txt $c/parameters.txt"
    "kelparse_missing_input|| bin/kelparse $c/missing.txt out.txt $c/parameters.txt"
    "kelparse_missing_parameters|| bin/kelparse $c/vertical.txt out.txt $c/missing.txt"
    "kelparse_missing_lexicon|| bin/kelparse $c/odd_untagged.tok out.txt $c/parameters_missing.txt"
    "kelfind|| bin/kelfind $c/vertical.txt out.txt $c/lexicon1.lex $c/lexicon2.lex $c/defaultset.txt"
    "kelfind_odd|| bin/kelfind $c/odd_untagged.tok out.txt $c/lexicon1.lex NULL $c/defaultset.txt"
    "kelfind_tagged|| bin/kelfind $c/odd.tok out.txt $c/lexicon2.lex $c/lexicon1.lex $c/defaultset.txt"
    "kelfind_nomark|| bin/kelfind $c/nomark.txt out.txt $c/lexicon1.lex NULL $c/defaultset.txt"
    "kelfind_missing_input|| bin/kelfind $c/missing.txt out.txt $c/lexicon1.lex NULL $c/defaultset.txt"
    "kelfind_missing_lexicon|| bin/kelfind $c/odd_untagged.tok out.txt $c/missing.lex NULL $c/defaultset.txt"
    "kelsift_W1|| bin/kelsift $c/parsed.txt out.txt $c/rules.txt 1 W"
    "kelsift_R1|| bin/kelsift $c/parsed.txt out.txt $c/rules.txt 1 R"
    "kelsift_W2|| bin/kelsift $c/parsed.txt out.txt $c/rules.txt 2 w"
    "kelsift_odd_R3|| bin/kelsift $c/odd.tok out.txt $c/rules.txt 3 R"
    "kelsift_odd_W2|| bin/kelsift $c/odd.tok out.txt $c/rules.txt 2 W"
    "kelsift_untagged|| bin/kelsift $c/odd_untagged.tok out.txt $c/rules.txt 1 W"
    "kelsift_nomark|| bin/kelsift $c/nomark.txt out.txt $c/rules.txt 1 W"
    "kelsift_missing_input|| bin/kelsift $c/missing.txt out.txt $c/rules.txt 1 W"
    "kelsift_missing_rules|| bin/kelsift $c/parsed.txt out.txt $c/missing.txt 1 W"
    "kelsift_bad_mode|| bin/kelsift $c/odd.tok out.txt $c/rules.txt 1 Q"
    "kelchain|| bin/kelchain $c/sifted.txt out.txt $c/matrix.bin"
    "kelchain_parsed|| bin/kelchain $c/parsed.txt out.txt $c/matrix.bin"
    "kelchain_odd|| bin/kelchain $c/odd.tok out.txt $c/matrix.bin"
    "kelchain_nomark|| bin/kelchain $c/nomark.txt out.txt $c/matrix.bin"
    "kelchain_missing_input|| bin/kelchain $c/missing.txt out.txt $c/matrix.bin"
    "kelchain_missing_matrix|| bin/kelchain $c/sifted.txt out.txt $c/missing.bin"
    "kelchaindump|| bin/kelchaindump $c/matrix.bin out.txt"
    "kelchaindump_missing|| bin/kelchaindump $c/missing.bin out.txt"
    "build_matrix|| bin/build_matrix $c/train.list out.bin"
    "build_matrix_odd|| bin/build_matrix $c/odd.list out.bin"
    "build_matrix_missing|| bin/build_matrix $c/missing.list out.bin"
    "kelvocab_L|l$c/train.list\n0\nnout.lex\ny| bin/kelvocab"
    "kelvocab_L_progress|l$c/train.list\n2\nyout.lex\nn| bin/kelvocab"
    "kelvocab_L_odd|l$c/odd.list\n0\nnout.lex\nyx| bin/kelvocab"
    "kelvocab_F|f$c/train.list\n5\n3\nnout.lex\nyx| bin/kelvocab"
    "kelvocab_F_odd|f$c/odd.list\n0\n2\nyout.lex\ny| bin/kelvocab"
    "kelvocab_D|d$c/train01.tok\n0\nnout.lex\nyx| bin/kelvocab"
    "kelvocab_D_odd|d$c/odd.tok\n1\nnout.lex\nyx| bin/kelvocab"
    "kelvocab_M|m$c/lexicon1.lex\n$c/lexicon2.lex\nout.lex\nx| bin/kelvocab"
    "kelvocab_SRT|s$c/lexicon1.lex\nbyform.lex\nyr$c/lexicon2.lex\nreversed.lex\nnt$c/affixlist.lex\nbytag.lex\nyx| bin/kelvocab"
    "kelvocab_B|bblank.lex\n500\nx| bin/kelvocab"
    "kelvocab_missing|l$c/missing.list\n0\nnd$c/missing.tok\n0\nns$c/missing.lex\nx| bin/kelvocab"
    "kelpipe|| cp $c/small.txt . && bin/kelpipe $c/instantiation_kelparse.txt small.txt"
    "kelpipe_list|| cp $c/small.txt $c/nomark.txt $c/spans.txt $c/odd.tok . && bin/kelpipe $c/instantiation_kelfind.txt $c/pipe.list L"
    "kelpipe_missing|| bin/kelpipe $c/missing.txt $c/small.txt"
)

# run_cases BIN SIDE: every case with the programs of BIN, under $work/SIDE.
run_cases() {
    local bin=$1 side=$work/$2 entry name input cmd
    rm -rf "$side"
    for entry in "${cases[@]}"; do
        name=${entry%%|*}
        input=${entry#*|}
        cmd=${input#*|}
        input=${input%%|*}
        mkdir -p "$side/$name"
        ln -s "$bin" "$side/$name/bin"
        ln -s "$c" "$side/$name/corpus"
        local status=0
        (cd "$side/$name" && printf "$input" | sh -c "$cmd" >../"$name".stdout 2>../"$name".stderr) || status=$?
        echo "$status" >"$side/$name.status"
    done
}

# Temporary files have a unique ending after their fixed stem (STEM.XXXXXX):
# the ending is taken off every name left behind and out of the console texts,
# so that two runs compare, and so does a build that used the bare stems.
temp_stems='____tagfile_restore_001-temp\.txt|____retokenise_intermed\.txt|__tempfilelist_kpe\.txt|____kelvocab____temp_file_list_00001\.txt'
unmask_temporaries() {
    local side=$1 f
    for f in "$side"/*.stdout "$side"/*.stderr; do
        sed -E -i "s/($temp_stems)\.[A-Za-z0-9]{6}/\1/g" "$f"
    done
    find "$side" -type f | grep -E "/($temp_stems)\.[A-Za-z0-9]{6}\$" | while read -r f; do
        mv "$f" "${f%.*}"
    done || true
}

progress "running ${#cases[@]} cases with $ref_bin and $new_bin"
run_cases "$ref_bin" ref &
ref_job=$!
run_cases "$new_bin" new
wait "$ref_job"
unmask_temporaries "$work/ref"
unmask_temporaries "$work/new"

compared=0
differ=0
# same WHAT FILE_A FILE_B: one comparison line.
same() {
    compared=$((compared + 1))
    if cmp -s "$2" "$3"; then
        echo "same    $1"
    else
        differ=$((differ + 1))
        echo "DIFFER  $1"
    fi
}
for entry in "${cases[@]}"; do
    name=${entry%%|*}
    for part in status stdout stderr; do
        same "$name: $part" "$work/ref/$name.$part" "$work/new/$name.$part"
    done
    # Every file either side left in the case's directory.
    files=$( (cd "$work/ref/$name" && find . -type f; cd "$work/new/$name" && find . -type f) | sort -u)
    for f in $files; do
        if [ -f "$work/ref/$name/$f" ] && [ -f "$work/new/$name/$f" ]; then
            same "$name: ${f#./} ($(stat -c %s "$work/ref/$name/$f") bytes)" "$work/ref/$name/$f" "$work/new/$name/$f"
        else
            compared=$((compared + 1))
            differ=$((differ + 1))
            echo "DIFFER  $name: ${f#./} exists on one side only"
        fi
    done
done
echo "compare.sh: $compared comparisons, $differ differ (reference $ref_bin, this tree $new_bin${plain:+, plain corpus})"
[ "$differ" -eq 0 ]
