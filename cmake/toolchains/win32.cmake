# Cross build for 32-bit Windows (i686) with Debian's g++-mingw-w64-i686-posix; the
# programs and tests run under wine (wine32).
set(QUILLON_TRIPLET i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QUILLON_WIN_ARCH win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
