#!/usr/bin/env bash
# regenerate.sh: rebuilds every generated file of the example from the UTF-8
# sources in examples/source, with the suite's own kelvocab for the lexicons.
#
#   examples/tools/regenerate.sh BIN_DIR [OUT_DIR]
#
# BIN_DIR holds the built programs (build/bin); OUT_DIR (examples/ when left
# out) receives english/ and hindi/ with:
#   LANG.txt           the raw text, a Unicode file
#   corpus.tok         the hand-tagged corpus as a token file
#   tokenrules.txt     kelsplit's token rules
#   exceptions.lex     kelsplit's exceptions file
#   rules.txt          kelsift's rule list
#   parameters.txt     kelparse's parameters file
#   lexicon.lex        derived by kelvocab from corpus.tok
#   patterns.lex       hand-written word-ending patterns
#   suffixlist.lex     3-unit endings derived by kelvocab from corpus.tok
#   affixlist.lex      suffixlist.lex with the lines of patterns.lex appended
# kelvocab runs in a scratch directory, driven by source/kelvocab.keys. The
# affixlist is put together as text, not merged by kelvocab: a merge is saved
# without probabilities, and kelchain would then weigh every affix tag alike.
set -euo pipefail
# Bytes, not characters: the same results under every locale.
export LC_ALL=C
[ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: $0 BIN_DIR [OUT_DIR]" >&2; exit 2; }
examples=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "$1" && pwd)
out=${2:-$examples}
mkdir -p "$out"
out=$(cd "$out" && pwd)
tools=$examples/tools
src=$examples/source
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for lang in english hindi; do
    dir=$out/$lang
    mkdir -p "$dir"
    "$tools/unicode.sh" < "$src/$lang.txt" > "$dir/$lang.txt"
    "$tools/tagged_to_tokens.sh" < "$src/${lang}_tagged.txt" > "$dir/corpus.tok"
    for f in tokenrules rules parameters; do
        "$tools/unicode.sh" < "$src/$lang/$f.txt" > "$dir/$f.txt"
    done
    for f in exceptions patterns; do
        "$tools/unicode.sh" < "$src/$lang/$f.txt" > "$dir/$f.lex"
    done

    # kelvocab reads corpus.tok (and corpus.list, which names it) in its
    # current directory and saves what it makes there.
    rm -rf "${work:?}/$lang"
    mkdir "$work/$lang"
    cp "$dir/corpus.tok" "$examples/$lang/corpus.list" "$work/$lang/"
    if ! (cd "$work/$lang" && "$bin/kelvocab" < "$src/kelvocab.keys" > kelvocab.log 2>&1); then
        echo "kelvocab failed for $lang; its console:" >&2
        cat "$work/$lang/kelvocab.log" >&2
        exit 1
    fi
    for f in lexicon suffixlist; do
        if [ ! -f "$work/$lang/$f.lex" ]; then
            echo "kelvocab did not write $f.lex for $lang; its console:" >&2
            cat "$work/$lang/kelvocab.log" >&2
            exit 1
        fi
        cp "$work/$lang/$f.lex" "$dir/"
    done
    # The suffixlist with its percentages, then the hand-written patterns
    # without their byte-order mark (2 bytes).
    { cat "$dir/suffixlist.lex"; tail -c +3 "$dir/patterns.lex"; } > "$dir/affixlist.lex"
done
