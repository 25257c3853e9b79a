# Writes a .tar.gz that cpack has just packed again, from the files it
# staged, so that its bytes do not depend on who packs it: run by cpack after
# the TGZ generator, as a post-build script, before it copies the archive to
# the output folder and writes its checksum. The packaging file,
# cmake/EightQueensCPack.cmake, adds it; tar-gz.cmake writes the archive,
# with the GNU tar and gzip that the packaging file found.
#
# CPack 3.25 lists the entries in the order the file system returns them and
# records the packer as their owner, by number and by name. Written again,
# the entries are sorted by name, owned by root, dated SOURCE_DATE_EPOCH,
# and their modes do not depend on the packer's umask; the gzip header holds
# no name or time.

if(NOT CPACK_GENERATOR STREQUAL "TGZ")
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/tar-gz.cmake)

# The archive's one top folder, as cpack staged it.
get_filename_component(staged_below ${CPACK_TEMPORARY_DIRECTORY} DIRECTORY)
get_filename_component(top ${CPACK_TEMPORARY_DIRECTORY} NAME)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  eight_queens_tar_gz(${package} ${staged_below} --format=ustar --sort=name -- ${top})
endforeach()
