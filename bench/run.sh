#!/usr/bin/env bash
# bench/run.sh [ROUNDS]: builds the shipped binary (build/) and, as the yardstick of the
# posting cost, the same binary without syncs (build-nosync/, never installed), writes
# seeded test data into a temporary directory (the posting's on the disk under build/,
# where syncs cost what they cost) and measures the eleven figures of the README's
# "Performance" section, each as a ratio of two commands timed side by side, then the
# latency of --follow (bench/follow.sh). Every round times both commands five times each
# with hyperfine (medians); the ratio printed is the median of the rounds' ratios, with the
# lowest and highest as its spread. ROUNDS defaults to 5.
# bench/run.sh ROUNDS scan measures the scan's figures (1 and 2) alone, bench/run.sh ROUNDS
# post the posting's (4 and 6), bench/run.sh ROUNDS pos what BASE.pos costs --new (9, 10),
# bench/run.sh ROUNDS missed what the near-miss listing of --missed costs a dry run (11),
# bench/run.sh ROUNDS users what a freshly written USERS.BBS costs a run (3).
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}
only=${2:-all}
# Whether the figures of one of the groups named are measured in this run.
want() { [ "$only" = all ] || [[ " $* " == *" $only "* ]]; }

# ripgrep (apt-get install ripgrep), when installed, is timed beside the scan too.
if ! command -v hyperfine >/dev/null; then
    echo "bench/run.sh needs hyperfine: apt-get install hyperfine" >&2
    exit 1
fi
cmake --preset default >/dev/null
cmake --preset default -B build-nosync -DQUILLON_TESTS=OFF -DQUILLON_BENCH_NOSYNC=ON >/dev/null 2>&1
if ! out=$(cmake --build --preset default 2>&1 && cmake --build build-nosync --target quillon 2>&1); then
    echo "$out" >&2
    exit 1
fi
bin=$PWD/build
nosync=$PWD/build-nosync/quillon
tmp=$(mktemp -d "${TMPDIR:-/tmp}/quillon-bench-XXXXXX")
disk=$(mktemp -d "$bin/bench-XXXXXX")
trap 'rm -rf "$tmp" "$disk"' EXIT

