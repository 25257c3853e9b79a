# What a statically linked program carries besides its own code, as the
# build machine's package database tells it. Included by the scripts that
# write the notices of a static program's packages when it is built,
# cmake/debian/copyright.cmake, cmake/windows/notices.cmake and
# cmake/wasi/notices.cmake, all run with `cmake -P`, and by the bill of
# materials, cmake/sbom.cmake, at pack time.
#
# eight_queens_linked_runtimes(MAP BUILD_DIR PREFIX) reads the program's link
# map (the linker's -Map file) and sets, in the caller's scope:
# - PREFIX_sources: the source packages whose code the link took from outside
#   the build folder, such as glibc or gcc-12;
# - for each SOURCE among them, PREFIX_SOURCE_versions (the versions, one in
#   a consistent build), PREFIX_SOURCE_packages (the binary packages, with
#   their architecture), PREFIX_SOURCE_copyright (their copyright file) and
#   PREFIX_SOURCE_origin (all of that in words, for the notices: "Debian's
#   source package gcc-12, version 12.2.0-14+deb12u1 (by way of gcc-mingw-w64
#   25.2), from the build machine's gcc-mingw-w64-i686-posix"), where the
#   "by way of" names the sources of packages that incorporate SOURCE's code;
# - PREFIX_missing: what could not be found (no dpkg, a linked file that no
#   package owns, or its package's copyright file), or nothing.
#
# Each file that the link loaded belongs to one package (dpkg -S, asked once
# for them all by eight_queens_debian_owners, below). Its code
# comes from that package's source at its version, unless the package says
# it incorporates another's (Built-Using), as the cross compilers' copies of
# a library do: then from the source that Built-Using names. Where it names
# several (a cross toolchain built with others' sources), it is the one that
# the package the copy stands for (its name without -ARCH-cross) comes from.

function(eight_queens_linked_runtimes map build_dir prefix)
  set(missing "")
  find_program(dpkg_query dpkg-query)
  if(NOT dpkg_query)
    set(${prefix}_missing "dpkg-query, which names the package that each linked library comes from"
        PARENT_SCOPE)
    return()
  endif()

  # GNU ld's map names each file it loaded on a line of its own; wasm-ld's,
  # the file of each piece of code and data it placed, in its "In" column.
  set(wasm_ld_input "^ +[-0-9a-f]+ +[0-9a-f]+ +[0-9a-f]+ +(/[^:(]+).*$")
  file(STRINGS ${map} loaded REGEX "^LOAD /")
  if(NOT loaded)
    file(STRINGS ${map} loaded REGEX "${wasm_ld_input}")
  endif()
  list(TRANSFORM loaded REPLACE "^LOAD " "")
  list(TRANSFORM loaded REPLACE "${wasm_ld_input}" "\\1")
  list(REMOVE_DUPLICATES loaded)
  file(REAL_PATH ${build_dir} build_dir)
  set(files "")
  foreach(path IN LISTS loaded)
    file(REAL_PATH ${path} path)
    string(FIND "${path}" "${build_dir}/" in_build)
    if(NOT in_build EQUAL 0)
      list(APPEND files ${path})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES files)

  eight_queens_debian_owners(${files})
  set(sources "")
  foreach(path IN LISTS files)
    if(NOT owner_${path})
      list(APPEND missing "a package that owns ${path}")
      continue()
    endif()
    set(package ${owner_${path}})
    string(REGEX REPLACE ":.*$" "" name ${package})
    execute_process(COMMAND ${dpkg_query} --show
                            "--showformat=\${source:Package}|\${source:Version}|\${Built-Using}"
                            ${package}
                    OUTPUT_VARIABLE fields COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE "|" ";" fields "${fields}")
    list(GET fields 0 source)
    list(GET fields 1 version)
    list(GET fields 2 built_using)
    if(built_using)
      string(REGEX MATCHALL "[^ ,]+ \\(= [^)]+\\)" built_from "${built_using}")
      list(LENGTH built_from count)
      if(count GREATER 1)
        string(REGEX REPLACE "-[a-z0-9]+-cross$" "" stands_for ${name})
        # Installed for several architectures, it is listed once for each.
        execute_process(COMMAND ${dpkg_query} --show "--showformat=\${source:Package}\n"
                                ${stands_for}
                        OUTPUT_VARIABLE stands_for_source ERROR_QUIET)
        string(REGEX REPLACE "\n.*" "" stands_for_source "${stands_for_source}")
        list(FILTER built_from INCLUDE REGEX "^${stands_for_source} ")
        list(LENGTH built_from count)
      endif()
      if(NOT count EQUAL 1)
        list(APPEND missing "the source of ${path}, among those ${package} is built using")
        continue()
      endif()
      string(REGEX MATCH "^([^ ]+) \\(= ([^)]+)\\)$" _ "${built_from}")
      list(APPEND ${CMAKE_MATCH_1}_via "${source} ${version}")
      set(source ${CMAKE_MATCH_1})
      set(version ${CMAKE_MATCH_2})
    endif()

    list(APPEND sources ${source})
    list(APPEND ${source}_versions ${version})
    list(APPEND ${source}_packages ${package})
    set(${source}_copyright /usr/share/doc/${name}/copyright)
  endforeach()

  list(REMOVE_DUPLICATES sources)
  foreach(source IN LISTS sources)
    list(REMOVE_DUPLICATES ${source}_versions)
    list(REMOVE_DUPLICATES ${source}_packages)
    list(SORT ${source}_packages)
    if(NOT EXISTS ${${source}_copyright})
      list(APPEND missing ${${source}_copyright})
    endif()
    list(JOIN ${source}_versions " and " versions)
    set(origin "Debian's source package ${source}, version ${versions}")
    if(${source}_via)
      list(REMOVE_DUPLICATES ${source}_via)
      list(JOIN ${source}_via " and " via)
      string(APPEND origin " (by way of ${via})")
    endif()
    list(JOIN ${source}_packages ", " packages)
    string(APPEND origin ", from the build machine's ${packages}")
    foreach(item versions packages copyright)
      set(${prefix}_${source}_${item} ${${source}_${item}} PARENT_SCOPE)
    endforeach()
    set(${prefix}_${source}_origin "${origin}" PARENT_SCOPE)
  endforeach()
  set(${prefix}_sources ${sources} PARENT_SCOPE)
  list(JOIN missing ", " missing)
  set(${prefix}_missing "${missing}" PARENT_SCOPE)
