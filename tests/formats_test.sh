#!/usr/bin/env bash
# doc/formats.md's hand-built BBS: its shell block run in an empty directory, then Quillon
# on what it made, once in each mode (its zero-byte area files an empty area in each).
#     tests/formats_test.sh SOURCE_DIR QUILLON MSGLIST
set -euo pipefail
src=$1 quillon=$2 msglist=$3
emu=${QUILLON_EMULATOR:-} # what a cross build's programs run under on this host
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}
awk '/^<!-- the hand-built BBS/ {f = 1; next} f && /^```sh/ {g = 1; next} g && /^```/ {exit} g' \
    "$src/doc/formats.md" >"$tmp/build.sh"
[ -s "$tmp/build.sh" ] || fail "doc/formats.md has no hand-built BBS block"

# mode M, messages N: the BBS built afresh with mode M; one match reported, N posted.
for case in '!:0' '@:1' '%:1' '&:2'; do
    mode=${case%%:*} want=${case#*:}
    d=$(mktemp -d "$tmp/bbs-XXXXXX")
    (cd "$d" && bash "$tmp/build.sh") || fail "the block failed"
    sed -i "5s/.*/$mode/" "$d/PAGE.cfg"
    out=$(cd "$d" && XDG_CONFIG_HOME="$d/cfg" $emu "$quillon" ./PAGE 2>"$d/err") ||
        fail "mode $mode: quillon ended with $?: $(cat "$d/err")"
    grep -qx 'John Smith matched "Paged Sysop" on 14-Dec-26 at 18:09:30' <<<"$out" ||
        fail "mode $mode: no report in: $out"
    grep -q "1 match: 1 reported, $want messages\? posted into area 42" "$d/err" ||
        fail "mode $mode: the tally: $(cat "$d/err")"
    got=$($emu "$msglist" "$d/drive_c/bbs/msg/area1/msgh042.bbs" | grep -c '^=== Message' || true)
    [ "$got" = "$want" ] || fail "mode $mode: $got messages in the area, not $want"
    got=$(cd "$d" && XDG_CONFIG_HOME="$d/cfg" $emu "$msglist" ./PAGE | grep -c '^=== Message' || true)
    [ "$got" = "$want" ] || fail "mode $mode: msglist ./PAGE lists $got messages, not $want"
done
echo "the hand-built BBS of doc/formats.md works in every mode"
