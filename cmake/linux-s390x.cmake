# Cross-builds for Linux on s390x with Debian's cross compiler
# (g++-s390x-linux-gnu); the tests run under qemu-user (qemu-user-static), which
# starts the programs too. GoogleTest for s390x comes from Debian's multiarch
# libgtest-dev:s390x.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE s390x-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x-static -L /usr/s390x-linux-gnu)
