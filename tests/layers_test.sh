#!/usr/bin/env bash
# The layer check: the source tree passes it, and a copy of the tree with a forbidden
# include, or with a folder the table does not know, fails it with the file named.
#     tests/layers_test.sh SOURCE_DIR
set -euo pipefail
root=$1
check=$root/tools/layercheck.sh
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

out=$("$check" "$root/src" "$root/tools/layers.table") || fail "the source tree: $out"

# expect_refused WHAT EXPECTED: the copy fails the check, naming EXPECTED.
expect_refused() {
    local out rc=0
    out=$("$check" "$tmp/src" "$root/tools/layers.table") || rc=$?
    [ "$rc" -ne 0 ] || fail "$1 passed the check"
    grep -qF "$2" <<<"$out" || fail "$1: the check said: $out"
}

cp -r "$root/src" "$tmp/src"
echo '#include "run/config.h"' >>"$tmp/src/base/say.cpp"
expect_refused "the bottom layer including the run" \
    'base/say.cpp: includes "run/config.h", but base may not include run'

rm -rf "$tmp/src" && cp -r "$root/src" "$tmp/src"
echo '#include "bbs/settings.h"' >>"$tmp/src/setup/edconfig.cpp"
expect_refused "the set-up screens including the run settings" \
    'setup/edconfig.cpp: includes "bbs/settings.h", but setup may not include bbs'

rm -rf "$tmp/src" && cp -r "$root/src" "$tmp/src"
mkdir "$tmp/src/extra" && echo '#include "base/say.h"' >"$tmp/src/extra/x.cpp"
expect_refused "a folder the table does not know" "extra/x.cpp: the folder extra is not in"
echo "the layer check passes the tree and refuses what breaks its layers"
