#!/usr/bin/env bash
# readable.sh: a Unicode file of the suite (UTF-16LE with its mark, CR LF) on
# standard input to UTF-8 text with LF line ends on standard output.
#
#   examples/tools/readable.sh < english.txt_kpe.txt
set -euo pipefail
# Bytes, not characters: the same results under every locale.
export LC_ALL=C
iconv -f UTF-16LE -t UTF-8 | sed -e '1s/^\xEF\xBB\xBF//' -e 's/\r$//'
