# Cross-compiles for 32-bit ARMv7 Linux with hardware floating point (Debian's
# armhf) with Debian's cross compiler (package g++-arm-linux-gnueabihf),
# against Debian's own armhf C library and C++ runtime (libc6-dev:armhf,
# libstdc++-12-dev:armhf), and runs the target's programs under user-mode
# emulation (package qemu-user). The programs that run are linked statically,
# so the emulator needs no copy of the target's libraries.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm)
set(eight_queens_triple arm-linux-gnueabihf)
set(eight_queens_multiarch arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
