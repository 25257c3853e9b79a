# Cross-compiles for 64-bit RISC-V Linux, rv64gc (Debian's riscv64), with
# Debian's cross compiler (package g++-riscv64-linux-gnu), and runs the
# target's programs under user-mode emulation (package qemu-user). The
# programs that run are linked statically, so the emulator needs no copy of
# the target's libraries.
#
# riscv64 is a ports architecture in Debian 12, whose archive has no riscv64
# packages to install beside the host's: the program links the cross
# toolchain's C library, whose version its copyright file names.
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-riscv64)
set(eight_queens_triple riscv64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
