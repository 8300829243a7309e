# Cross-builds for 32-bit Linux on x86 (i686) with Debian's cross compiler
# (g++-i686-linux-gnu). An x86-64 kernel runs the programs as they are; they
# are started through the cross compiler's own dynamic loader, with its
# libraries, so that no 32-bit libraries need be installed. GoogleTest for
# i686 comes from Debian's multiarch libgtest-dev:i386.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR
    /usr/i686-linux-gnu/lib/ld-linux.so.2 --library-path /usr/i686-linux-gnu/lib)
