#!/usr/bin/env bash
# bench/soak.sh [MINUTES] [CALLS]: builds the shipped binary (build/) and runs quillon
# --follow on the demo BBS for MINUTES (default 10) under a steady load: CALLS calls a second
# (default 2) appended to the BBS log, each with a match (a caller not in USERS.BBS every
# tenth), BASE.cfg saved by a rename every 5 s (its private flag changed each time),
# BASE.lgc every 7 s, the drive map every 20 s, BASE.log rotated by a rename every 30 s and
# the BBS log every 60 s (renamed aside, a new one created). Every 10 s it prints the
# follow's open descriptors and its memory (VmRSS, VmSize); at the end it stops the follow
# and checks that every match of a known caller was posted once and the area is whole.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-10}
calls=${2:-2}

cmake --preset default >/dev/null
if ! out=$(cmake --build --preset default 2>&1); then
    echo "$out" >&2
    exit 1
fi
bin=$PWD/build
d=$(mktemp -d "$bin/soak-XXXXXX")
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$d"' EXIT

"$bin/mkdemo" "$d" >/dev/null
log=$d/drive_c/bbs/logs/bbs.log
area=$d/drive_c/bbs/msg
settings() {
    printf 'C:\\BBS\\LOGS\\BBS.LOG\nC:\\BBS\\\n42\nY\n@\n%s\nN\nPaged Sysop\n' "$1" >"$d/demo.cfg.new"
    mv "$d/demo.cfg.new" "$d/demo.cfg"
}
settings N
export XDG_CONFIG_HOME=$d
"$bin/quillon" --mark "$d/demo" >/dev/null
before=$(($(stat -c %s "$area/area1/msgh042.bbs") / 186))
"$bin/quillon" --follow "$d/demo" >"$d/follow.out" 2>"$d/follow.err" &
pid=$!

sample() {
    local fds rss vsz
    fds=$(find "/proc/$pid/fd" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l)
    rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
    vsz=$(awk '/^VmSize/ {print $2}' "/proc/$pid/status")
    printf '%6d s %8d calls %5d descriptors %8d kB VmRSS %8d kB VmSize\n' \
        "$1" "$2" "$fds" "$rss" "$vsz"
}

start=$SECONDS
end=$((start + minutes * 60))
made=0 known=0 private=N text=0
# When each kind of change is next due, in seconds since the start.
nextcfg=5 nextlgc=7 nextmap=20 nextblog=30 nextlog=60 nextsample=0
while [ $SECONDS -lt $end ]; do
    t=$((SECONDS - start))
    for ((i = 0; i < calls; i++)); do
        who="John Smith"
        if [ $((made % 10)) -eq 9 ]; then who="Nobody Known"; else known=$((known + 1)); fi
        m=$((made / 60 % 60)) s=$((made % 60))
        printf -- '----------  15-Dec-26  Harbour Lights BBS, node 1\n+ 18:%02d:%02d User: %s at 2400 baud\n> 18:%02d:%02d Paged Sysop (no answer)\n- 18:%02d:%02d User logged off (1 minutes)\n' \
            $m $s "$who" $m $s $m $s >>"$log"
        made=$((made + 1))
        sleep "$(awk -v c="$calls" 'BEGIN {print 1 / c}')"
    done
    if [ $t -ge $nextcfg ]; then
        private=$([ $private = N ] && echo Y || echo N)
        settings $private
        nextcfg=$((nextcfg + 5))
    fi
    if [ $t -ge $nextlgc ]; then
        text=$((text + 1))
        printf 'Hello, message text %d\r\r' "$text" >"$d/demo.lgc.new"
        mv "$d/demo.lgc.new" "$d/demo.lgc"
        nextlgc=$((nextlgc + 7))
    fi
    if [ $t -ge $nextmap ]; then
        cp "$d/quillon/drives" "$d/quillon/drives.new"
        mv "$d/quillon/drives.new" "$d/quillon/drives"
        nextmap=$((nextmap + 20))
    fi
    if [ $t -ge $nextblog ]; then
        mv "$d/demo.log" "$d/demo.log.1"
        nextblog=$((nextblog + 30))
    fi
    if [ $t -ge $nextlog ]; then
        mv "$log" "$log.1"
        nextlog=$((nextlog + 60))
    fi
    if [ $t -ge $nextsample ]; then
        sample "$t" "$made"
        nextsample=$((nextsample + 10))
    fi
    kill -0 "$pid" 2>/dev/null || {
        echo "soak: the follow ended by itself" >&2
        tail "$d/follow.err" >&2
        exit 1
    }
done

# Every match taken before the follow is stopped.
want=$((before + known))
for ((i = 0; i < 200; i++)); do
    [ $(($(stat -c %s "$area/area1/msgh042.bbs") / 186)) -ge $want ] && break
    sleep 0.1
done
sample $((SECONDS - start)) "$made"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
got=$(($(stat -c %s "$area/area1/msgh042.bbs") / 186))
echo "calls $made, of known callers $known; messages posted $((got - before)); exit status $status"
echo "standard error, its lines by their first words:"
cut -c1-60 "$d/follow.err" | sed 's/[0-9][0-9]*/N/g' | sort | uniq -c | sort -rn | head -n 12
"$bin/msglist" -f "$area/msgfast.bbs" "$area/area1/msgh042.bbs" >/dev/null ||
    echo "soak: msglist finds the area not whole" >&2
[ "$got" -eq "$want" ] && [ "$status" -eq 0 ]
