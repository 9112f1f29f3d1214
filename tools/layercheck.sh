#!/usr/bin/env bash
# Checks the #include lines of every source under SRC against the table of layers: an
# include of another folder's header that the table does not allow is named, and the check
# fails. Files directly in SRC are the folder ".".
#     tools/layercheck.sh [SRC [TABLE]]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=${1:-$here/../src}
table=${2:-$here/layers.table}

find "$src" -name '*.cpp' -o -name '*.h' | sort | while read -r file; do
    rel=${file#"$src"/}
    folder=$(dirname "$rel")
    sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file" |
        while read -r inc; do echo "$rel $folder $inc"; done
done | awk -v table="$table" '
    BEGIN {
        while ((getline line < table) > 0) {
            sub(/#.*/, "", line)
            n = split(line, w, " ")
            if (n == 0) continue
            known[w[1]] = 1
            for (i = 2; i <= n; i++) allow[w[1], w[i]] = 1
        }
    }
    {
        file = $1; folder = $2; inc = $3
        to = inc ~ /\// ? inc : "."
        sub(/\/.*/, "", to)
        if (!(folder in known)) {
            printf "%s: the folder %s is not in %s\n", file, folder, table
            bad = 1
        } else if (to != folder && !allow[folder, "*"] && !allow[folder, to] &&
                   !allow[folder, inc]) {
            printf "%s: includes \"%s\", but %s may not include %s\n", file, inc, folder, to
            bad = 1
        }
    }
    END { exit bad }'
