#!/usr/bin/env bash
# Builds the fuzz targets with the preset fuzz (clang, libFuzzer, ASan, UBSan) and runs each
# for SECONDS seconds from its seeds in fuzz/corpus/TARGET, as many side by side as the
# machine has processors. Each target's output is in build-fuzz/logs/TARGET.log.
# Inputs that find new paths collect in build-fuzz/corpus/TARGET. A crash, a leak, undefined
# behaviour, a failed check or an input slower than 10 s stops the script with a failure
# and leaves the input in build-fuzz/findings/.
#
#   fuzz/run.sh SECONDS [TARGET...]      e.g. fuzz/run.sh 20, or fuzz/run.sh 600 scanlog
set -euo pipefail
secs=${1:?usage: fuzz/run.sh SECONDS [TARGET...]}
shift
cd "$(dirname "$0")/.."
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for f in fuzz/*.cpp; do
        t=$(basename "$f" .cpp)
        [ "$t" = replay ] || targets+=("$t")
    done
fi
mkdir -p build-fuzz/findings
# The targets write small files for every input; memory is faster than a disk for that.
if [ -z "${TMPDIR:-}" ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
mkdir -p build-fuzz/logs
slots=$(nproc)
for t in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$slots" ]; do wait -n || true; done
    mkdir -p "build-fuzz/corpus/$t"
    (
        rc=0
        "build-fuzz/fuzz/fuzz_$t" -max_total_time="$secs" -timeout=10 -print_final_stats=1 \
            -artifact_prefix="build-fuzz/findings/$t-" "build-fuzz/corpus/$t" "fuzz/corpus/$t" \
            >"build-fuzz/logs/$t.log" 2>&1 || rc=$?
        echo "$rc" >"build-fuzz/logs/$t.rc"
    ) &
done
wait

failed=0
for t in "${targets[@]}"; do
    rc=$(cat "build-fuzz/logs/$t.rc")
    runs=$(grep -m1 -o 'Done [0-9]* runs in [0-9]* second(s)' "build-fuzz/logs/$t.log" || true)
    echo "== fuzz_$t, ${secs} s: ${runs:-no summary}, exit $rc"
    if [ "$rc" != 0 ]; then
        cat "build-fuzz/logs/$t.log"
        failed=1
    fi
done
exit "$failed"
