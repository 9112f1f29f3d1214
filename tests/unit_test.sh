#!/usr/bin/env bash
# The systemd unit for --follow: no User= of its own, and its ExecCondition= (as systemd
# runs it: "$$" a dollar, %i the instance) fails for root with one line and passes for a
# user, so that a unit without its drop-in stays inactive instead of restarting. Its
# ExecStart= (the built program for @BINDIR@, %I the instance's base name), run as systemd
# runs it in the sysop's home, ends with a status that RestartPreventExitStatus= names for
# settings no restart can mend, and with one it restarts on for a missing BASE.cfg.
#     tests/unit_test.sh SOURCE_DIR QUILLON
set -euo pipefail
unit=$1/doc/quillon@.service quillon=$2
emu=${QUILLON_EMULATOR:-} # what a cross build's programs run under on this host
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

start=$(sed -n 's/^ExecStart=//p' "$unit")
prevent=$(sed -n 's/^RestartPreventExitStatus=//p' "$unit")
[ -n "$start" ] || fail "the unit has no ExecStart="
[ -n "$prevent" ] || fail "the unit has no RestartPreventExitStatus="
start=${start//@BINDIR@/$(dirname "$quillon")}
start=${start//%I/bbs/PAGE}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir "$home/bbs"
# started: the status of ExecStart= run in the home directory, its output in $home/out.
started() {
    local rc=0
    # shellcheck disable=SC2086 # the command line's words, as systemd splits them
    (cd "$home" && HOME=$home XDG_CONFIG_HOME=$home/.config timeout 20 $emu $start) \
        >"$home/out" 2>&1 || rc=$?
    echo "$rc"
}
prevented() {
    case " $prevent " in *" $1 "*) return 0 ;; esac
    return 1
}
# The message area 0 is refused: a restart would refuse it again.
printf 'BBS\\BBS.LOG\nBBS\\\n0\nY\n@\nN\nN\nPaged Sysop\n' >"$home/bbs/PAGE.cfg"
rc=$(started)
grep -q 'Error in bbs/PAGE.cfg: the message area "0" is not a number' "$home/out" ||
    fail "the refused settings said: $(cat "$home/out")"
prevented "$rc" || fail "refused settings gave $rc, not one of RestartPreventExitStatus=$prevent"
# A missing BASE.cfg may be there at the next start (a share mounted late).
rm "$home/bbs/PAGE.cfg"
rc=$(started)
grep -q 'Error opening bbs/PAGE.cfg' "$home/out" || fail "a missing BASE.cfg said: $(cat "$home/out")"
! prevented "$rc" || fail "a missing BASE.cfg gave $rc, which stops the restarts"
[ "$rc" = 1 ] || fail "a missing BASE.cfg gave $rc"
echo "ExecStart= with refused settings ends with a status in RestartPreventExitStatus=$prevent;" \
    "with BASE.cfg missing, with 1"
