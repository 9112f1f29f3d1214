#!/usr/bin/env bash
# The --exec recipes of quillon(1), as a reader copies them from the rendered page: plain
# ASCII (no typographic hyphen or quote slipped in), and each script run against stand-ins
# of notify-send, sendmail and curl with match values that try to run commands and to add
# a mail header, none of which may work.
#     tests/recipes_test.sh SOURCE_DIR
set -euo pipefail
src=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}
groff -man -Tutf8 -P-cbou -rLL=300n "$src/doc/quillon.1" 2>/dev/null |
    awk '/^ +Recipes$/ {f = 1; next} f && /^[A-Z]/ {exit} f' >"$tmp/recipes"
# Each indented block that starts with #! is a script, named by its comment line.
awk -v dir="$tmp" '
    /^ +#!\/bin\/sh$/ { match($0, /^ +/); ind = RLENGTH; out = ""; n++ }
    ind && /^$/ { ind = 0; next }
    ind { line = substr($0, ind + 1)
          if (out == "" && line ~ /^# quillon-[a-z]+:/) { out = dir "/" substr(line, 3, index(line, ":") - 3)
              print "#!/bin/sh" >out }
          if (out != "") print line >out }
' "$tmp/recipes"
for s in quillon-notify quillon-mail quillon-push; do
    [ -s "$tmp/$s" ] || fail "quillon(1) has no recipe $s"
done
for s in "$tmp"/quillon-*; do
    LC_ALL=C grep -n '[^	 -~]' "$s" && fail "$(basename "$s") is not plain ASCII as rendered"
    sh -n "$s" || fail "$(basename "$s") is no shell script"
    chmod +x "$s"
done
# groff without Debian's local fixes renders a plain - as a hyphen and ' as a closing quote:
# the examples' source writes them \- and \(aq (and ` ~ ^ as \(ga \(ti \(ha).
bare=$(awk '/^\.EX$/ {f = 1; next} /^\.EE$/ {f = 0} f' "$src/doc/quillon.1" |
    sed 's/\\-//g' | grep -n "[-'\`~^]" || true)
[ -z "$bare" ] || fail "an example of quillon(1) holds a character groff may turn typographic: $bare"
grep -qx ' *ExecStart=/usr/bin/quillon --follow --exec /home/sam/bin/quillon-mail --exec-timeout 10 %I' \
    "$tmp/recipes" || fail "the unit's drop-in is not plain as rendered"

# Stand-ins: each writes its arguments, one a line, and its standard input.
mkdir "$tmp/bin" "$tmp/home"
for p in notify-send sendmail curl; do
    printf '#!/bin/sh\nprintf "%%s\\n" "$@" >"%s/%s.args"\n[ -t 0 ] || cat >"%s/%s.in"\n' \
        "$tmp" "$p" "$tmp" "$p" >"$tmp/bin/$p"
    chmod +x "$tmp/bin/$p"
done
mkdir -p "$tmp/home/.config/quillon"
printf 'token=TOKEN\nuser=USER\n' >"$tmp/home/.config/quillon/push"
export PATH="$tmp/bin:$PATH" HOME="$tmp/home"
# CP437 0x84 is a-umlaut; the rest would run or add a header if a recipe let it.
export QUILLON_NAME=$'J\x84rg $(touch '"$tmp"$'/ran1) `touch '"$tmp"$'/ran2`'
export QUILLON_LINE=$'> 18:09:30 Paged Sysop; touch '"$tmp"$'/ran3 && <b>&</b> 100% @/etc/passwd \'q\''
export QUILLON_TIME=$'18:09:30\nBcc: someone@example.com'
for s in quillon-notify quillon-mail quillon-push; do
    </dev/null "$tmp/$s" || fail "$s ended with $?"
done
! ls "$tmp"/ran* 2>/dev/null || fail "a recipe ran a command from the match"

name=$'J\u00e4rg $(touch '"$tmp"$'/ran1) `touch '"$tmp"$'/ran2`'
want=$(printf '%s\n' -a Quillon -- "$name paged the sysop" \
    "&gt; 18:09:30 Paged Sysop; touch $tmp/ran3 &amp;&amp; &lt;b&gt;&amp;&lt;/b&gt; 100% @/etc/passwd 'q'")
[ "$(cat "$tmp/notify-send.args")" = "$want" ] ||
    fail "notify-send got: $(cat "$tmp/notify-send.args")"

[ "$(cat "$tmp/sendmail.args")" = $'-oi\n-t' ] || fail "sendmail got: $(cat "$tmp/sendmail.args")"
grep -q '^Bcc' "$tmp/sendmail.in" && fail "the mail's header took a line of the match"
grep -qxF "Subject: Quillon: Jrg \$(touch $tmp/ran1) \`touch $tmp/ran2\` paged the sysop at 18:09:30Bcc: someone@example.com" \
    "$tmp/sendmail.in" || fail "the mail: $(cat "$tmp/sendmail.in")"
grep -qxF "$QUILLON_LINE" "$tmp/sendmail.in" || fail "the mail's body is not the line"

grep -qxF 'token=TOKEN' "$tmp/curl.args" && grep -qxF 'user=USER' "$tmp/curl.args" ||
    fail "curl got no token or user: $(cat "$tmp/curl.args")"
grep -qxF "title=$name paged the sysop" "$tmp/curl.args" || fail "curl's title: $(cat "$tmp/curl.args")"
grep -qxF "message=> 18:09:30 Paged Sysop; touch $tmp/ran3 && <b>&</b> 100% @/etc/passwd 'q'" \
    "$tmp/curl.args" || fail "curl's message: $(cat "$tmp/curl.args")"
echo "the recipes of quillon(1) run as written, and nothing from the match ran or went astray"
