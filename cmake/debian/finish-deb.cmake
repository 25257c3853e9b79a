# Writes the .deb that cpack has just packed again: run by cpack after the
# DEB generator, as a post-build script, before it copies the package to the
# output folder and writes its checksum. debian.cmake adds it, with the
# build's ar to take the package apart and the file that holds the value of
# the Built-Using field, if any; the control archive is written again by
# tar-gz.cmake, with the packaging file's GNU tar and gzip.
#
# CPack 3.25 gives each member of the package's ar archive the mode its file
# has on disk, which follows the packer's umask, and has no setting for the
# Built-Using field, which names the sources of what a static program
# carries. Written again, the control file gains that field, in the
# alphabetical place cpack gives each field, and the members keep their order
# (and, but for the control archive, their bytes), each with the mode 0644,
# owner and group 0 and the time SOURCE_DATE_EPOCH, as dpkg-deb writes them.

if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/../tar-gz.cmake)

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

# The control archive of the package taken apart in work/members, written
# again with the Built-Using field in its control file: its entries in their
# order, owned by root, dated SOURCE_DATE_EPOCH, their modes as cpack gives
# them whatever the umask.
function(add_built_using value work)
  set(control ${work}/control)
  file(MAKE_DIRECTORY ${control})
  file(GLOB archive RELATIVE ${work}/members ${work}/members/control.tar.*)
  if(NOT archive STREQUAL "control.tar.gz")
    message(FATAL_ERROR "The package's control archive is ${archive}, not control.tar.gz")
  endif()
  execute_process(COMMAND ${eight_queens_tar} --list --file=${work}/members/${archive}
                  OUTPUT_VARIABLE entries OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" entries "${entries}")
  execute_process(COMMAND ${eight_queens_tar} --extract --file=${work}/members/${archive}
                  WORKING_DIRECTORY ${control} COMMAND_ERROR_IS_FATAL ANY)
  file(READ ${control}/control fields)
  if(fields MATCHES "(^|\n)Built-Using:")
    message(FATAL_ERROR "The package's control file has a Built-Using field already")
  endif()
  string(REGEX REPLACE "(^|\n)(Architecture: [^\n]*\n)" "\\1\\2Built-Using: ${value}\n"
         fields "${fields}")
  file(WRITE ${control}/control "${fields}")
  eight_queens_tar_gz(${work}/members/${archive} ${control} --format=gnu --no-recursion
                      -- ${entries})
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
  set(built_using "")
  if(eight_queens_built_using_file)
    file(READ ${eight_queens_built_using_file} built_using)
  endif()
  if(built_using)
    add_built_using("${built_using}" ${work})
  endif()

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
