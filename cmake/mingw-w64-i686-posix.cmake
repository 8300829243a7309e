# Cross-builds the 32-bit Windows programs with MinGW-w64's POSIX thread
# model, as mingw-w64-x86_64-posix.cmake does the 64-bit ones, for the
# Windows test program. Wine runs them with wine32:i386.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-i686.cmake)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