endfunction()

# eight_queens_debian_owners(PATH...) sets owner_PATH, for each PATH, to the
# package (package, or package:arch) that owns the file it names, or to
# nothing where none does: dpkg is asked once for them all. With merged
# /usr, dpkg knows some files of /usr/bin and /usr/lib by their path
# without /usr, such as /bin/tar for /usr/bin/tar.
function(eight_queens_debian_owners)
  set(paths "")
  foreach(path IN LISTS ARGN)
    file(REAL_PATH ${path} real)
    list(APPEND paths ${real})
    set(real_${path} ${real})
  endforeach()
  list(REMOVE_DUPLICATES paths)
  set(asked ${paths})
  foreach(path IN LISTS paths)
    if(path MATCHES "^/usr(/(s?bin|lib[^/]*)/.*)$")
      list(APPEND asked ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(found "")
  if(asked)
    execute_process(COMMAND dpkg-query --search ${asked} OUTPUT_VARIABLE found ERROR_QUIET)
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${found}")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ ,]+)(, [^:]+)?: (/.*)$")
      set(owner_of_${CMAKE_MATCH_3} ${CMAKE_MATCH_1})
    endif()
  endforeach()
  foreach(path IN LISTS ARGN)
    set(real ${real_${path}})
    set(owner "${owner_of_${real}}")
    if(NOT owner AND real MATCHES "^/usr(/.*)$")
      set(owner "${owner_of_${CMAKE_MATCH_1}}")
    endif()
    set(owner_${path} "${owner}" PARENT_SCOPE)
  endforeach()
endfunction()

# eight_queens_copyright_stanzas(COPYRIGHT PATTERN OUT_TEXT OUT_NAMES) reads
# a copyright file in Debian's format: OUT_TEXT is its Files stanzas that
# name a pattern matching the regular expression PATTERN (the packaging's
# own, debian/*, never count) and give a licence, followed by the licence
# paragraphs of the licences those name; OUT_NAMES, those licences' names.
function(eight_queens_copyright_stanzas copyright pattern out_text out_names)
  file(READ ${copyright} text)
  string(REGEX REPLACE "\n[ \t]*\n([ \t]*\n)*" "\n\n" text "${text}\n\n")
  set(stanzas "")
  set(named "")
  set(given "")
  while(text)
    string(FIND "${text}" "\n\n" end)
    string(SUBSTRING "${text}" 0 ${end} stanza)
    math(EXPR end "${end} + 2")
    string(SUBSTRING "${text}" ${end} -1 text)
    if(stanza MATCHES "^Files:(([^\n]|\n[ \t])*)")
      string(REGEX MATCHALL "[^ \t\n]+" patterns "${CMAKE_MATCH_1}")
      list(FILTER patterns INCLUDE REGEX "${pattern}")
      list(FILTER patterns EXCLUDE REGEX "^debian/")
      if(patterns AND stanza MATCHES "\nLicense: ([^\n]+)")
        string(APPEND stanzas "${stanza}\n\n")
        string(REGEX MATCHALL "[^ ]+" names "${CMAKE_MATCH_1}")
        list(REMOVE_ITEM names and or)
        list(APPEND named ${names})
      endif()
    elseif(stanza MATCHES "^License: ([^\n]+)\n")
      list(APPEND given "${CMAKE_MATCH_1}")
      set(license_${CMAKE_MATCH_1} "${stanza}")
    endif()
  endwhile()
  set(kept_licenses "")
  foreach(name IN LISTS given)
    if(name IN_LIST named)
      string(APPEND kept_licenses "${license_${name}}\n\n")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES named)
  set(${out_text} "${stanzas}${kept_licenses}" PARENT_SCOPE)
  set(${out_names} "${named}" PARENT_SCOPE)
