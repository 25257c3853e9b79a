# The .deb's settings: its control fields, the copyright file that every
# Unix install carries (written in Debian's machine-readable format), and the
# lintian override, a component of its own that the .deb alone installs.
# Included from the packaging file, cmake/EightQueensCPack.cmake, on every
# system but Windows, after it has read the licence and before its install
# rules, which install the copyright file from eight_queens_copyright_file.

# The Debian copyright format indents the licence's text by one space and
# marks a blank line with a full stop.
string(REPLACE "\n\n" "\n.\n" eight_queens_license_text "${eight_queens_license_text}")
string(REPLACE "\n" "\n " eight_queens_license_text " ${eight_queens_license_text}")
set(eight_queens_copyright_file ${CMAKE_CURRENT_BINARY_DIR}/copyright)
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${eight_queens_copyright_file} @ONLY)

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
# included, written again by finish-deb.cmake once cpack has packed it.
set(eight_queens_cpack_debian_config ${CMAKE_CURRENT_BINARY_DIR}/CPackDebianConfig.cmake)
file(CONFIGURE OUTPUT ${eight_queens_cpack_debian_config} CONTENT [[
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  list(APPEND CPACK_POST_BUILD_SCRIPTS "@CMAKE_CURRENT_LIST_DIR@/finish-deb.cmake")
  set(eight_queens_ar "@CMAKE_AR@")
endif()
]] @ONLY)
list(APPEND eight_queens_cpack_generator_configs ${eight_queens_cpack_debian_config})
