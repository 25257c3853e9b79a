# Cross-compiles for IBM Z and LinuxONE (Debian's s390x), with Debian's cross
# compiler (package g++-s390x-linux-gnu), and runs the target's programs under
# user-mode emulation (package qemu-user). The programs that run are linked
# statically, so the emulator needs no copy of the target's libraries.
#
# Debian 12's security updates no longer cover s390x, so its own s390x C
# library is older than the host's and cannot be installed beside it
# (multiarch packages must share one version): the program links the cross
# toolchain's copy, whose version its copyright file names.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x)
set(eight_queens_triple s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