endfunction()

# What of Debian's mingw-w64 source a static Windows program carries: the
# MinGW-w64 runtime (mingw-w64-crt) and winpthreads, and the source's
# default stanza, as the patterns of its copyright file name them.
set(eight_queens_mingw_runtime_files
    "^(\\*|mingw-w64-crt/.*|mingw-w64-libraries/winpthreads/(\\*|src/.*|include/.*))$")

# Debian's short name of a licence, in a copyright file, as SPDX names it:
# the names Debian shares with SPDX, as SPDX spells them; Expat, which SPDX
# calls MIT; LLVM's exceptions to the Apache License; and any other as a
# reference of the document's own (LicenseRef-NAME).
set(eight_queens_spdx_names Apache-2.0 BSD-2-Clause BSD-2-Clause-NetBSD BSD-3-Clause
    BSD-4-Clause CC0-1.0 GPL-2.0-or-later GPL-3.0-or-later ISC LGPL-2.1-or-later MIT Zlib ZPL-2.1)
function(eight_queens_spdx_license name out)
  string(TOLOWER "${name}" lower)
  set(spdx "")
  foreach(known IN LISTS eight_queens_spdx_names)
    string(TOLOWER "${known}" known_lower)
    if(lower STREQUAL known_lower)
      set(spdx ${known})
    endif()
  endforeach()
  if(lower STREQUAL "expat")
    set(spdx MIT)
  elseif(lower STREQUAL "apache-2-llvm-exceptions")
    set(spdx "Apache-2.0 WITH LLVM-exception")
  elseif(NOT spdx)
    string(REGEX REPLACE "[^A-Za-z0-9.-]" "-" spdx "LicenseRef-${name}")
  endif()
  set(${out} "${spdx}" PARENT_SCOPE)
endfunction()

# eight_queens_runtime_license(SOURCE COPYRIGHT OUT) sets OUT to the SPDX
# expression of the licences under which a runtime built from the Debian
# source package SOURCE, whose copyright file is COPYRIGHT, is linked in:
# the GNU C Library's and GCC's runtime libraries' as their copyright files
# state them in words, the others' from the stanzas of theirs that cover
# what is linked in. OUT is empty for a source of another kind.
function(eight_queens_runtime_license source copyright out)
  set(names "")
  if(source STREQUAL "glibc")
    set(${out} LGPL-2.1-or-later PARENT_SCOPE)
    return()
  elseif(source MATCHES "^gcc-[0-9]+$")
    set(${out} "GPL-3.0-or-later WITH GCC-exception-3.1" PARENT_SCOPE)
    return()
  elseif(source STREQUAL "mingw-w64")
    eight_queens_copyright_stanzas(${copyright} "${eight_queens_mingw_runtime_files}" _ names)
  elseif(source STREQUAL "wasi-libc")
    eight_queens_copyright_stanzas(${copyright} "." _ names)
  elseif(source MATCHES "^llvm-toolchain-[0-9]+$")
    eight_queens_copyright_stanzas(${copyright} "^\\*$" _ names)
  endif()
  set(licenses "")
  foreach(name IN LISTS names)
    eight_queens_spdx_license("${name}" license)
    list(APPEND licenses "${license}")
  endforeach()
  list(REMOVE_DUPLICATES licenses)
  list(SORT licenses)
  list(JOIN licenses " AND " expression)
  set(${out} "${expression}" PARENT_SCOPE)
endfunction()

