# Cross-compiles for 64-bit ARM Linux (Debian's arm64) with Debian's cross
# compiler (package g++-aarch64-linux-gnu), against Debian's own arm64 C
# library and C++ runtime (libc6-dev:arm64, libstdc++-12-dev:arm64), and runs
# the target's programs under user-mode emulation (package qemu-user). The
# programs that run are linked statically, so the emulator needs no copy of
# the target's libraries.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
set(eight_queens_triple aarch64-linux-gnu)
set(eight_queens_multiarch aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
