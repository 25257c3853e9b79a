# Cross-compiles for a Linux target of the table cmake/linux-targets.txt:
# the row whose Debian name EIGHT_QUEENS_LINUX_TARGET gives, as each
# linux-NAME preset sets it. Debian's cross compilers for the row's triple
# (package g++-TRIPLE) build, and the row's qemu (package qemu-user) runs the
# target's programs and tests, on the row's oldest processor, so that a
# program needing a newer one fails here. The programs that run are linked
# statically, so the emulator needs no copy of the target's libraries.
#
# The cross compilers bring copies of the target's C library and C++ runtime
# of their own, under /usr/TRIPLE, which are updated only when the cross
# toolchain is rebuilt. Debian's own packages for the target
# (libc6-dev:ARCH and libstdc++-N-dev:ARCH, installed beside the host's after
# `dpkg --add-architecture ARCH`) carry every security update, so where the
# row names their multiarch folder (as in /usr/lib/aarch64-linux-gnu), the
# compilers take the headers and libraries from there alone: the C++ headers
# and the C library's for the compiler's version, the compiler's own built-in
# headers, and the start files and libraries that the link takes.
if(NOT EIGHT_QUEENS_LINUX_TARGET)
  message(FATAL_ERROR "This toolchain builds for the Linux target that EIGHT_QUEENS_LINUX_TARGET "
                      "names, as a linux-NAME preset sets it")
endif()
# CMake's own checks compile in projects of their own, which read this file
# again: the target goes with them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES EIGHT_QUEENS_LINUX_TARGET)
include(${CMAKE_CURRENT_LIST_DIR}/../linux-targets.cmake)
eight_queens_linux_targets_read()
eight_queens_linux_target(${EIGHT_QUEENS_LINUX_TARGET})
if(NOT eight_queens_target_debian)
  list(JOIN eight_queens_linux_targets ", " names)
  message(FATAL_ERROR "cmake/linux-targets.txt has no row for ${EIGHT_QUEENS_LINUX_TARGET} "
                      "(its rows are ${names})")
endif()
set(triple ${eight_queens_target_triple})
set(multiarch ${eight_queens_target_multiarch})

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${eight_queens_target_processor})
set(CMAKE_C_COMPILER ${triple}-gcc)
set(CMAKE_CXX_COMPILER ${triple}-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR ${eight_queens_target_qemu} -cpu ${eight_queens_target_cpu})

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(NOT multiarch)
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
set(libraries /usr/lib/${multiarch})
set(gcc_libraries /usr/lib/gcc/${triple}/${gcc_version})
set(cxx_headers /usr/include/c++/${gcc_version})
set(target_headers /usr/include/${multiarch})

set(debian_arch ${EIGHT_QUEENS_LINUX_TARGET})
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
