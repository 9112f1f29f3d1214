#!/usr/bin/env bash
# bench/follow.sh [SAMPLES]: builds the shipped binary (build/) and measures the latency of
# quillon --follow on the demo BBS, waiting on inotify and with --poll: for each of SAMPLES
# matching lines (default 20) appended to the log, the time from its last byte being written
# to its message being in the area; and waiting on inotify with --exec, the time to the
# start of the command run for the match. Prints the median, lowest and highest. Then, with
# a USERS.BBS of 5,000 records, the same latency over 200 samples with the file left alone
# and with it written anew 100 ms before each line (as a BBS rewrites it at every call), and
# their ratio. The demo lies on the disk under build/, where the syncs of the posting and of
# BASE.pos cost what they cost.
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

for mode in inotify poll exec users5k rewritten; do
    d=$tmp/$mode
    "$bin/mkdemo" "$d" >/dev/null
    printf 'C:\\BBS\\LOGS\\BBS.LOG\nC:\\BBS\\\n42\nN\n@\nN\nN\nDownloaded: QUILLON.ZIP\n' >"$d/demo.cfg"
    XDG_CONFIG_HOME=$d "$bin/quillon" --mark "$d/demo" >/dev/null
    flag=() bound="100 ms" what="line written to message posted, $mode" n=$samples
    case $mode in
    poll) flag=(--poll) bound="1500 ms" ;;
    exec) flag=(--exec) bound="10 ms" what="--exec, line written to command started" ;;
    users5k | rewritten)
        # USERS.BBS of 5,000 records, John Smith the last.
        "$bin/benchgen" users "$d/drive_c/bbs/users.bbs" 5000 1
        n=200 bound=- what="5,000 users, line written to message posted"
        ;;
    esac
    if [ "$mode" = rewritten ]; then
        flag=(--users "$d/drive_c/bbs/users.bbs") what="the same, USERS.BBS rewritten 100 ms before"
    fi
    result=$(XDG_CONFIG_HOME=$d "$bin/followbench" "$bin/quillon" "$d/demo" \
        "$d/drive_c/bbs/logs/bbs.log" "$d/drive_c/bbs/msg/area1/msgh042.bbs" \
        "$d/drive_c/bbs/msg/msgfast.bbs" "$n" "${flag[@]}" 2>"$tmp/$mode.err") || {
        cat "$tmp/$mode.err" >&2
        exit 1
    }
    printf '%-62s %s; bound %s\n' "7. --follow, $what" "$result" "$bound"
    median=$(echo "$result" | sed 's/.*median \([0-9.]*\) ms.*/\1/')
    case $mode in users5k) alone=$median ;; rewritten) written=$median ;; esac
done
awk -v a="$alone" -v b="$written" \
    'BEGIN {printf "%-62s %.2f (%.1f vs %.1f ms); bound 2\n", "   rewritten / left alone, the medians", b / a, b, a}'
