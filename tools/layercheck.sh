#!/usr/bin/env bash
# Checks the #include lines of every source under SRC against the table of layers: an
# include of another folder's header that the table does not allow is named, and the check
# fails. Both forms are read: "dos/dfile.h" and <dos/dfile.h> (SRC is a public include
# directory, so either reaches it); an angle include whose first component is no folder of
# SRC is a header of the system or the library, which this check leaves alone. Files
# directly in SRC are the folder ".". The table itself must be one-way: each folder a line
# allows must stand on an earlier line, so that no cycle can be written into it.
#     tools/layercheck.sh [SRC [TABLE]]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=${1:-$here/../src}
table=${2:-$here/layers.table}

find "$src" -name '*.cpp' -o -name '*.h' | sort | while read -r file; do
    rel=${file#"$src"/}
    folder=$(dirname "$rel")
    sed -n -e 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/"\1"/p' \
        -e 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*<\([^>]*\)>.*/<\1>/p' "$file" |
        while read -r inc; do
            name=${inc:1:${#inc}-2}
            # An angle include reaches SRC only through a folder of it.
            if [[ $inc == "<"* ]] && { [[ $name != */* ]] || [ ! -d "$src/${name%%/*}" ]; }; then
                continue
            fi
            echo "$rel $folder $name $inc"
        done
done | awk -v table="$table" '
    BEGIN {
        while ((getline line < table) > 0) {
            lineno++
            sub(/#.*/, "", line)
            n = split(line, w, " ")
            if (n == 0) continue
            for (i = 2; i <= n; i++) {
                to = w[i]
                if (to ~ /\.h$/) sub(/\/[^\/]*$/, "", to)
                if (to != "*" && !(to in known)) {
                    printf "%s:%d: %s may include %s, which does not stand on an earlier line " \
                           "(the layers would not be one-way)\n", table, lineno, w[1], w[i]
                    bad = 1
                }
                allow[w[1], w[i]] = 1
            }
            known[w[1]] = 1
        }
    }
    {
        file = $1; folder = $2; inc = $3; shown = $4
        to = inc ~ /\// ? inc : "."
        sub(/\/.*/, "", to)
        if (!(folder in known)) {
            printf "%s: the folder %s is not in %s\n", file, folder, table
            bad = 1
        } else if (to != folder && !allow[folder, "*"] && !allow[folder, to] &&
                   !allow[folder, inc]) {
            printf "%s: includes %s, but %s may not include %s\n", file, shown, folder, to
            bad = 1
        }
    }
    END { exit bad }'
