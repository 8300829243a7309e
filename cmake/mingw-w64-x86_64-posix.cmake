# Cross-builds for Windows with MinGW-w64's POSIX thread model, whose
# standard library has the std::mutex and std::thread that GoogleTest and the
# Windows test harness need, and the win32 model's lacks: so one build gives
# the package and the test program that tests its very programs. Its
# run-time, winpthread, is linked statically with the rest. GoogleTest is
# found for the target alone, never the host's.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
# GoogleTest's project enables C too.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
