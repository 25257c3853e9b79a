# Run by cpack's External generator (CPACK_EXTERNAL_PACKAGE_SCRIPT, set in
# cmake/EightQueensCPack.cmake) once it has installed the build into its
# staging folder: runs the packing program on what it staged, with the
# build's facts, the version cpack packs (the project's, unless
# -D CPACK_PACKAGE_VERSION=... names another), and the folder the artifacts
# go to (cmake/cpack-project.cmake), writing no byte code into the source
# tree (-B). The formats are the build's, or those that
# `cpack -D EIGHT_QUEENS_FORMATS=...` names. (The description of the install
# that the generator writes is not complete until this has run.)
if(NOT CPACK_EIGHT_QUEENS_PYTHON)
  message(FATAL_ERROR "Packing runs on a Python 3 with python3-debian, which configure found "
                      "in neither /usr/bin/python3 nor the Python 3 it found: install "
                      "python3-debian (Debian, Ubuntu), or name a Python that has it in "
                      "EIGHT_QUEENS_PYTHON")
endif()
execute_process(
  COMMAND ${CPACK_EIGHT_QUEENS_PYTHON} -B ${CPACK_EIGHT_QUEENS_PACKAGING}
          --facts ${CPACK_EIGHT_QUEENS_FACTS}
          --staged ${CPACK_TEMPORARY_DIRECTORY}
          --version ${CPACK_PACKAGE_VERSION}
          --work ${CPACK_TOPLEVEL_DIRECTORY}
          --output ${CPACK_EIGHT_QUEENS_OUTPUT}
          "--formats=${EIGHT_QUEENS_FORMATS}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "The packing program stopped (status ${status}): it says why above")
endif()
