# Cross-compiles for 32-bit x86 Linux, i686 and later (Debian's i386), with
# Debian's cross compiler (package g++-i686-linux-gnu), against Debian's own
# i386 C library and C++ runtime (libc6-dev:i386, libstdc++-12-dev:i386, in
# the multiarch folders named i386-linux-gnu), and runs the target's programs
# under user-mode emulation (package qemu-user). The programs that run are
# linked statically, so the emulator needs no copy of the target's libraries.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-i386)
set(eight_queens_triple i686-linux-gnu)
set(eight_queens_multiarch i386-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
