# Cross-builds the Windows programs with MinGW-w64's g++ for the processor
# that the including toolchain file names (Debian's g++-mingw-w64-x86-64 or
# g++-mingw-w64-i686), and its gcc for a project that enables C, as
# GoogleTest's does.
set(CMAKE_SYSTEM_NAME Windows)
set(mingw_target ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)
set(CMAKE_CXX_COMPILER ${mingw_target}-g++)
set(CMAKE_C_COMPILER ${mingw_target}-gcc)
set(CMAKE_RC_COMPILER ${mingw_target}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_target})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The C++ and GCC run-times linked statically and no link time in the PE
# header (WindowsPackage.cmake says why).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")
