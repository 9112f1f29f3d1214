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

# refused WHAT FILE INCLUDE EXPECTED: a fresh copy of the tree whose FILE (made, with its
# folder, when missing) gains the include fails the check, naming EXPECTED.
refused() {
    local out rc=0
    rm -rf "$tmp/src" && cp -r "$root/src" "$tmp/src"
    mkdir -p "$(dirname "$tmp/src/$2")"
    echo "#include \"$3\"" >>"$tmp/src/$2"
    out=$("$check" "$tmp/src" "$root/tools/layers.table") || rc=$?
    [ "$rc" -ne 0 ] || fail "$1 passed the check"
    grep -qF "$4" <<<"$out" || fail "$1: the check said: $out"
}

refused "the bottom layer including the run" base/say.cpp run/config.h \
    'base/say.cpp: includes "run/config.h", but base may not include run'
refused "the set-up screens including the run settings" setup/edconfig.cpp bbs/settings.h \
    'setup/edconfig.cpp: includes "bbs/settings.h", but setup may not include bbs'
refused "a folder the table does not know" extra/x.cpp base/say.h \
    "extra/x.cpp: the folder extra is not in"
echo "the layer check passes the tree and refuses what breaks its layers"