# The years and holder of a copyright statement such as "Copyright (C) 1991,
# 1992, 1993 Free Software Foundation, Inc.", as "1991-1993 Free Software
# Foundation, Inc.": runs of years become ranges.
function(eight_queens_copyright_line statement out)
  string(REGEX REPLACE "[ \t\n]+" " " statement "${statement}")
  if(NOT statement MATCHES "^([-0-9, ]+) ([^0-9].*)$")
    set(${out} "${statement}" PARENT_SCOPE)
    return()
  endif()
  set(holder "${CMAKE_MATCH_2}")
  string(REGEX MATCHALL "[0-9]+(-[0-9]+)?" spans "${CMAKE_MATCH_1}")
  set(ranges "")
  foreach(span IN LISTS spans ITEMS end)  # "end" closes the last run
    string(REGEX MATCHALL "[0-9]+" ends "${span}")
    if(ends)
      list(GET ends 0 from)
      list(GET ends -1 to)
    endif()
    if(DEFINED first AND ends AND from LESS_EQUAL last_plus_one)
      if(to GREATER last)
        set(last ${to})
      endif()
    else()
      if(DEFINED first AND first EQUAL last)
        list(APPEND ranges ${first})
      elseif(DEFINED first)
        list(APPEND ranges ${first}-${last})
      endif()
      set(first ${from})
      set(last ${to})
    endif()
    math(EXPR last_plus_one "${last} + 1")
  endforeach()
  list(JOIN ranges ", " years)
  set(${out} "${years} ${holder}" PARENT_SCOPE)
endfunction()

# GCC's copyright line and its Runtime Library Exception, as a copyright file
# of GCC's gives them: the line as eight_queens_copyright_line makes it, and
# the exception from its title to the end of the paragraph under its last
# heading. Either is empty where the file lacks it.
function(eight_queens_gcc_notices copyright out_line out_exception)
  set(${out_line} "" PARENT_SCOPE)
  set(${out_exception} "" PARENT_SCOPE)
  file(READ ${copyright} text)
  if(text MATCHES "GCC is Copyright \\(C\\) ([^.]+Inc\\.)")
    eight_queens_copyright_line("${CMAKE_MATCH_1}" line)
    set(${out_line} "${line}" PARENT_SCOPE)
  endif()
  string(FIND "${text}" "GCC RUNTIME LIBRARY EXCEPTION" start)
  if(start LESS 0)
    return()
  endif()
  string(SUBSTRING "${text}" ${start} -1 text)
  set(last_heading "2. No Weakening of GCC Copyleft.\n\n")
  string(FIND "${text}" "${last_heading}" last)
  if(last LESS 0)
    return()
  endif()
  string(LENGTH "${last_heading}" length)
  math(EXPR paragraph "${last} + ${length}")
  string(SUBSTRING "${text}" ${paragraph} -1 rest)
  string(FIND "${rest}" "\n\n" end)
  math(EXPR end "${paragraph} + ${end}")
  string(SUBSTRING "${text}" 0 ${end} text)
  set(${out_exception} "${text}\n" PARENT_SCOPE)
endfunction()

# Text as lines of at most 79 columns, broken between words; each line after
# the first begins with the indent.
function(eight_queens_wrap text indent out)
  string(REGEX MATCHALL "[^ \n]+" words "${text}")
  set(wrapped "")
  set(line "")
  foreach(word IN LISTS words)
    string(LENGTH "${line} ${word}" length)
    if(line AND length GREATER 79)
      string(APPEND wrapped "${line}\n")
      set(line "${indent}${word}")
    elseif(line)
      string(APPEND line " ${word}")
    else()
      set(line "${word}")
    endif()
  endforeach()
  set(${out} "${wrapped}${line}" PARENT_SCOPE)
endfunction()

# eight_queens_write_notices(OUTPUT MISSING WHAT FACTS TEXT [CRLF]) writes
# TEXT, a notices file whose sections end it, to OUTPUT, with one line end,
# CRLF if asked. Where FACTS, what the build machine lacks, is not empty, the
# sections give way to a sentence that says the notices cannot name WHAT
# without them, also written to MISSING, so that packing stops; else MISSING
# is removed.
function(eight_queens_write_notices output missing what facts text)
  if(facts)
    list(JOIN facts "; " facts)
    set(why "The notices cannot name ${what}, since the build machine lacks ${facts}.")
    file(WRITE ${missing} "${why}\n")
    string(REGEX REPLACE "\n\n[0-9]+\. .*$" "" text "${text}")
    string(APPEND text "\n\n${why}")
  else()
    file(REMOVE ${missing})
  endif()
  string(REGEX REPLACE "\n+$" "" text "${text}")
  string(APPEND text "\n")
  if(ARGN STREQUAL "CRLF")
    string(REPLACE "\n" "\r\n" text "${text}")
  endif()
  file(WRITE ${output} "${text}")
endfunction()
