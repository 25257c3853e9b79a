# Read by cpack before it runs a generator (CPACK_PROJECT_CONFIG_FILE, set in
# cmake/EightQueensCPack.cmake). The artifacts are packed by the packing
# program, which cpack's External generator runs on the install it stages
# (cmake/cpack-external.cmake): any other generator would pack CPack's own
# idea of them, so it is refused. The External generator also writes its own
# description of what it staged, which it would put beside the artifacts:
# that goes to a scratch folder, and the program puts the artifacts where
# cpack was asked to put packages. The install that cpack stages strips the
# program, and the Windows strip stamps it with the time it runs, unless
# SOURCE_DATE_EPOCH says otherwise: where the packer does not set it, it is
# the archive time that configure worked out.
if(NOT CPACK_GENERATOR STREQUAL "External")
  message(FATAL_ERROR "eight-queens is packed by its packing program, which cpack runs with its "
                      "External generator, not ${CPACK_GENERATOR}: name the formats with "
                      "-D EIGHT_QUEENS_FORMATS=\"deb;rpm\" rather than -G")
endif()
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT CPACK_EIGHT_QUEENS_ARCHIVE_TIME STREQUAL "")
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_EIGHT_QUEENS_ARCHIVE_TIME})
endif()
if(CPACK_OUTPUT_FILE_PREFIX)
  set(CPACK_EIGHT_QUEENS_OUTPUT ${CPACK_OUTPUT_FILE_PREFIX})
else()
  set(CPACK_EIGHT_QUEENS_OUTPUT ${CPACK_PACKAGE_DIRECTORY})
endif()
set(CPACK_OUTPUT_FILE_PREFIX ${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/staged-metadata)
