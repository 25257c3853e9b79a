# Cross-compiles for 64-bit little-endian IBM POWER Linux, POWER8 and later
# (Debian's ppc64el), with Debian's cross compiler (package
# g++-powerpc64le-linux-gnu), against Debian's own ppc64el C library and C++
# runtime (libc6-dev:ppc64el, libstdc++-12-dev:ppc64el), and runs the target's
# programs under user-mode emulation (package qemu-user). The programs that
# run are linked statically, so the emulator needs no copy of the target's
# libraries.
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-ppc64le)
set(eight_queens_triple powerpc64le-linux-gnu)
set(eight_queens_multiarch powerpc64le-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
