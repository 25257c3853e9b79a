# Builds the Windows installer from the install tree that cpack staged, as
# cpack's External generator runs it; the settings come from windows.cmake,
# through the file that it writes for cpack to read at pack time.
#
# Packed twice from one commit, the installer is identical to the byte. wixl
# writes a random package code and the current time into the summary
# information, and each file's time into the cabinet, with no option for
# either. So the staged files take the archive time, wixl and msibuild run
# with the clock frozen at it, and msibuild writes the summary again with the
# package code that windows.cmake derives from the version.

set(staged ${CPACK_TEMPORARY_DIRECTORY})
set(name ${CPACK_PACKAGE_FILE_NAME}.msi)
set(msi ${CPACK_TOPLEVEL_DIRECTORY}/${name})
string(TIMESTAMP archive_time "%Y-%m-%d %H:%M:%S" UTC)  # SOURCE_DATE_EPOCH's, as cpack sets it
# faketime holds the clock still at a time without an @, and lets it run from
# one with.
set(frozen_clock ${CMAKE_COMMAND} -E env TZ=UTC ${eight_queens_faketime} -f ${archive_time})

# The program as the releaser signs it, if at all (see signing.cmake), the
# same bytes as in the .zip; the installer is signed once it is built.
include(${CMAKE_CURRENT_LIST_DIR}/../signing.cmake)
eight_queens_authenticode(${staged}/eight-queens.exe)

file(GLOB_RECURSE staged_files ${staged}/*)
execute_process(COMMAND touch -d @$ENV{SOURCE_DATE_EPOCH} ${staged_files}
                COMMAND_ERROR_IS_FATAL ANY)

# wixl takes a File's Source from beside the .wxs or from the folder it runs
# in, and nowhere else: the .wxs goes beside the staged tree, not in the build
# folder, where it would take the unstripped program.
file(COPY_FILE ${eight_queens_wxs} ${CPACK_TOPLEVEL_DIRECTORY}/eight-queens.wxs)
execute_process(COMMAND ${frozen_clock} ${eight_queens_wixl} --arch x86 --output ${msi}
                        ${CPACK_TOPLEVEL_DIRECTORY}/eight-queens.wxs
                WORKING_DIRECTORY ${staged} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${frozen_clock} ${eight_queens_msibuild} ${msi}
                        -s ${eight_queens_msi_subject} ${CPACK_PACKAGE_VENDOR} "Intel;1033"
                        {${eight_queens_msi_package_code}}
                COMMAND_ERROR_IS_FATAL ANY)

eight_queens_authenticode(${msi})

file(MAKE_DIRECTORY ${eight_queens_packages})
file(COPY_FILE ${msi} ${eight_queens_packages}/${name})
file(SHA256 ${msi} checksum)
file(WRITE ${eight_queens_packages}/${name}.sha256 "${checksum}  ${name}\n")
include(${CMAKE_CURRENT_LIST_DIR}/../sbom.cmake)
eight_queens_write_sbom(${msi} ${staged} ${eight_queens_packages})
message(STATUS "Windows installer: ${eight_queens_packages}/${name}")
