# Cross-compiles for 32-bit ARM Linux with the soft-float ABI, ARMv5TE and
# later (Debian's armel), with Debian's cross compiler (package
# g++-arm-linux-gnueabi), and runs the target's programs under user-mode
# emulation (package qemu-user). The programs that run are linked statically,
# so the emulator needs no copy of the target's libraries.
#
# Debian 12's security updates no longer cover armel, so its own armel C
# library is older than the host's and cannot be installed beside it
# (multiarch packages must share one version): the program links the cross
# toolchain's copy, whose version its copyright file names.
set(CMAKE_SYSTEM_PROCESSOR armv5tel)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm)
set(eight_queens_triple arm-linux-gnueabi)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
