#!/usr/bin/env bash
# unicode.sh: UTF-8 text on standard input to a Unicode file of the suite on
# standard output: the byte-order mark FF FE, UTF-16LE units, CR LF line ends.
# A last line without a line end gets one.
#
#   examples/tools/unicode.sh < rules-utf8.txt > rules.txt
set -euo pipefail
# Bytes, not characters: the same results under every locale.
export LC_ALL=C
printf '\377\376'
sed -e 's/\r$//' -e 's/$/\r/' | iconv -f UTF-8 -t UTF-16LE
