#!/usr/bin/env bash
# The layer check: the source tree passes it, and a copy of the tree with a forbidden
# include (quoted or in angle brackets), or with a folder the table does not know, fails it
# with the file named; so does a table with a cycle, naming its line. The platform check:
# the tree passes it, and a system header or a system name above os/ fails it.
#     tests/layers_test.sh SOURCE_DIR
set -euo pipefail
root=$1
check=$root/tools/layercheck.sh
oscheck=$root/tools/oscheck.sh
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

out=$("$check" "$root/src" "$root/tools/layers.table") || fail "the source tree: $out"

out=$("$oscheck" "$root/src") || fail "the source tree, platform check: $out"

# refusedby CHECK WHAT FILE LINE EXPECTED [TABLE]: a fresh copy of the tree whose FILE (made,
# with its folder, when missing) gains LINE fails CHECK, naming EXPECTED.
refusedby() {
    local out rc=0
    rm -rf "$tmp/src" && cp -r "$root/src" "$tmp/src"
    mkdir -p "$(dirname "$tmp/src/$3")"
    echo "$4" >>"$tmp/src/$3"
    out=$("$1" "$tmp/src" "${6:-$root/tools/layers.table}") || rc=$?
    [ "$rc" -ne 0 ] || fail "$2 passed the check"
    grep -qF "$5" <<<"$out" || fail "$2: the check said: $out"
}
# refused WHAT FILE INCLUDE EXPECTED: the layer check refuses a quoted include.
refused() {
    refusedby "$check" "$1" "$2" "#include \"$3\"" "$4"
}

refused "the bottom layer including the run" base/say.cpp run/config.h \
    'base/say.cpp: includes "run/config.h", but base may not include run'
refused "the set-up screens including the run settings" setup/edconfig.cpp bbs/settings.h \
    'setup/edconfig.cpp: includes "bbs/settings.h", but setup may not include bbs'
refused "a folder the table does not know" extra/x.cpp base/say.h \
    "extra/x.cpp: the folder extra is not in"
refusedby "$check" "an angle include across the layers" base/say.cpp "#include <run/config.h>" \
    'base/say.cpp: includes <run/config.h>, but base may not include run'
refusedby "$check" "the platform table including a folder above it" os/posix.cpp \
    "#include <base/say.h>" 'os/posix.cpp: includes <base/say.h>, but os may not include base'

# A table with a cycle: the bottom folder allowed to include the run, which stands above it.
sed 's/^base[[:space:]].*/base        os run/' "$root/tools/layers.table" >"$tmp/cycle.table"
line=$(grep -n '^base[[:space:]]' "$tmp/cycle.table" | cut -d: -f1)
refusedby "$check" "a cycle in the table" base/say.cpp "" \
    "cycle.table:$line: base may include run, which does not stand on an earlier line" "$tmp/cycle.table"

refusedby "$oscheck" "a system header above os/" pos/lock.cpp "#include <sys/file.h>" \
    "pos/lock.cpp:"
refusedby "$oscheck" "a system name above os/" dos/dfile.cpp "static int x = O_RDONLY;" \
    "names O_RDONLY"
refusedby "$oscheck" "the system's look at a file above os/" lookup/report.cpp "struct stat st;" \
    "names struct stat"
echo "the layer and platform checks pass the tree and refuse what breaks them"
