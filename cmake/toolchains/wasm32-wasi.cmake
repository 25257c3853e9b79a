# Cross-compiles for WebAssembly, as a WASI preview 1 command, with Debian's
# clang and the wasm32 packages of clang's own major version (wasi-libc,
# libc++-N-dev-wasm32, libc++abi-N-dev-wasm32, libclang-rt-N-dev-wasm32;
# wasm-ld comes with lld), and runs the target's programs under Node.js's
# WASI through the project's own launcher, wasi-run.
#
# CMake 3.25 knows no WASI system: wasi/Platform/WASI.cmake tells it what one
# is. What the target lacks is made up for here rather than in the source:
# - wasi-libc's <signal.h> stops with an error unless the program asks for
#   its emulated signals, which come from a library of their own;
# - libc++abi for wasm32 has no exception support, so nothing may throw.
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/wasi)
set(CMAKE_SYSTEM_NAME WASI)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(eight_queens_triple wasm32-wasi)

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${eight_queens_triple})
set(CMAKE_CXX_COMPILER_TARGET ${eight_queens_triple})
set(CMAKE_C_FLAGS_INIT "-D_WASI_EMULATED_SIGNAL")
set(CMAKE_CXX_FLAGS_INIT "-D_WASI_EMULATED_SIGNAL -fno-exceptions")
set(CMAKE_C_STANDARD_LIBRARIES "-lwasi-emulated-signal")
set(CMAKE_CXX_STANDARD_LIBRARIES "-lwasi-emulated-signal")

set(CMAKE_FIND_ROOT_PATH /usr/lib/${eight_queens_triple} /usr/include/${eight_queens_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wasi/wasi-run)
