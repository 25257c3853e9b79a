# eight_queens_tar_gz(ARCHIVE FOLDER OPTION... -- ENTRY...): writes ARCHIVE,
# a tar archive of the ENTRYs below FOLDER compressed by gzip, whose bytes do
# not depend on who packs it, where or when: every entry owned by root, dated
# SOURCE_DATE_EPOCH, with a mode that does not follow the packer's umask, and
# a gzip header that holds no name or time. The OPTIONs (format, order)
# are GNU tar's. Included by the scripts that finish the .tar.gz and the
# .deb at pack time, cmake/finish-tar-gz.cmake and
# cmake/debian/finish-deb.cmake, once cpack has set eight_queens_tar and
# eight_queens_gzip from the packaging file.

execute_process(COMMAND ${eight_queens_tar} --version OUTPUT_VARIABLE version)
if(NOT version MATCHES "GNU tar")
  message(FATAL_ERROR "Packing the Linux archives needs GNU tar (${eight_queens_tar} is not)")
endif()

function(eight_queens_tar_gz archive folder)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C
            ${eight_queens_tar} --create --owner=root:0 --group=root:0
                                --mtime=@$ENV{SOURCE_DATE_EPOCH} --mode=u=rwX,go=rX
                                --directory=${folder} ${ARGN}
    COMMAND ${eight_queens_gzip} -9n
    OUTPUT_FILE ${archive}
    COMMAND_ERROR_IS_FATAL ANY)
endfunction()
