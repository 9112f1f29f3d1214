# Cross build for 32-bit ARM (Debian's armhf: ARMv7, hard-float) with Debian's
# g++-arm-linux-gnueabihf; the tests run under qemu-user's qemu-arm.
set(QUILLON_TRIPLET arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(QUILLON_DEB_ARCH armhf)
set(QUILLON_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
