#!/usr/bin/env bash
# corpus.sh: the generated English-like corpus and the resources of every
# program, for bench/stages.sh and bench/compare.sh.
#
#   bench/corpus.sh BIN_DIR DIR [plain]
#
# Writes into DIR (made if missing; its old contents are replaced), from
# bench/kelmem_gen.cpp with a fixed seed, so two runs give the same bytes:
#   raw.txt            running text of 1,000,000 tokens: markup, long markup spans,
#                      punctuation, numbers, formulas, other scripts, contractions
#   small.txt          the same kind of text, 20,000 tokens (kelpipe)
#   nomark.txt         a short raw text without byte-order mark
#   spans.txt          a short raw text with markup spans holding line ends
#   train01-12.tok     twelve hand-tagged token files of 100,000 tokens, listed in
#                      train.list, with markup tokens and comment lines
#   odd.tok            tagged tokens with odd fields: 25 tags, wildcard tags, no
#                      tags, empty forms, surrogates, comment lines, other codes
#   odd_untagged.tok   the same without tags
#   lexicon2.lex, exceptions.lex, parameters.txt, defaultset.txt,
#   tokenrules.txt (34 token rules), rules.txt (30 rules for kelsift)
# and, with the programs of BIN_DIR:
#   lexicon1.lex       kelvocab L over train.list, threshold 0, with probabilities
#   affixlist.lex      kelvocab F over train.list, threshold 5, 3-unit suffixes
#   matrix.bin         build_matrix over train.list
# With "plain" the word forms of more than 99 units and the tags of more than 9
# units (and the token with more than 25 tags) are left out, so that a build
# whose handling of those fields differs can still be compared on the rest.
set -euo pipefail
export LC_ALL=C
[ $# -ge 2 ] && [ $# -le 3 ] || { echo "usage: $0 BIN_DIR DIR [plain]" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "$1" && pwd)
mkdir -p "$2"
dir=$(cd "$2" && pwd)
plain=${3:-}
[ -z "$plain" ] || [ "$plain" = plain ] || { echo "usage: $0 BIN_DIR DIR [plain]" >&2; exit 2; }
for prog in kelvocab build_matrix; do
    [ -x "$bin/$prog" ] || { echo "corpus.sh: $bin/$prog is missing" >&2; exit 1; }
done

find "$dir" -mindepth 1 -delete
# The generator is one self-contained file: compiled here, no bench build needed.
"${CXX:-c++}" -std=c++20 -O2 -o "$dir/.gen" "$root/bench/kelmem_gen.cpp"
"$dir/.gen" suite "$dir" $plain 2>/dev/null
rm -f "$dir/.gen"

# kelvocab reads its keystrokes from standard input: a menu key is one byte,
# a typed line ends with LF. L: listfile, threshold, no progress, file name,
# with probabilities; F: listfile, threshold, suffix length, no progress,
# file name, with probabilities; X leaves.
printf 'l%s\n0\nnlexicon1.lex\nyf%s\n5\n3\nnaffixlist.lex\nyx' "$dir/train.list" "$dir/train.list" |
    (cd "$dir" && "$bin/kelvocab" >/dev/null)
(cd "$dir" && "$bin/build_matrix" train.list matrix.bin >/dev/null)
for f in lexicon1.lex affixlist.lex matrix.bin; do
    [ -s "$dir/$f" ] || { echo "corpus.sh: $dir/$f was not made" >&2; exit 1; }
done
echo "corpus.sh: corpus and resources in $dir" >&2
