# The .rpm's settings: its header fields, its changelog (made from Debian's),
# and the macro definitions that cpack passes on to rpmbuild. The .rpm holds
# the same files as the .deb and owns only its own folders. Included from the
# packaging file, cmake/EightQueensCPack.cmake, on every system but Windows,
# after it has set the package's description (CPACK_PACKAGE_DESCRIPTION),
# which this file copies.

# The changelog in rpm's format, written to out_file: each entry headed by its
# day, its author and its version, the newest first, as in Debian's.
function(eight_queens_rpm_changelog out_file)
  file(READ ${eight_queens_changelog} text)
  string(REPLACE ";" "<semicolon>" text "${text}")  # to keep each line one list item
  string(REGEX MATCHALL "[^\n]*\n" lines "${text}")
  set(day "([A-Z][a-z][a-z]), ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+)")
  set(entries "")
  set(items "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^eight-queens \\(([^)]+)\\) ")
      set(version ${CMAKE_MATCH_1})
    elseif(line MATCHES "^  \\* (.*)")
      string(APPEND items "- ${CMAKE_MATCH_1}")
    elseif(line MATCHES "^    (.*)")
      string(APPEND items "  ${CMAKE_MATCH_1}")
    elseif(line MATCHES "^ -- (.+>)  ${day} ")
      string(APPEND entries "* ${CMAKE_MATCH_2} ${CMAKE_MATCH_4} ${CMAKE_MATCH_3} "
                            "${CMAKE_MATCH_5} ${CMAKE_MATCH_1} - ${version}-1\n${items}\n")
      set(items "")
    endif()
  endforeach()
  string(REPLACE "<semicolon>" ";" entries "${entries}")
  file(CONFIGURE OUTPUT ${out_file} CONTENT "${entries}")
endfunction()

# rpm's own file name; the same files as the .deb, owning only its own folder.
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_ARCHITECTURE ${eight_queens_rpm_arch})
# A static program also carries the GNU C Library and GCC's runtime libraries.
if(eight_queens_static_link)
  set(CPACK_RPM_PACKAGE_LICENSE
      "MIT AND LGPL-2.1-or-later AND GPL-3.0-or-later WITH GCC-exception-3.1")
else()
  set(CPACK_RPM_PACKAGE_LICENSE MIT)
endif()
set(CPACK_RPM_PACKAGE_GROUP Productivity/Scientific/Math)
set(CPACK_RPM_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/${CMAKE_INSTALL_MANDIR} /usr/${CMAKE_INSTALL_MANDIR}/man1)
set(CPACK_PACKAGE_RELOCATABLE OFF)
eight_queens_rpm_changelog(${CMAKE_CURRENT_BINARY_DIR}/changelog.rpm)
set(CPACK_RPM_CHANGELOG_FILE ${CMAKE_CURRENT_BINARY_DIR}/changelog.rpm)
# rpmbuild's own steps after the install would run the build machine's strip
# on the target's program, compress the manual page anew and add build-id
# links; cpack has already stripped the program and the page is compressed.
# Instead every file takes the archive time, which rpm itself could only lower
# to it. rpmbuild also opens a package database: a scratch one, not the
# packer's own.
set(CPACK_RPM_SPEC_MORE_DEFINE "\
%define packager ${eight_queens_maintainer}
%define _dbpath %{_topdir}/rpmdb
%define _buildhost localhost
%define use_source_date_epoch_as_buildtime 1
%define _build_id_links none
%define __spec_install_post find %{buildroot} -exec touch -h -d @$SOURCE_DATE_EPOCH {} +")

# At pack time: no .rpm for a machine that rpm does not name, which rpmbuild
# would name after the machine that packs it instead. cpack's RPM generator
# refuses a folder whose path holds a space, which rpmbuild cannot work in:
# from such a folder it packs through a link to it from a new folder of the
# packer's own, whose path holds none. (The link is left behind: cpack reads
# the package through it after the last script it runs.)
set(eight_queens_cpack_rpm_config ${CMAKE_CURRENT_BINARY_DIR}/CPackRpmConfig.cmake)
file(CONFIGURE OUTPUT ${eight_queens_cpack_rpm_config} CONTENT [[
if(CPACK_GENERATOR STREQUAL "RPM")
  if(NOT CPACK_RPM_PACKAGE_ARCHITECTURE)
    message(FATAL_ERROR "No rpm distribution has this machine: no .rpm is packed for it.")
  endif()
  if(CPACK_PACKAGE_DIRECTORY MATCHES " ")
    execute_process(COMMAND mktemp -d -t eight-queens-rpm.XXXXXXXX
                    OUTPUT_VARIABLE folder OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    if(folder MATCHES " ")
      message(FATAL_ERROR "rpmbuild cannot work in ${folder}, whose path holds a space: "
                          "set TMPDIR to a folder whose path holds none")
    endif()
    file(CREATE_LINK ${CPACK_PACKAGE_DIRECTORY} ${folder}/packages SYMBOLIC)
    if(NOT CPACK_OUTPUT_FILE_PREFIX)
      set(CPACK_OUTPUT_FILE_PREFIX ${CPACK_PACKAGE_DIRECTORY})
    endif()
    set(CPACK_PACKAGE_DIRECTORY ${folder}/packages)
  endif()
endif()
]] @ONLY)
list(APPEND eight_queens_cpack_generator_configs ${eight_queens_cpack_rpm_config})
