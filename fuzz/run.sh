#!/usr/bin/env bash
# Builds the fuzz targets with the preset fuzz (clang, libFuzzer, ASan, UBSan) and runs each
# for SECONDS seconds, one after the other, from its seeds in fuzz/corpus/TARGET.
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
for t in "${targets[@]}"; do
    mkdir -p "build-fuzz/corpus/$t"
    echo "== fuzz_$t, ${secs} s"
    "build-fuzz/fuzz/fuzz_$t" -max_total_time="$secs" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="build-fuzz/findings/$t-" "build-fuzz/corpus/$t" "fuzz/corpus/$t"
done
