# What every Linux cross build shares, included by its toolchain file once
# that has set CMAKE_SYSTEM_PROCESSOR, CMAKE_CROSSCOMPILING_EMULATOR,
# eight_queens_triple and, where Debian publishes the target's own libraries,
# eight_queens_multiarch: Debian's cross compilers for the triple (package
# g++-TRIPLE), and the host's programs where they are.
#
# The cross compilers bring copies of the target's C library and C++ runtime
# of their own, under /usr/TRIPLE, which are updated only when the cross
# toolchain is rebuilt. Debian's own packages for the target
# (libc6-dev:ARCH and libstdc++-N-dev:ARCH, installed beside the host's after
# `dpkg --add-architecture ARCH`) carry every security update, so where the
# toolchain file names their multiarch folder (eight_queens_multiarch, as in
# /usr/lib/aarch64-linux-gnu), the compilers take the headers and libraries
# from there alone: the C++ headers and the C library's for the compiler's
# version, the compiler's own built-in headers, and the start files and
# libraries that the link takes.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${eight_queens_triple}-gcc)
set(CMAKE_CXX_COMPILER ${eight_queens_triple}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${eight_queens_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(NOT eight_queens_multiarch)
  return()
endif()
find_program(eight_queens_cross_compiler ${CMAKE_CXX_COMPILER})
if(NOT eight_queens_cross_compiler)
  return()  # CMake reports the missing compiler itself
endif()
execute_process(COMMAND ${eight_queens_cross_compiler} -dumpversion
                OUTPUT_VARIABLE gcc_version OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${eight_queens_cross_compiler} -print-file-name=include
                OUTPUT_VARIABLE compiler_include OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
set(libraries /usr/lib/${eight_queens_multiarch})
set(gcc_libraries /usr/lib/gcc/${eight_queens_triple}/${gcc_version})
set(cxx_headers /usr/include/c++/${gcc_version})
set(target_headers /usr/include/${eight_queens_multiarch})

# The Debian architecture the packages are for, to name them.
execute_process(COMMAND dpkg-architecture -t ${eight_queens_triple} -q DEB_HOST_ARCH
                OUTPUT_VARIABLE debian_arch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT debian_arch)
  set(debian_arch ${eight_queens_multiarch})
endif()
set(missing "")
if(NOT EXISTS ${libraries}/libc.a OR NOT EXISTS ${target_headers}/bits/libc-header-start.h)
  list(APPEND missing libc6-dev:${debian_arch})
endif()
if(NOT EXISTS ${gcc_libraries}/libstdc++.a OR NOT EXISTS ${target_headers}/c++/${gcc_version})
  list(APPEND missing libstdc++-${gcc_version}-dev:${debian_arch})
endif()
if(missing)
  list(JOIN missing " " missing)
  message(FATAL_ERROR "This build takes the ${debian_arch} C library and C++ runtime from "
                      "Debian's own packages: `dpkg --add-architecture ${debian_arch}`, then "
                      "`apt-get update && apt-get install ${missing}`.")
endif()

set(c_includes "-isystem ${compiler_include} -isystem ${target_headers} -isystem /usr/include")
set(cxx_includes "-isystem ${cxx_headers} -isystem ${target_headers}/c++/${gcc_version}")
string(APPEND cxx_includes " -isystem ${cxx_headers}/backward ${c_includes}")
set(CMAKE_C_FLAGS_INIT "-nostdinc ${c_includes}")
set(CMAKE_CXX_FLAGS_INIT "-nostdinc ${cxx_includes}")
# -B puts a folder before the compiler's own for both start files and libraries.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-B${libraries}/ -B${gcc_libraries}/")
