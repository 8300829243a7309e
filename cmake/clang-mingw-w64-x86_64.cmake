# Cross-builds the Windows programs with clang and lld on MinGW-w64: its
# headers and run-time, and the C++ library of its GCC's POSIX thread model
# (mingw-w64-x86_64-posix.cmake says why); the library's directory is asked
# of that GCC, as clang does not find it by itself. clang compiles C too, for a project that enables it, as
# GoogleTest's does, which is found for the target alone, never the host's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER clang)
set(CMAKE_C_COMPILER_TARGET x86_64-w64-mingw32)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
execute_process(COMMAND x86_64-w64-mingw32-g++-posix -print-libgcc-file-name
    OUTPUT_VARIABLE mingw_libgcc OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
get_filename_component(mingw_gcc_directory ${mingw_libgcc} DIRECTORY)
set(mingw_cxx_headers ${mingw_gcc_directory}/include/c++)
set(CMAKE_CXX_FLAGS_INIT "-isystem ${mingw_cxx_headers} -isystem ${mingw_cxx_headers}/x86_64-w64-mingw32 -isystem ${mingw_cxx_headers}/backward")
# As with GCC: the C++ and GCC run-times linked statically and no link time
# in the PE header; and the thread model's library, winpthread, which clang
# does not link by itself.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld -L${mingw_gcc_directory} -static -pthread -Wl,--no-insert-timestamp")
