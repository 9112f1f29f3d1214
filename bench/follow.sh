#!/usr/bin/env bash
# bench/follow.sh [SAMPLES]: builds the shipped binary (build/) and measures the latency of
# quillon --follow on the demo BBS, waiting on inotify and with --poll: for each of SAMPLES
# matching lines (default 20) appended to the log, the time from its last byte being written
# to its message being in the area; and waiting on inotify with --exec, the time to the
# start of the command run for the match. Prints the median, lowest and highest. The demo lies on
# the disk under build/, where the syncs of the posting and of BASE.pos cost what they cost.
set -euo pipefail
cd "$(dirname "$0")/.."
samples=${1:-20}

cmake --preset default >/dev/null
if ! out=$(cmake --build --preset default 2>&1); then
    echo "$out" >&2
    exit 1
fi
bin=$PWD/build
tmp=$(mktemp -d "$bin/follow-XXXXXX")
trap 'rm -rf "$tmp"' EXIT

for mode in inotify poll exec; do
    d=$tmp/$mode
    "$bin/mkdemo" "$d" >/dev/null
    printf 'C:\\BBS\\LOGS\\BBS.LOG\nC:\\BBS\\\n42\nN\n@\nN\nN\nDownloaded: QUILLON.ZIP\n' >"$d/demo.cfg"
    XDG_CONFIG_HOME=$d "$bin/quillon" --mark "$d/demo" >/dev/null
    flag=() bound="100 ms" what="line written to message posted, $mode"
    if [ "$mode" = poll ]; then flag=(--poll) bound="1500 ms"; fi
    if [ "$mode" = exec ]; then flag=(--exec) bound="10 ms" what="--exec, line written to command started"; fi
    result=$(XDG_CONFIG_HOME=$d "$bin/followbench" "$bin/quillon" "$d/demo" \
        "$d/drive_c/bbs/logs/bbs.log" "$d/drive_c/bbs/msg/area1/msgh042.bbs" \
        "$d/drive_c/bbs/msg/msgfast.bbs" "$samples" "${flag[@]}" 2>"$tmp/$mode.err") || {
        cat "$tmp/$mode.err" >&2
        exit 1
    }
    printf '%-62s %s; bound %s\n' "7. --follow, $what" "$result" "$bound"
done