# A demo BBS in $1 whose settings scan for QUILLON.ZIP with log flag $2 and mode $3, its log
# and USERS.BBS to be replaced by the caller.
bbs() {
    "$bin/mkdemo" "$1" >/dev/null
    printf 'C:\\BBS\\LOGS\\BBS.LOG\nC:\\BBS\\\n42\n%s\n%s\nN\nN\nDownloaded: QUILLON.ZIP\n' \
        "$2" "$3" >"$1/demo.cfg"
}
# The scanner run on the BBS in $1; with $2 the drive map is taken from the environment
# (exported around hyperfine), so that no launcher is timed with it.
run() {
    if [ $# -gt 1 ]; then echo "$bin/quillon $1/demo"; else echo "env XDG_CONFIG_HOME=$1 $bin/quillon $1/demo"; fi
}
logof() { echo "$1/drive_c/bbs/logs/bbs.log"; }
usersof() { echo "$1/drive_c/bbs/users.bbs"; }
areaof() { echo "$1/drive_c/bbs/msg"; }

# ratio TITLE BOUND PREP_A CMD_A PREP_B CMD_B: the rounds, then one line with B/A. The drive
# map of $xdg, when set, is in the environment of both commands.
xdg=
ratio() {
    local title=$1 bound=$2 r out=() ta=() tb=()
    for r in $(seq "$rounds"); do
        if ! env ${xdg:+XDG_CONFIG_HOME=$xdg} hyperfine -N --output=pipe --warmup 1 --runs 5 \
            --style none --prepare "$3" --prepare "$5" --export-csv "$tmp/round.csv" "$4" "$6" \
            >/dev/null 2>"$tmp/hyperfine.err"; then
            cat "$tmp/hyperfine.err" >&2
            exit 1
        fi
        local a b
        a=$(awk -F, 'NR == 2 {print $4}' "$tmp/round.csv")
        b=$(awk -F, 'NR == 3 {print $4}' "$tmp/round.csv")
        ta+=("$a")
        tb+=("$b")
        out+=("$(awk -v a="$a" -v b="$b" 'BEGIN {printf "%.3f", b / a}')")
    done
    printf '%s\n' "${out[@]}" | sort -n >"$tmp/ratios"
    printf '%s\n' "${ta[@]}" | sort -n >"$tmp/ta"
    printf '%s\n' "${tb[@]}" | sort -n >"$tmp/tb"
    local med lo hi ma mb
    med=$(awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}' "$tmp/ratios")
    lo=$(head -1 "$tmp/ratios")
    hi=$(tail -1 "$tmp/ratios")
    ma=$(awk '{v[NR] = $1} END {printf "%.1f", v[int((NR + 1) / 2)] * 1000}' "$tmp/ta")
    mb=$(awk '{v[NR] = $1} END {printf "%.1f", v[int((NR + 1) / 2)] * 1000}' "$tmp/tb")
    printf '%-64s %5.2f  (spread %.2f-%.2f; %s ms vs %s ms; bound %s)\n' \
        "$title" "$med" "$lo" "$hi" "$mb" "$ma" "$bound"
}

echo "Preparing data in $tmp"
noop=true

if want scan; then
# 1. Scan: 256 MiB of CR LF log written a line a write (as a BBS writes it), a section
# (separator, naming line, its lines, the log-off line) of 6 to 31 lines (each its own, as a
# BBS's log has them: "mixed"), or every 5, 10, 20, 30 or 100 lines, one line in 10,000
# matching; and the cliff cases, sections of 20 lines: no line ends at all, the middle half
# of the log one line, carriage returns alone as line ends.
scanbbs() {
    bbs "$1" Y '!'
    "$bin/benchgen" log "$(logof "$1")" 268435456 1 10000 100 "$2" "$3"
    "$bin/benchgen" users "$(usersof "$1")" 100 100
    touch -d '-1 hour' "$(usersof "$1")"
}
sections="mixed 5 10 20 30 100"
cliffs="NONE LONG CR"
# (Written side by side: a line a write takes a few seconds a log.)
pids=()
for n in $sections; do scanbbs "$tmp/scan$n" CRLF "${n/mixed/0}" & pids+=($!); done
for e in $cliffs; do scanbbs "$tmp/scan$e" "$e" 20 & pids+=($!); done
for p in "${pids[@]}"; do wait "$p"; done
s=$tmp/scan20

# 2. Memory: the same log cut to 1 MiB.
m=$tmp/small
bbs "$m" Y '!'
head -c 1048576 "$(logof "$s")" >"$(logof "$m")"
cp -p "$(usersof "$s")" "$(usersof "$m")"
fi

if want post pos; then
# 3. Lookup: about 10,000 matches of five callers, the last five of 50,000 users or of 10.
for d in "$tmp/users50k" "$tmp/users10"; do
    bbs "$d" Y '!'
    "$bin/benchgen" log "$(logof "$d")" 535000 5 1 5
done
"$bin/benchgen" users "$(usersof "$tmp/users50k")" 50000 5
"$bin/benchgen" users "$(usersof "$tmp/users10")" 10 5
touch -d '-1 hour' "$(usersof "$tmp/users50k")" "$(usersof "$tmp/users10")"
lookups=$(grep -cF 'Downloaded: QUILLON.ZIP' "$(logof "$tmp/users10")")

# 4. Posting: the first 1,000 of those matches posted to the sysop into an area of 60,000
# messages or into an empty one, on the disk; every run starts from the area as prepared.
for d in "$disk/full" "$disk/empty"; do
    bbs "$d" N '@'
    awk '{print} /Downloaded: QUILLON.ZIP/ {if (++n == 1000) exit}' "$(logof "$tmp/users10")" >"$(logof "$d")"
    cp -p "$(usersof "$tmp/users10")" "$(usersof "$d")"
done
posts=$(grep -cF 'Downloaded: QUILLON.ZIP' "$(logof "$disk/empty")")
f=$(areaof "$disk/full")
"$bin/benchgen" area "$f/area1/msgh042.bbs" "$f/area1/msgt042.bbs" "$f/msgfast.bbs" 60000
sizes=$(stat -c '%s' "$f/area1/msgh042.bbs" "$f/area1/msgt042.bbs" "$f/msgfast.bbs" | tr '\n' ' ')
read -r sh st sf <<<"$sizes"
e=$(areaof "$disk/empty")
restorefull="bash -c 'truncate -s $sh $f/area1/msgh042.bbs && truncate -s $st $f/area1/msgt042.bbs && truncate -s $sf $f/msgfast.bbs'"
restoreempty="truncate -s 0 $e/area1/msgh042.bbs $e/area1/msgt042.bbs $e/msgfast.bbs"
fi

if want users; then
# 3. Lookup, a USERS.BBS written just before the run: about 100 matches of one caller, the
# last of 200,000 users; the file written anew before every run (as the BBS does at every
# call), or long unchanged.
for d in "$tmp/fresh" "$tmp/still"; do
    bbs "$d" Y '!'
    "$bin/benchgen" log "$(logof "$d")" 6000 5 1 1
    "$bin/benchgen" users "$(usersof "$d")" 200000 1
done
cp "$(usersof "$tmp/fresh")" "$tmp/users.keep"
touch -d '-1 hour' "$(usersof "$tmp/still")"
freshmatches=$(grep -cF 'Downloaded: QUILLON.ZIP' "$(logof "$tmp/fresh")")
rewriteusers="bash -c 'cat $tmp/users.keep >$(usersof "$tmp/fresh") && truncate -s 0 $tmp/fresh/demo.log'"
fi

if [ "$only" = all ]; then

# 5. Start-up: the demo as mkdemo writes it, in mode "!" (its handful of matches reported,
# nothing posted: what posting durably costs is figure 6), against grep on a file of one line.
t=$tmp/tiny
"$bin/mkdemo" "$t" >/dev/null
sed -i '5s/.*/!/' "$t/demo.cfg"
printf 'x\n' >"$t/tiny.txt"
ta=$(areaof "$t")
restoretiny="truncate -s 0 $ta/area1/msgh042.bbs $ta/area1/msgt042.bbs $ta/msgfast.bbs"

# 7. --new after one call's section (30 lines, one match) was appended to the 256 MiB log or
# to a log of 1 KiB; every run starts from the position taken before the section.
section() {
    printf -- '----------  28-Dec-26  Harbour Lights BBS, node 1\r\n'
    printf '+ 20:00:00 User: John Smith at 9600 baud\r\n'
    for i in $(seq 1 26); do printf '> 20:%02d:00 Bulletin %d read\r\n' "$i" "$i"; done
    printf '> 20:40:00 Downloaded: QUILLON.ZIP (17 KB)\r\n'
    printf -- '- 20:41:00 User logged off (41 minutes)\r\n'
}
for d in "$tmp/new256" "$tmp/new1k"; do
    bbs "$d" N '@'
    cp -p "$(usersof "$tmp/users10")" "$(usersof "$d")"
done
cp "$(logof "$s")" "$(logof "$tmp/new256")"
head -c 1024 "$(logof "$s")" | head -n -1 >"$(logof "$tmp/new1k")"
restorenew=()
for d in "$tmp/new256" "$tmp/new1k"; do
    XDG_CONFIG_HOME=$d "$bin/quillon" --mark "$d/demo" >/dev/null
    cp "$d/demo.pos" "$d/demo.pos.start"
    section >>"$(logof "$d")"
    a=$(areaof "$d")
    restorenew+=("bash -c 'cp $d/demo.pos.start $d/demo.pos && truncate -s 0 $a/area1/msgh042.bbs $a/area1/msgt042.bbs $a/msgfast.bbs'")
done

# 8. --exec true for each match: the demo as mkdemo writes it (its five matches posted in
# mode "&", on the disk), every run from the area as mkdemo wrote it.
x=$disk/exec
"$bin/mkdemo" "$x" >/dev/null
xa=$(areaof "$x")
sizes=$(stat -c '%s' "$xa/area1/msgh042.bbs" "$xa/area1/msgt042.bbs" "$xa/msgfast.bbs" | tr '\n' ' ')
read -r xh xt xf <<<"$sizes"
restoreexec="bash -c 'truncate -s $xh $xa/area1/msgh042.bbs && truncate -s $xt $xa/area1/msgt042.bbs && truncate -s $xf $xa/msgfast.bbs && truncate -s 0 $x/demo.log'"
fi

if want pos; then
# 9. --new over 200,000 matches that write nothing (their callers are not in USERS.BBS),
# against the plain run over the same log; 10. --new posting 1,000 matches in mode "@"
# (figure 4's log) against the plain run posting them. On the disk; every --new run starts
# from a position at the log's start, taken in the same file while it was empty.
q=$disk/quiet
bbs "$q" Y '@'
"$bin/benchgen" log "$tmp/quiet.log" 16000000 9 1 5
awk '{print} /Downloaded: QUILLON.ZIP/ {if (++n == 200000) exit}' "$tmp/quiet.log" >"$tmp/quiet.cut"
quiet=$(grep -cF 'Downloaded: QUILLON.ZIP' "$tmp/quiet.cut")
"$bin/benchgen" users "$(usersof "$q")" 10 0
touch -d '-1 hour' "$(usersof "$q")"
p=$disk/newpost
bbs "$p" N '@'
cp -p "$(usersof "$tmp/users10")" "$(usersof "$p")"
cp "$(logof "$disk/empty")" "$tmp/newpost.log"
for d in "$q" "$p"; do
    : >"$(logof "$d")"
    XDG_CONFIG_HOME=$d "$bin/quillon" --mark "$d/demo" >/dev/null
    cp "$d/demo.pos" "$d/demo.pos.start"
done
cat "$tmp/quiet.cut" >>"$(logof "$q")"
cat "$tmp/newpost.log" >>"$(logof "$p")"
pa=$(areaof "$p")
restorepos="cp $q/demo.pos.start $q/demo.pos"
restorenewpost="bash -c 'cp $p/demo.pos.start $p/demo.pos && truncate -s 0 $pa/area1/msgh042.bbs $pa/area1/msgt042.bbs $pa/msgfast.bbs'"
restoreplainpost="truncate -s 0 $pa/area1/msgh042.bbs $pa/area1/msgt042.bbs $pa/msgfast.bbs"
fi

if want missed; then
# 11. The near misses: a log of 100,000 lines (sections of 6 to 31 lines, one line in 100
# downloading QUILLON.ZIP, and after every 100th line one that downloads it in lower case),
# 10 of its 100 callers not in USERS.BBS; --dry-run --missed against the plain --dry-run.
mi=$tmp/missed
bbs "$mi" Y '!'
"$bin/benchgen" log "$tmp/missed.log" 3900000 11 100 100
awk '{print} NR % 100 == 0 {print "> 00:00:00 downloaded: quillon.zip\r"}' "$tmp/missed.log" \
    | head -n 100000 >"$(logof "$mi")"
"$bin/benchgen" users "$(usersof "$mi")" 100 90
touch -d '-1 hour' "$(usersof "$mi")"
missedlines=$(XDG_CONFIG_HOME=$mi "$bin/quillon" --dry-run --missed "$mi/demo" 2>/dev/null | grep -c '^missed line ')
fi

# Nothing of the prepared data is left to be written back while the figures are timed.
sync

echo
echo "Quillon $("$bin/quillon" --version | cut -d' ' -f2) on $(nproc) x $(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo), $rounds rounds"
if want scan; then
# scanratio DIR TITLE BOUND [YARDSTICK]: the scan of DIR's log against a command on the same
# file: grep on the search string, which skips through the log on its rare long literal;
# readlimit, the log read in 128 KiB buffers, the least any scan of it costs (read); or
# ripgrep counting the naming lines (rg).
scanratio() {
    local log yard
    log=$(logof "$1")
    case ${4:-grep} in
    grep) yard="grep -cF 'Downloaded: QUILLON.ZIP' $log" ;;
    read) yard="$bin/readlimit $log" ;;
    rg) yard="rg -c -F 'User:' $log" ;;
    esac
    xdg=$1
    ratio "$2" "$3" "$noop" "$yard" "truncate -s 0 $1/demo.log" "$(run "$1" env)"
    xdg=
}
for n in $sections; do
    bound=-
    case $n in 10 | 20 | 30) bound=1.2 ;; esac
    every="every $n lines"
    if [ "$n" = mixed ]; then every="of 6 to 31 lines"; fi
    scanratio "$tmp/scan$n" "1. scan, 256 MiB, a section $every: quillon / grep -cF" $bound
    bound=-
    case $n in mixed | 5 | 10 | 20 | 30) bound=1.5 ;; esac
    scanratio "$tmp/scan$n" "   the same: quillon / read() in 128 KiB buffers (read limit)" $bound read
    if command -v rg >/dev/null; then
        bound=-
        if [ "$n" = mixed ]; then bound=0.8; fi
        scanratio "$tmp/scan$n" "   the same: quillon / rg -c -F 'User:'" $bound rg
    fi
