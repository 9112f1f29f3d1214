#!/usr/bin/env bash
# The systemd unit for --follow: no User= of its own, and its ExecCondition= (as systemd
# runs it: "$$" a dollar, %i the instance) fails for root with one line and passes for a
# user, so that a unit without its drop-in stays inactive instead of restarting.
#     tests/unit_test.sh SOURCE_DIR
set -euo pipefail
unit=$1/doc/quillon@.service
fail() {
    echo "FAIL: $*"
    exit 1
}
! grep -q '^User=' "$unit" || fail "the unit sets User= itself"
cond=$(sed -n 's/^ExecCondition=//p' "$unit")
[ -n "$cond" ] || fail "the unit has no ExecCondition="
cond=${cond//\$\$/\$}
cond=${cond//%i/bbs-PAGE}

rc=0
err=$(eval "$cond" 2>&1 >/dev/null) || rc=$?
if [ "$(id -u)" = 0 ]; then
    # 1 to 254 leave the unit inactive; 255 or a signal would count as a failure.
    [ "$rc" -ge 1 ] && [ "$rc" -le 254 ] || fail "as root the condition gave $rc"
    [ "$err" = "quillon@bbs-PAGE: the follow does not run as root; set User= to the sysop in a drop-in (systemctl edit quillon@.service)" ] ||
        fail "as root it said: $err"
    if command -v setpriv >/dev/null; then
        rc=0
        setpriv --reuid=65534 --regid=65534 --clear-groups /bin/sh -c "$cond" 2>/dev/null || rc=$?
        [ "$rc" = 0 ] || fail "as another user the condition gave $rc"
    fi
else
    [ "$rc" = 0 ] || fail "as a user the condition gave $rc: $err"
fi
echo "the unit stays inactive for root and runs for a user"
