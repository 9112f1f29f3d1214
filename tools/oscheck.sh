#!/usr/bin/env bash
# Checks that only the platform table, SRC/os, speaks to the system: no source elsewhere
# under SRC includes a system header of files, processes, signals, terminals and clocks, or
# names one of the system's types and constants (struct stat and its st_ fields, S_IS*,
# O_*, SIG*). Each one found is named, and the check fails.
#     tools/oscheck.sh [SRC]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=${1:-$here/../src}

headers='fcntl\.h|unistd\.h|sys/[^>]*|termios\.h|signal\.h|csignal|poll\.h|spawn\.h|pthread\.h|dirent\.h|langinfo\.h|strings\.h'
names='struct[[:space:]]+stat\b|\bst_[a-z]+|\bS_IS[A-Z]+|\bO_[A-Z]+|\bSIG[A-Z]+'
bad=0
while read -r file; do
    rel=${file#"$src"/}
    [[ $rel == os/* ]] && continue
    while IFS=: read -r line text; do
        echo "$rel:$line: includes $(grep -oE "<[^>]*>" <<<"$text"); only os/ speaks to the system"
        bad=1
    done < <(grep -nE "^[[:space:]]*#[[:space:]]*include[[:space:]]*<($headers)>" "$file" || true)
    while IFS=: read -r line text; do
        echo "$rel:$line: names $(grep -oE "$names" <<<"$text" | head -1); only os/ speaks to the system"
        bad=1
    done < <(grep -nE "$names" "$file" || true)
done < <(find "$src" -name '*.cpp' -o -name '*.h' | sort)
exit $bad