done
xdg=$s
ratio "   the same scan, 20 lines: quillon / wc -l" - "$noop" "wc -l $(logof "$s")" \
    "truncate -s 0 $s/demo.log" "$(run "$s" env)"
xdg=
for e in $cliffs; do
    case $e in
    NONE) what="no line ends" ;;
    LONG) what="the middle half one line" ;;
    CR) what="lone CRs as line ends" ;;
    esac
    scanratio "$tmp/scan$e" "   $what: quillon / grep -cF" -
    ratio "   $what / a section every 20 lines, quillon" 2 \
        "truncate -s 0 $s/demo.log" "$(run "$s")" \
        "truncate -s 0 $tmp/scan$e/demo.log" "$(run "$tmp/scan$e")"
done

peak() {
    local i
    for i in 1 2 3 4 5; do
        truncate -s 0 "$1/demo.log"
        XDG_CONFIG_HOME=$1 /usr/bin/time -f '%M' "$bin/quillon" "$1/demo" 2>&1 >/dev/null | tail -1
    done | sort -n | awk '{v[NR] = $1} END {print v[3]}'
}
big=$(peak "$s")
small=$(peak "$m")
printf '%-64s %5d KiB  (%s KiB vs %s KiB; bound 1024)\n' \
    "2. memory: peak RSS, 256 MiB log minus 1 MiB log" "$((big - small))" "$big" "$small"
