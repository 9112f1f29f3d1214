#!/usr/bin/env bash
# The systemd unit as systemd reads it: systemd-analyze verify, for an instance, of the unit
# as it is installed (@BINDIR@ the built program's directory), saying nothing. Skipped (77)
# where systemd-analyze is missing or cannot verify even a plain unit here.
#     tests/unitverify_test.sh SOURCE_DIR QUILLON
set -euo pipefail
src=$1 quillon=$2
if ! command -v systemd-analyze >/dev/null; then
    echo "systemd-analyze is not installed (Debian's systemd package): skipped"
    exit 77
fi
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT
printf '[Service]\nExecStart=/bin/true\n' >"$d/plain.service"
if ! out=$(systemd-analyze verify --man=no "$d/plain.service" 2>&1) || [ -n "$out" ]; then
    echo "systemd-analyze cannot verify units here: skipped"
    echo "$out"
    exit 77
fi
sed "s|@BINDIR@|$(cd "$(dirname "$quillon")" && pwd)|g" "$src/doc/quillon@.service" \
    >"$d/quillon@.service"
rc=0
out=$(systemd-analyze verify --man=no "$d/quillon@bbs-PAGE.service" 2>&1) || rc=$?
if [ "$rc" != 0 ] || [ -n "$out" ]; then
    echo "FAIL: systemd-analyze verify gave $rc:"
    echo "$out"
    exit 1
fi
echo "systemd-analyze verify passes quillon@bbs-PAGE.service"
