# Cross build for 64-bit Windows (x86_64) with Debian's g++-mingw-w64-x86-64-posix; the
# programs and tests run under wine.
set(QUILLON_TRIPLET x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QUILLON_WIN_ARCH win64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