fi

if [ "$only" = all ]; then
ratio "3. lookup, $lookups matches: 50,000 users / 10 users" 1.5 \
    "truncate -s 0 $tmp/users10/demo.log" "$(run "$tmp/users10")" \
    "truncate -s 0 $tmp/users50k/demo.log" "$(run "$tmp/users50k")"
fi
if want users; then
ratio "3. lookup, $freshmatches matches, 200,000 users: written just before / unchanged" 2 \
    "truncate -s 0 $tmp/still/demo.log" "$(run "$tmp/still")" \
    "$rewriteusers" "$(run "$tmp/fresh")"
fi
if want post; then
ratio "4. posting, $posts messages: 60,000 in area / empty" 1.2 \
    "$restoreempty" "$(run "$disk/empty")" "$restorefull" "$(run "$disk/full")"
fi
if [ "$only" = all ]; then
xdg=$t
ratio "5. start-up, the demo: quillon / grep -cF x on one line" 1.5 \
    "$noop" "grep -cF x $t/tiny.txt" "$restoretiny" "$(run "$t" env)"
xdg=
fi
if want post; then
# 6. The cost of durable posting: the same empty area, the run with its syncs against the
# same run with the syncs left out.
ratio "6. posting, $posts messages, mode @: synced / without syncs" - \
    "$restoreempty" "env XDG_CONFIG_HOME=$disk/empty $nosync $disk/empty/demo" \
    "$restoreempty" "$(run "$disk/empty")"
