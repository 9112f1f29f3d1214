#!/bin/sh
# Makes the two Windows zips, quillon-VERSION-win64.zip in build-win64/ and
# quillon-VERSION-win32.zip in build-win32/, each through its preset (cross-compiled with
# Debian's mingw-w64 -posix compilers), and prints their paths. Each holds quillon.exe and
# msglist.exe, stripped, the README, the licence, and each manual as text and as HTML; the
# text files have DOS line ends, as Windows' own editors like them.
set -eu
cd "$(dirname "$0")/.."
version=$(sed -n 's/^project(quillon VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
dos() {
    sed 's/$/\r/'
}
for arch in win64 win32; do
    case $arch in
    win64) triplet=x86_64-w64-mingw32 ;;
    win32) triplet=i686-w64-mingw32 ;;
    esac
    cmake --preset "$arch" >/dev/null
    cmake --build "build-$arch" --target quillon msglist
    name=quillon-$version-$arch
    dir=build-$arch/zip/$name
    rm -rf "build-$arch/zip" "build-$arch/$name.zip"
    mkdir -p "$dir"
    for p in quillon msglist; do
        "$triplet-strip" -o "$dir/$p.exe" "build-$arch/$p.exe"
    done
    dos <README.md >"$dir/README.txt"
    dos <LICENSE >"$dir/LICENSE.txt"
    for page in doc/*.1; do
        n=$(basename "$page" .1)
        groff -man -Tutf8 -P-c "$page" | col -bx | dos >"$dir/$n.txt"
        groff -man -Thtml "$page" >"$dir/$n.html"
    done
    (cd "build-$arch/zip" && zip -qrX "../$name.zip" "$name")
done
ls build-win64/quillon-*-win64.zip build-win32/quillon-*-win32.zip
