# Writes the .zip that cpack has just packed again, from the files it staged,
# so that its bytes do not depend on who packs it, where or when: run by
# cpack after the ZIP generator, as a post-build script, before it copies the
# archive to the output folder and writes its checksum. windows.cmake adds it,
# with Info-ZIP's zip.
#
# CPack 3.25 lists the entries in the order the file system returns them,
# writes each entry's DOS date and time in the packer's time zone, and
# records the packer's user and group in a Unix extra field. Written again,
# the entries are sorted by name, each dated SOURCE_DATE_EPOCH in UTC, with no
# extra fields (-X): no owner, and no second time to disagree with the first.

if(NOT CPACK_GENERATOR STREQUAL "ZIP")
  return()
endif()

# The program as the releaser signs it, if at all (see signing.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/../signing.cmake)
eight_queens_authenticode(${CPACK_TEMPORARY_DIRECTORY}/eight-queens.exe)

get_filename_component(staged_below ${CPACK_TEMPORARY_DIRECTORY} DIRECTORY)
file(GLOB_RECURSE entries LIST_DIRECTORIES false RELATIVE ${staged_below}
     ${CPACK_TEMPORARY_DIRECTORY}/*)
list(SORT entries)
execute_process(COMMAND touch -d @$ENV{SOURCE_DATE_EPOCH} ${entries}
                WORKING_DIRECTORY ${staged_below} COMMAND_ERROR_IS_FATAL ANY)
list(JOIN entries "\n" names)
file(WRITE ${staged_below}/zip-entries "${names}\n")

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  file(REMOVE ${package})  # zip would add to it
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC
                          ${eight_queens_zip} -q -X -9 -@ ${package}
                  INPUT_FILE ${staged_below}/zip-entries
                  WORKING_DIRECTORY ${staged_below} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
