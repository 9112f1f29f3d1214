# Cross build for 64-bit ARM (Debian's arm64) with Debian's g++-aarch64-linux-gnu; the
# tests run under qemu-user's qemu-aarch64.
set(QUILLON_TRIPLET aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(QUILLON_DEB_ARCH arm64)
set(QUILLON_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
