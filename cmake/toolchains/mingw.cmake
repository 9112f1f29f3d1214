# What the Windows toolchains share: Debian's mingw-w64 cross compiler of QUILLON_TRIPLET
# in its -posix flavour (std::thread and the rest of the C++ library's threads), its
# libraries only, every program linked statically (so that it imports only the DLLs of
# Windows itself, not libwinpthread-1.dll or libstdc++-6.dll), and wine, which runs the
# built programs and the tests on this host.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${QUILLON_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUILLON_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QUILLON_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${QUILLON_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
# Debian's wine command runs both kinds of program (wine64 is not on PATH in Debian 12).
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
