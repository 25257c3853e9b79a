# Writes THIRD-PARTY-NOTICES.txt, which the .zip holds and the installer
# installs beside the program, once the program is linked: the copyright
# lines and licences of the runtimes that the link took into eight-queens.exe
# (the MinGW-w64 runtime and winpthreads, and GCC's runtime libraries), with
# the Debian source package and version each was built from, in Windows line
# ends. Run with `cmake -P` by the build, as windows.cmake sets it up:
#
#   cmake -D map=LINK_MAP -D build_dir=DIR -D output=FILE -D missing=FILE -P notices.cmake
#
# Every fact comes from the build machine's package database and the
# copyright files of the packages the libraries come from (see
# linked-runtimes.cmake). Where one cannot be found, the file says so, and
# `missing` says what is missing, so that packing stops.

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../linked-runtimes.cmake)

eight_queens_linked_runtimes(${map} ${build_dir} linked)
set(missing_facts "${linked_missing}")
set(sections "")
set(number 0)
foreach(source IN LISTS linked_sources)
  set(copyright ${linked_${source}_copyright})
  if(NOT EXISTS ${copyright})
    continue()
  endif()
  if(source STREQUAL "mingw-w64")
    set(component "The MinGW-w64 runtime and winpthreads")
    eight_queens_copyright_stanzas(${copyright} "${eight_queens_mingw_runtime_files}" notices _)
    set(terms "Their copyright lines and licences, as Debian's copyright file gives them:")
    set(licence "")
  elseif(source MATCHES "^gcc-[0-9]+$")
    set(component "GCC's runtime libraries, libstdc++ and libgcc")
    eight_queens_gcc_notices(${copyright} copyright_line exception)
    if(NOT copyright_line OR NOT exception)
      list(APPEND missing_facts "GCC's copyright line and runtime exception in ${copyright}")
      continue()
    endif()
    set(terms "Copyright (C) ${copyright_line}")
    eight_queens_wrap("Licence: GPL-3.0-or-later WITH GCC-exception-3.1, that is, version 3
      of the GNU General Public License (https://www.gnu.org/licenses/gpl-3.0.html), or
      any later version, with version 3.1 of the GCC Runtime Library Exception, which
      lets a program that GCC has compiled carry GCC's runtime libraries under terms of
      the program's own. The exception:" "" licence)
    set(licence "\n\n${licence}")
    set(notices "${exception}")
  else()
    list(APPEND missing_facts "the licence of ${linked_${source}_origin}")
    continue()
  endif()
  math(EXPR number "${number} + 1")
  eight_queens_wrap("Built from ${linked_${source}_origin}. ${terms}" "" origin)
  string(APPEND sections "\n\n${number}. ${component}\n\n${origin}${licence}\n\n${notices}")
endforeach()

eight_queens_write_notices(${output} ${missing} "the runtimes linked into the program"
                           "${missing_facts}" "Third-party notices for eight-queens.exe

eight-queens.exe is the eight-queens program, under the MIT licence (see
LICENSE), linked with the runtime libraries below, which Debian's MinGW-w64
cross compilers put into every program they build.${sections}" CRLF)
