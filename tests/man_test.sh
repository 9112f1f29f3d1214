#!/usr/bin/env bash
# The man pages render without a warning, and every section that quillon(1) and the README
# send the reader to ("see FILES", "quillon(1), THE DRY RUN") is a section of quillon(1).
#     tests/man_test.sh SOURCE_DIR
set -euo pipefail
src=$1
status=0
for page in quillon.1 msglist.1; do
    for dev in utf8 ascii; do
        out=$(groff -man -ww -z -T"$dev" "$src/doc/$page" 2>&1)
        if [ -n "$out" ]; then
            echo "FAIL: doc/$page warns when rendered for $dev:"
            echo "$out"
            status=1
        fi
    done
done
sections=$(sed -n 's/^\.SH "\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' "$src/doc/quillon.1")
# A reference: a run of upper-case words, not part of a file name (USERS.BBS) or a word;
# a single word (FILES) only right after "quillon(1)," or after "in" or "under", since an
# acronym (HTTP) may stand anywhere.
refs() {
    grep -oP '(?<![.\w-])[A-Z]{2,}(?:-[A-Z]+)*(?: [A-Z]+(?:-[A-Z]+)*)+(?<=[A-Z]{2})(?!\w|\.\w)|(?:quillon\(1\),? |\bin |\bunder )\K[A-Z]{4,}(?!\w|\.\w|-| [A-Z])'
}
# In quillon(1): the words after "see" in the rendered page, one paragraph a line.
manrefs=$(groff -man -Tascii -rLL=20000n -P-cbou "$src/doc/quillon.1" 2>/dev/null |
    grep -oP '\bsee \K[A-Z][A-Z -]*[A-Z](?!\w|\.\w)' || true)
# In the README: what follows "quillon(1)" up to the end of its sentence.
readmerefs=$(tr '\n' ' ' <"$src/README.md" | grep -oP 'quillon\(1\)\K.*?(\.(?= )|$)' | refs || true)
while IFS= read -r ref; do
    [ -z "$ref" ] && continue
    if ! grep -qxF "$ref" <<<"$sections"; then
        echo "FAIL: \"$ref\" is named as a section of quillon(1), which has none of that name"
        status=1
    fi
done < <(printf '%s\n%s\n' "$manrefs" "$readmerefs" | sort -u)
[ "$status" = 0 ] && echo "the man pages render cleanly; every section referred to exists:" \
    $(printf '%s\n%s\n' "$manrefs" "$readmerefs" | sort -u | tr '\n' ';')
exit "$status"
