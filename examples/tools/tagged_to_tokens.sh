#!/usr/bin/env bash
# tagged_to_tokens.sh: a hand-tagged corpus in UTF-8, one sentence a line of
# blank-separated word/TAG items, to a token file of the suite on standard
# output. Each line is one sentence (s00001, s00002, ...), each item one word
# (w001, w002, ...), user code HND. The tag is what follows the last "/" of
# an item, so a word may hold "/" itself; "_" in a word stays as it is (a
# token that kelsplit's mergescore rules make).
#
#   examples/tools/tagged_to_tokens.sh < english_tagged.txt > corpus.tok
set -euo pipefail
# Bytes, not characters: the same results under every locale.
export LC_ALL=C
here=$(dirname "$0")
awk '
{
    sub(/\r$/, "")
    if (NF == 0) next
    s++
    for (i = 1; i <= NF; i++) {
        item = $i
        cut = 0
        for (k = length(item); k > 0; k--) if (substr(item, k, 1) == "/") { cut = k; break }
        if (cut <= 1 || cut == length(item)) {
            printf "line %d: \"%s\" is not word/TAG\n", NR, item > "/dev/stderr"
            bad = 1
            exit 1
        }
        printf "s%05d w%03d %s\tHND %s\n", s, i, substr(item, 1, cut - 1), substr(item, cut + 1)
    }
}
END { if (bad) exit 1 }
' | "$here/unicode.sh"
