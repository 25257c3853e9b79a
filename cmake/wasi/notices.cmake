# Writes THIRD-PARTY-NOTICES.txt, which the WebAssembly .tar.gz holds beside
# eight-queens.wasm and eight-queens.html, once the program is linked: the
# copyright lines and licences of the runtimes that the link took into the
# module (the WASI C library, and LLVM's libc++, libc++abi and compiler-rt
# builtins), with the Debian source package and version each was built from,
# and of the terminal library that the page inlines, with its version. Run
# with `cmake -P` by the build, as wasi.cmake sets it up:
#
#   cmake -D map=LINK_MAP -D build_dir=DIR -D terminal=PACKAGE_DIR
#         -D output=FILE -D missing=FILE -P notices.cmake
#
# Every fact comes from the build machine: the runtimes' from its package
# database and their packages' copyright files (see linked-runtimes.cmake),
# the Apache License's text from /usr/share/common-licenses, the terminal
# library's from its own package.json and LICENSE as npm installed them.
# Where one cannot be found, the file says so, and `missing` says what is
# missing, so that packing stops.

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../linked-runtimes.cmake)

# The first stanza of a copyright file in Debian's format, which covers the
# whole source ("Files: *"), and the licence paragraph it names, if it gives
# one apart.
function(whole_source_stanza copyright out)
  file(READ ${copyright} text)
  string(REGEX REPLACE "\n[ \t]*\n([ \t]*\n)*" "\n\n" text "${text}\n\n")
  set(${out} "" PARENT_SCOPE)
  if(NOT text MATCHES "(^|\n\n)(Files: \\*\n([^\n]|\n[^\n])*)\n\n")
    return()
  endif()
  set(${out} "${CMAKE_MATCH_2}" PARENT_SCOPE)
endfunction()

eight_queens_linked_runtimes(${map} ${build_dir} linked)
set(missing_facts "${linked_missing}")
set(apache_text /usr/share/common-licenses/Apache-2.0)
set(sections "")
set(number 0)
foreach(source IN LISTS linked_sources)
  set(copyright ${linked_${source}_copyright})
  if(NOT EXISTS ${copyright})
    continue()
  endif()
  if(source STREQUAL "wasi-libc")
    set(component "The WASI C library, wasi-libc, with musl's code")
    set(terms "Its copyright lines and licences, as Debian's copyright file gives them:")
    file(READ ${copyright} notices)
  elseif(source MATCHES "^llvm-toolchain-[0-9]+$")
    set(component "LLVM's runtime libraries: libc++, libc++abi and compiler-rt's builtins")
    whole_source_stanza(${copyright} stanza)
    if(NOT stanza MATCHES "LLVM Exceptions to the Apache 2.0 License")
      list(APPEND missing_facts "the LLVM exceptions to the Apache License in ${copyright}")
      continue()
    endif()
    if(NOT EXISTS ${apache_text})
      list(APPEND missing_facts "${apache_text}, the Apache License's text")
      continue()
    endif()
    file(READ ${apache_text} apache)
    set(terms "Licence: Apache-2.0 WITH LLVM-exception. Their copyright line and the LLVM
      exceptions, as Debian's copyright file gives them, then the Apache License, version
      2.0, in full:")
    set(notices "${stanza}\n\n${apache}")
  else()
    list(APPEND missing_facts "the licence of ${linked_${source}_origin}")
    continue()
  endif()
  math(EXPR number "${number} + 1")
  eight_queens_wrap("Built from ${linked_${source}_origin}. ${terms}" "" origin)
  string(APPEND sections "\n\n${number}. ${component}\n\n${origin}\n\n${notices}")
endforeach()

# The terminal library, as npm installed it from the lockfile.
set(manifest ${terminal}/package.json)
set(terminal_license ${terminal}/LICENSE)
if(EXISTS ${manifest} AND EXISTS ${terminal_license})
  file(READ ${manifest} manifest)
  string(JSON name ERROR_VARIABLE no_name GET "${manifest}" name)
  string(JSON version ERROR_VARIABLE no_version GET "${manifest}" version)
  string(JSON license ERROR_VARIABLE no_license GET "${manifest}" license)
  if(no_name OR no_version OR no_license)
    list(APPEND missing_facts "the name, version or licence in ${terminal}/package.json")
  else()
    file(READ ${terminal_license} text)
    math(EXPR number "${number} + 1")
    eight_queens_wrap("eight-queens.html inlines the npm package ${name}, version ${version},
      under the ${license} licence, whose text, from the package's own LICENSE file,
      follows:" "" origin)
    string(APPEND sections "\n\n${number}. xterm.js, the page's terminal\n\n${origin}\n\n${text}")
  endif()
else()
  list(APPEND missing_facts "the terminal library's package.json and LICENSE in ${terminal}")
endif()

eight_queens_write_notices(${output} ${missing} "what the module and the page carry"
                           "${missing_facts}" "Third-party notices for eight-queens.wasm and eight-queens.html

eight-queens.wasm is the eight-queens program, under the MIT licence (see
LICENSE), linked with the runtime libraries below, which Debian's WebAssembly
packages put into every WASI program that clang builds. eight-queens.html
holds that same module and runs it with the terminal library below.${sections}")
