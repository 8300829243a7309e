# Cross-builds for Linux on aarch64 with Debian's cross compiler
# (g++-aarch64-linux-gnu); the tests run under qemu-user (qemu-user-static), which
# starts the programs too. GoogleTest for aarch64 comes from Debian's multiarch
# libgtest-dev:arm64.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L /usr/aarch64-linux-gnu)
