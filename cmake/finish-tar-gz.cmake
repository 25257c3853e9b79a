# Writes a .tar.gz that cpack has just packed again, from the files it
# staged, so that its bytes do not depend on who packs it: run by cpack after
# the TGZ generator, as a post-build script, before it copies the archive to
# the output folder and writes its checksum. The packaging file,
# cmake/EightQueensCPack.cmake, adds it, with GNU tar and gzip.
#
# CPack 3.25 lists the entries in the order the file system returns them and
# records the packer as their owner, by number and by name. Written again,
# the entries are sorted by name, owned by root, dated SOURCE_DATE_EPOCH,
# and their modes do not depend on the packer's umask; the gzip header holds
# no name or time.

if(NOT CPACK_GENERATOR STREQUAL "TGZ")
  return()
endif()
execute_process(COMMAND ${eight_queens_tar} --version OUTPUT_VARIABLE version)
if(NOT version MATCHES "GNU tar")
  message(FATAL_ERROR "Packing the .tar.gz needs GNU tar (${eight_queens_tar} is not)")
endif()

# The archive's one top folder, as cpack staged it.
get_filename_component(staged_below ${CPACK_TEMPORARY_DIRECTORY} DIRECTORY)
get_filename_component(top ${CPACK_TEMPORARY_DIRECTORY} NAME)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C
            ${eight_queens_tar} --create --format=ustar --sort=name
                                --owner=root:0 --group=root:0 --mtime=@$ENV{SOURCE_DATE_EPOCH}
                                --mode=u=rwX,go=rX --directory=${staged_below} -- ${top}
    COMMAND ${eight_queens_gzip} -9n
    OUTPUT_FILE ${package}
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
