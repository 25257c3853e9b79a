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

# What the link takes, from the packages of clang's own major version: stop
# and name those that are missing.
find_program(eight_queens_clang ${CMAKE_CXX_COMPILER})
if(eight_queens_clang)
  execute_process(COMMAND ${eight_queens_clang} -dumpversion
                  OUTPUT_VARIABLE clang_version OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX REPLACE "\\..*" "" clang_major "${clang_version}")
  set(llvm /usr/lib/llvm-${clang_major}/lib)
  set(missing "")
  foreach(needed "/usr/lib/${eight_queens_triple}/libc.a:wasi-libc"
                 "${llvm}/${eight_queens_triple}/libc++.a:libc++-${clang_major}-dev-wasm32"
                 "${llvm}/${eight_queens_triple}/libc++abi.a:libc++abi-${clang_major}-dev-wasm32"
                 "${llvm}/clang/${clang_version}/lib/wasi:libclang-rt-${clang_major}-dev-wasm32")
    string(REGEX MATCH "^([^:]+):(.+)$" _ "${needed}")
    if(NOT EXISTS ${CMAKE_MATCH_1})
      list(APPEND missing ${CMAKE_MATCH_2})
    endif()
  endforeach()
  find_program(eight_queens_wasm_ld NAMES wasm-ld-${clang_major} wasm-ld)
  if(NOT eight_queens_wasm_ld)
    list(APPEND missing lld)
  endif()
  if(missing)
    list(JOIN missing " " missing)
    message(FATAL_ERROR "The WebAssembly build needs clang's wasm32 libraries and linker: "
                        "`apt-get install ${missing}`")
  endif()
endif()

set(CMAKE_FIND_ROOT_PATH /usr/lib/${eight_queens_triple} /usr/include/${eight_queens_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wasi/wasi-run)
