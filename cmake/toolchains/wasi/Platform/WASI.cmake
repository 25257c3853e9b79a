# What CMake needs to know of WASI, which it does not know itself: its
# programs are WebAssembly modules, named .wasm, linked with static
# libraries only. Found through CMAKE_MODULE_PATH, which the toolchain file
# wasm32-wasi.cmake sets.
set(WASI 1)
set(CMAKE_EXECUTABLE_SUFFIX .wasm)
set(CMAKE_STATIC_LIBRARY_PREFIX lib)
set(CMAKE_STATIC_LIBRARY_SUFFIX .a)
set(CMAKE_FIND_LIBRARY_PREFIXES lib)
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
