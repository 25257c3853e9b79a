# The targets that write the sources a release offers beside its packages,
# in the packages folder's sources/ (EIGHT_QUEENS_PACKAGES, build/packages
# by default), with the packing program's packaging/sources.py, which says
# what each does: source-archive, the project's own source; release-sources,
# the C library's source of every version the release's bills of materials
# name, fetched and checked; check-release-sources, that it is still listed.
# Included from the top-level CMakeLists.txt, after the packaging, which
# found the Python that packs (eight_queens_packing_python).

set(EIGHT_QUEENS_PACKAGES ${PROJECT_SOURCE_DIR}/build/packages
    CACHE PATH "The release's packages folder, whose sources/ the source targets fill")
# Python writes no byte code of the packing program into the source tree (-B).
set(sources_script ${eight_queens_packing_python} -B ${PROJECT_SOURCE_DIR}/packaging/sources.py)
add_custom_target(source-archive
  COMMAND ${sources_script} archive --source ${PROJECT_SOURCE_DIR} --version ${PROJECT_VERSION}
          --packages ${EIGHT_QUEENS_PACKAGES}
  COMMENT "Writing the source archive" VERBATIM)
add_custom_target(release-sources
  COMMAND ${sources_script} download --packages ${EIGHT_QUEENS_PACKAGES}
          --work ${PROJECT_BINARY_DIR}
  COMMENT "Fetching the C library's source of every linked version" VERBATIM)
add_custom_target(check-release-sources
  COMMAND ${sources_script} check --packages ${EIGHT_QUEENS_PACKAGES} --work ${PROJECT_BINARY_DIR}
  COMMENT "Checking that the C library's source of every linked version is listed" VERBATIM)
