#!/usr/bin/env bash
# demo.sh: tags the bundled English and Hindi texts from end to end and shows
# the result. `make demo` builds the programs and then runs
#
#   examples/demo.sh BUILD_DIR [SCRATCH_DIR]
#
# For each language it copies examples/LANG/ into SCRATCH_DIR/LANG (default
# BUILD_DIR/demo/LANG), links bin/ there to BUILD_DIR/bin, builds the
# transition matrix from the hand-tagged corpus with build_matrix, runs kelpipe
# over the raw text and prints the tagged text in UTF-8: each token as
# word/TAG, a line break after each sentence end, then how many tokens each
# stage decided (by their user codes). The source tree is not written to.
set -euo pipefail
# Bytes, not characters: the same results under every locale.
export LC_ALL=C
[ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: $0 BUILD_DIR [SCRATCH_DIR]" >&2; exit 2; }
examples=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
scratch=${2:-$build/demo}
tools=$examples/tools

for prog in kelsplit kelparse kelsift kelchain kelpipe build_matrix; do
    [ -x "$build/bin/$prog" ] || { echo "demo: $build/bin/$prog is missing; run make first" >&2; exit 1; }
done

# The tagged text: word/TAG items, a line break after each sentence end and
# around markup; then the count of tokens by the user code they ended with.
show() {
    "$tools/readable.sh" < "$1" | awk -F '\t' '
        function flush() { if (line != "") print line; line = "" }
        /^s/ {
            word = $1
            sub(/^s[^ ]* w[^ ]* /, "", word)
            code = substr($2, 1, 3)
            tag = substr($2, 5)
            sub(/\/[0-9]+$/, "", tag)
            codes[code]++
            if (tag == "NULL") {
                if (word ~ /^<\//) { line = line " " word; flush() } else { flush(); line = word }
                next
            }
            line = line (line == "" ? "" : " ") word "/" tag
            if (tag == "PUNC" && (word == "." || word == "।" || word == "?" || word == "!")) flush()
        }
        END {
            flush()
            print ""
            print "Tokens by the user code they ended with:"
            for (c in codes) printf "  %s %d\n", c, codes[c] | "sort"
            close("sort")
        }'
}

mkdir -p "$scratch"
for lang in english hindi; do
    dir=$scratch/$lang
    rm -rf "${dir:?}"
    mkdir -p "$dir"
    cp "$examples/$lang"/* "$dir/"
    ln -s "$build/bin" "$dir/bin"
    echo "== $lang: building the transition matrix from the hand-tagged corpus"
    (cd "$dir" && bin/build_matrix corpus.list matrix.bin)
    echo "== $lang: kelpipe instantiation.txt $lang.txt"
    (cd "$dir" && bin/kelpipe instantiation.txt "$lang.txt")
    [ -f "$dir/$lang.txt_kpe.txt" ] || { echo "demo: kelpipe wrote no $lang.txt_kpe.txt" >&2; exit 1; }
    echo
    echo "== $lang: the tagged text ($dir/$lang.txt_kpe.txt)"
    show "$dir/$lang.txt_kpe.txt"
    echo
done
