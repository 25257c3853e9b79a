# Writes the copyright file of a static program's Linux packages once the
# program is linked, in Debian's machine-readable format: the project's own
# stanza and licence, then a stanza for each runtime that the link took into
# the program, with the Debian source package and version it was built from,
# its licence and copyright line, and the licences' texts. Also writes the
# value of the .deb's Built-Using field, which names the C library linked in.
# Run with `cmake -P` by the build, as debian.cmake sets it up:
#
#   cmake -D map=LINK_MAP -D build_dir=DIR -D template=COPYRIGHT_IN
#         -D output=COPYRIGHT -D built_using=FILE -D missing=FILE -P copyright.cmake
#
# Every fact comes from the build machine: the versions from its package
# database (see linked-runtimes.cmake), the copyright lines and further
# notices from the copyright files of the packages the libraries come from,
# the LGPL's text from /usr/share/common-licenses. Where one cannot be found,
# the file names the project alone, and `missing` says what is missing, so
# that packing stops rather than ship packages that say less than they hold.

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../linked-runtimes.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/field-body.cmake)

eight_queens_linked_runtimes(${map} ${build_dir} linked)
set(missing_facts "${linked_missing}")
set(lgpl_text /usr/share/common-licenses/LGPL-2.1)
if(NOT EXISTS ${lgpl_text})
  list(APPEND missing_facts "${lgpl_text}, the LGPL's text")
endif()

set(eight_queens_runtime_files "")
set(eight_queens_runtime_licenses "")
set(built_using_value "")
set(licenses "")
foreach(source IN LISTS linked_sources)
  set(copyright ${linked_${source}_copyright})
  if(NOT EXISTS ${copyright})
    continue()
  endif()
  file(READ ${copyright} notices)
  set(copyright_line "")
  if(source STREQUAL "glibc")
    set(component "the GNU C Library")
    eight_queens_runtime_license(${source} ${copyright} license)
    if(notices MATCHES "Copyright \\(C\\) ([^\n]+)")
      eight_queens_copyright_line("${CMAKE_MATCH_1}" copyright_line)
    endif()
    set(further "Parts of it carry further notices, which its copyright file gives as follows.")
    foreach(version IN LISTS linked_${source}_versions)
      list(APPEND built_using_value "glibc (= ${version})")
    endforeach()
  elseif(source MATCHES "^gcc-[0-9]+$")
    set(component "GCC's runtime libraries, libstdc++ and libgcc")
    eight_queens_runtime_license(${source} ${copyright} license)
    eight_queens_gcc_notices(${copyright} copyright_line gcc_exception)
    set(further "")
    if(NOT gcc_exception)
      list(APPEND missing_facts "the GCC Runtime Library Exception in ${copyright}")
      continue()
    endif()
  else()
    list(APPEND missing_facts "the licence of ${linked_${source}_origin}")
    continue()
  endif()
  if(NOT copyright_line)
    list(APPEND missing_facts "a copyright line in ${copyright}")
    continue()
  endif()
  set(comment "The program is linked statically with ${component}, built from")
  string(APPEND comment " ${linked_${source}_origin}. ${further}")
  eight_queens_wrap("Comment: ${comment}" " " comment)
  string(REGEX REPLACE "^Comment: " "" comment "${comment}")
  if(further)
    eight_queens_field_body("${notices}" notices)
    string(APPEND comment "\n .\n${notices}")
  endif()
  string(APPEND eight_queens_runtime_files "
Files: *bin/eight-queens
Copyright: ${copyright_line}
License: ${license}
Comment: ${comment}
")
  list(APPEND licenses "${license}")
endforeach()

list(REMOVE_DUPLICATES licenses)
foreach(license IN LISTS licenses)
  if(license STREQUAL "LGPL-2.1-or-later")
    file(READ ${lgpl_text} text)
    eight_queens_field_body("${text}" text)
    eight_queens_wrap(" Version 2.1 of the GNU Lesser General Public License, or (at your
      option) any later version. On Debian systems, its complete text is in
      /usr/share/common-licenses/LGPL-2.1, and it follows in full, for systems that lack
      it." " " body)
    set(body " ${body}\n .\n${text}")
  else()
    eight_queens_field_body("${gcc_exception}" exception)
    eight_queens_wrap(" Version 3 of the GNU General Public License, or (at your option)
      any later version, with version 3.1 of the GCC Runtime Library Exception, which lets
      a program that GCC has compiled carry GCC's runtime libraries under terms of the
      program's own. On Debian systems, the complete text of the GNU General Public
      License version 3 is in /usr/share/common-licenses/GPL-3. The exception follows in
      full." " " body)
    set(body " ${body}\n .\n${exception}")
  endif()
  string(APPEND eight_queens_runtime_licenses "\n\nLicense: ${license}\n${body}")
endforeach()

if(missing_facts)
  list(JOIN missing_facts "; " missing_facts)
  file(WRITE ${missing} "The packages cannot name the runtimes linked into the program, "
                        "since the build machine lacks ${missing_facts}.\n")
  set(eight_queens_runtime_files "")
  set(eight_queens_runtime_licenses "")
  set(built_using_value "")
else()
  file(REMOVE ${missing})
endif()
configure_file(${template} ${output} @ONLY)
list(JOIN built_using_value ", " built_using_value)
file(WRITE ${built_using} "${built_using_value}")
