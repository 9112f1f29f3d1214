#!/usr/bin/env bash
# The options as --help lists them, as quillon(1) lists them under OPTIONS and as the
# README's "Running it" shows them: the same three lists.
#     tests/options_docs_test.sh SOURCE_DIR QUILLON
set -euo pipefail
src=$1 quillon=$2
emu=${QUILLON_EMULATOR:-} # what a cross build's programs run under on this host
help=$($emu "$quillon" --help | sed -n 's/^  -h, \(--[a-z-]*\).*/-h\n\1/p; t; s/^  \(-[-a-z]*\).*/\1/p' | sort -u)
man=$(awk '/^\.SH OPTIONS/ {f = 1; next} /^\.SH/ {f = 0} f && prev == ".TP" {print} {prev = $0}' \
    "$src/doc/quillon.1" | sed 's/\\-/-/g' | grep -o -- '-[-a-z]*[a-z]' | grep -vx -- '--' | sort -u)
readme=$(awk '/^## Running it/ {f = 1; next} /^## / {f = 0} f && /^    quillon/' "$src/README.md" |
    grep -o -- ' -[-a-z]*[a-z]' | tr -d ' ' | sort -u)
status=0
for pair in "quillon(1):man" "README:readme"; do
    name=${pair%%:*} var=${pair#*:}
    if [ "$help" != "${!var}" ]; then
        echo "FAIL: --help and $name list other options:"
        diff <(echo "$help") <(echo "${!var}") || true
        status=1
    fi
done
[ "$status" = 0 ] && echo "--help, quillon(1) and the README list the same options: $(echo $help)"
exit "$status"