tsync=$(awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}' "$tmp/tb")
awk -v n="$posts" -v t="$tsync" 'BEGIN {printf "   %.0f messages a second with the syncs (%d in %.1f ms, start-up and scan included)\n", n / t, n, t * 1000}'
fi
if [ "$only" = all ]; then
ratio "7. --new after one call's section: 256 MiB log / 1 KiB log" 1.5 \
    "${restorenew[1]}" "env XDG_CONFIG_HOME=$tmp/new1k $bin/quillon --new $tmp/new1k/demo" \
    "${restorenew[0]}" "env XDG_CONFIG_HOME=$tmp/new256 $bin/quillon --new $tmp/new256/demo"
xdg=$x
ratio "8. --exec true, the demo (5 matches, mode &): with / without" - \
    "$restoreexec" "$bin/quillon $x/demo" "$restoreexec" "$bin/quillon --exec true $x/demo"
xdg=$t
ratio "   the same in mode \"!\", nothing posted" - \
    "$restoretiny" "$bin/quillon $t/demo" "$restoretiny" "$bin/quillon --exec true $t/demo"
xdg=
fi
if want pos; then
xdg=$q
ratio "9. --new, $quiet matches that write nothing: --new / plain run" 1.2 \
    "$noop" "$bin/quillon $q/demo" "$restorepos" "$bin/quillon --new $q/demo"
xdg=$p
ratio "10. --new, $posts matches posted in mode @: --new / plain run" 1.4 \
    "$restoreplainpost" "$bin/quillon $p/demo" "$restorenewpost" "$bin/quillon --new $p/demo"
xdg=
fi
if want missed; then
xdg=$mi
ratio "11. --missed, 100,000 lines ($missedlines listed): --dry-run --missed / --dry-run" 3 \
    "$noop" "$(run "$mi" env) --dry-run" "$noop" "$(run "$mi" env) --dry-run --missed"
xdg=
fi
if [ "$only" != all ]; then exit 0; fi

bench/follow.sh

if [ -x "$bin/scanbench" ]; then
    echo
    echo "Inner loops (Google Benchmark):"
    "$bin/scanbench" --benchmark_min_time=0.2 2>/dev/null | grep -E '^(piece|spot|squeeze|lookup)'
fi
