# Writes the .deb that cpack has just packed again, so that its bytes do not
# depend on who packs it: run by cpack after the DEB generator, as a
# post-build script, before it copies the package to the output folder and
# writes its checksum. debian.cmake adds it, with the build's ar to take the
# package apart.
#
# CPack 3.25 gives each member of the package's ar archive the mode its file
# has on disk, which follows the packer's umask. Written again, the members
# keep their order and bytes, and each has the mode 0644, owner and group 0
# and the time SOURCE_DATE_EPOCH, as dpkg-deb writes them.

if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

# One header of an ar archive: the member's name, time, owner, group, mode
# and size, each a field of fixed width padded with spaces.
function(ar_header out_file name size)
  set(header "")
  foreach(field "${name}/16" "$ENV{SOURCE_DATE_EPOCH}/12" "0/6" "0/6" "100644/8" "${size}/10")
    string(REGEX MATCH "^(.*)/([0-9]+)$" _ "${field}")
    string(LENGTH "${CMAKE_MATCH_1}" length)
    math(EXPR padding "${CMAKE_MATCH_2} - ${length}")
    string(REPEAT " " ${padding} spaces)
    string(APPEND header "${CMAKE_MATCH_1}${spaces}")
  endforeach()
  file(WRITE ${out_file} "${header}`\n")
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  set(work ${CPACK_TOPLEVEL_DIRECTORY}/finish-deb)
  file(REMOVE_RECURSE ${work})
  file(MAKE_DIRECTORY ${work}/members)
  execute_process(COMMAND ${eight_queens_ar} t ${package}
                  OUTPUT_VARIABLE members OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" members "${members}")
  execute_process(COMMAND ${eight_queens_ar} x ${package}
                  WORKING_DIRECTORY ${work}/members COMMAND_ERROR_IS_FATAL ANY)

  file(WRITE ${work}/magic "!<arch>\n")
  file(WRITE ${work}/padding "\n")
  set(parts ${work}/magic)
  foreach(member IN LISTS members)
    file(SIZE ${work}/members/${member} size)
    ar_header(${work}/${member}.header ${member} ${size})
    list(APPEND parts ${work}/${member}.header ${work}/members/${member})
    math(EXPR odd "${size} % 2")
    if(odd)
      list(APPEND parts ${work}/padding)  # each member starts at an even offset
    endif()
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} -E cat ${parts} OUTPUT_FILE ${package}
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
