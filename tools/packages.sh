#!/bin/sh
# Makes the three Debian packages: amd64 in build/, arm64 in build-arm64/ and armhf in
# build-armhf/, each through its own workflow preset (the ARM ones cross-compiled with
# Debian's g++-aarch64-linux-gnu and g++-arm-linux-gnueabihf), and prints their paths.
set -eu
cd "$(dirname "$0")/.."
for preset in package package-arm64 package-armhf; do
    cmake --workflow --preset "$preset"
done
ls build/quillon_*_amd64.deb build-arm64/quillon_*_arm64.deb build-armhf/quillon_*_armhf.deb
