# What every Linux cross build shares, included by its toolchain file once
# that has set CMAKE_SYSTEM_PROCESSOR, CMAKE_CROSSCOMPILING_EMULATOR and
# eight_queens_triple: Debian's cross compilers for the triple (package
# g++-TRIPLE), which find the target's headers and libraries under
# /usr/TRIPLE, and the host's programs where they are.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${eight_queens_triple}-gcc)
set(CMAKE_CXX_COMPILER ${eight_queens_triple}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${eight_queens_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
