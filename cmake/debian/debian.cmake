# The .deb's settings: its control fields (Built-Using among them, for a
# static program), the copyright file that every Unix install carries
# (written in Debian's machine-readable format), and the lintian override, a
# component of its own that the .deb alone installs. Included from the
# packaging file, cmake/EightQueensCPack.cmake, on every system but Windows,
# after it has read the licence and set up the link map
# (eight_queens_link_map), and before its install rules, which install the
# copyright file from eight_queens_copyright_file.

include(${CMAKE_CURRENT_LIST_DIR}/field-body.cmake)
eight_queens_field_body("${eight_queens_license_text}" eight_queens_license_text)
set(eight_queens_copyright_file ${CMAKE_CURRENT_BINARY_DIR}/copyright)
set(eight_queens_built_using_file "")
if(eight_queens_link_map)
  # The runtimes linked into a static program are named once it is linked,
  # by copyright.cmake: the template keeps the places for them.
  set(eight_queens_runtime_files "@eight_queens_runtime_files@")
  set(eight_queens_runtime_licenses "@eight_queens_runtime_licenses@")
  set(template ${CMAKE_CURRENT_BINARY_DIR}/copyright.in)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${template} @ONLY)
  set(eight_queens_built_using_file ${CMAKE_CURRENT_BINARY_DIR}/built-using)
  add_custom_command(
    OUTPUT ${eight_queens_copyright_file} ${eight_queens_built_using_file}
    COMMAND ${CMAKE_COMMAND} -D map=${eight_queens_link_map} -D build_dir=${PROJECT_BINARY_DIR}
            -D template=${template} -D output=${eight_queens_copyright_file}
            -D built_using=${eight_queens_built_using_file}
            -D missing=${eight_queens_notices_missing}
            -P ${CMAKE_CURRENT_LIST_DIR}/copyright.cmake
    DEPENDS eight-queens ${template} ${CMAKE_CURRENT_LIST_DIR}/copyright.cmake
            ${CMAKE_CURRENT_LIST_DIR}/field-body.cmake
            ${PROJECT_SOURCE_DIR}/cmake/linked-runtimes.cmake
    COMMENT "Naming the runtimes linked into the program in its copyright file" VERBATIM)
  add_custom_target(copyright-file ALL DEPENDS ${eight_queens_copyright_file})
else()
  set(eight_queens_runtime_files "")
  set(eight_queens_runtime_licenses "")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${eight_queens_copyright_file} @ONLY)
endif()

if(EIGHT_QUEENS_STATIC_RUNTIME)
  # For the .deb alone: the other installs leave this component out.
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
          RENAME eight-queens
          COMPONENT lintian EXCLUDE_FROM_ALL)
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # the runtimes the program links
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${eight_queens_debian_arch})
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

# At pack time: one package from every component, the lintian override's
# included, written again by finish-deb.cmake once cpack has packed it, with
# the Built-Using field that copyright.cmake wrote, if any: CPack 3.25 has no
# setting for it.
set(eight_queens_cpack_debian_config ${CMAKE_CURRENT_BINARY_DIR}/CPackDebianConfig.cmake)
file(CONFIGURE OUTPUT ${eight_queens_cpack_debian_config} CONTENT [[
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  list(APPEND CPACK_POST_BUILD_SCRIPTS "@CMAKE_CURRENT_LIST_DIR@/finish-deb.cmake")
  set(eight_queens_ar "@CMAKE_AR@")
  set(eight_queens_built_using_file "@eight_queens_built_using_file@")
endif()
]] @ONLY)
list(APPEND eight_queens_cpack_generator_configs ${eight_queens_cpack_debian_config})
