# The Windows artifacts: the program's version resource and time stamp, the
# layout of the .zip and of the installer's folder, and the installer's codes
# and settings. The installer itself is built at pack time by msi.cmake, from
# the template eight-queens.wxs.in. Included from the packaging file,
# cmake/EightQueensCPack.cmake, on Windows, after it has read the licence and
# worked out the archive time, which the program's time stamp takes, and set
# up the link map (eight_queens_link_map).

# Windows shows these in the program's file properties.
configure_file(${PROJECT_SOURCE_DIR}/src/app/version.rc.in version.rc @ONLY)
target_sources(eight-queens PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/version.rc)
if(MINGW)
  # GNU ld stamps a Windows program with the time it was linked, unless
  # SOURCE_DATE_EPOCH says otherwise.
  set_target_properties(eight-queens PROPERTIES CXX_LINKER_LAUNCHER
    "${CMAKE_COMMAND};-E;env;SOURCE_DATE_EPOCH=${eight_queens_source_date_epoch}")
endif()

# The .exe, the README, the licence and, for a static program, the notices
# of the runtimes it carries sit side by side at the top of the .zip, as a
# portable program's do, and in the installer's folder. notices.cmake writes
# the notices once the program is linked.
install(TARGETS eight-queens RUNTIME DESTINATION .)
install(FILES README.md LICENSE DESTINATION .)
set(eight_queens_notices "")
if(eight_queens_link_map)
  set(eight_queens_notices ${CMAKE_CURRENT_BINARY_DIR}/THIRD-PARTY-NOTICES.txt)
  add_custom_command(
    OUTPUT ${eight_queens_notices}
    COMMAND ${CMAKE_COMMAND} -D map=${eight_queens_link_map} -D build_dir=${PROJECT_BINARY_DIR}
            -D output=${eight_queens_notices} -D missing=${eight_queens_notices_missing}
            -P ${CMAKE_CURRENT_LIST_DIR}/notices.cmake
    DEPENDS eight-queens ${CMAKE_CURRENT_LIST_DIR}/notices.cmake
            ${PROJECT_SOURCE_DIR}/cmake/linked-runtimes.cmake
    COMMENT "Naming the runtimes linked into the program in its notices" VERBATIM)
  add_custom_target(notices ALL DEPENDS ${eight_queens_notices})
  install(FILES ${eight_queens_notices} DESTINATION .)
endif()

# At pack time, the .zip is written again by finish-zip.cmake once cpack has
# packed it, with Info-ZIP's zip.
find_program(EIGHT_QUEENS_ZIP zip)
set(eight_queens_cpack_zip_config ${CMAKE_CURRENT_BINARY_DIR}/CPackZipConfig.cmake)
file(CONFIGURE OUTPUT ${eight_queens_cpack_zip_config} CONTENT [[
if(CPACK_GENERATOR STREQUAL "ZIP")
  set(eight_queens_zip "@EIGHT_QUEENS_ZIP@")
  if(NOT eight_queens_zip)
    message(FATAL_ERROR "Packing the .zip needs Info-ZIP's zip (Debian package zip)")
  endif()
  list(APPEND CPACK_POST_BUILD_SCRIPTS "@CMAKE_CURRENT_LIST_DIR@/finish-zip.cmake")
endif()
]] @ONLY)
list(APPEND eight_queens_cpack_generator_configs ${eight_queens_cpack_zip_config})

# The installer, eight-queens-VERSION-win32.msi, is built by wixl (Debian's
# wixl, with msibuild from msitools) under faketime, where they are found.
find_program(EIGHT_QUEENS_WIXL wixl)
find_program(EIGHT_QUEENS_MSIBUILD msibuild)
find_program(EIGHT_QUEENS_FAKETIME faketime)
if(NOT (EIGHT_QUEENS_WIXL AND EIGHT_QUEENS_MSIBUILD AND EIGHT_QUEENS_FAKETIME))
  message(STATUS "wixl, msibuild or faketime is missing: no Windows installer is packed")
  return()
endif()
set(eight_queens_installer ON)
set(CPACK_EXTERNAL_ENABLE_STAGING ON)
set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/msi.cmake)
# The upgrade code names the product across all its versions, so that a newer
# one replaces an older one: written once, never to change. Each version is a
# product of its own, and each installer a package, with codes derived from
# the version.
set(eight_queens_msi_upgrade_code 1E107624-8CEC-4052-B737-D58DA56D8E7E)
foreach(code product package)
  string(UUID eight_queens_msi_${code}_code NAMESPACE ${eight_queens_msi_upgrade_code}
         NAME "${code} ${PROJECT_VERSION}" TYPE SHA1 UPPER)
endforeach()
set(eight_queens_msi_notices_component "")
set(eight_queens_msi_notices_ref "")
if(eight_queens_notices)
  set(eight_queens_msi_notices_component [[
          <Component Id="Notices" Guid="*">
            <File Id="Notices" Source="THIRD-PARTY-NOTICES.txt" KeyPath="yes" />
          </Component>
]])
  set(eight_queens_msi_notices_ref "      <ComponentRef Id=\"Notices\" />\n")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/eight-queens.wxs.in eight-queens.wxs @ONLY)

# At pack time, the installer's settings, for msi.cmake. cpack would put its
# own description of the build beside the packages, naming the build folder:
# the External generator's output goes to a scratch folder, and the script
# puts the installer and its checksum beside the other packages itself.
set(eight_queens_cpack_installer_config ${CMAKE_CURRENT_BINARY_DIR}/CPackInstallerConfig.cmake)
file(CONFIGURE OUTPUT ${eight_queens_cpack_installer_config} CONTENT [[
if(CPACK_GENERATOR STREQUAL "External")
  if(CPACK_OUTPUT_FILE_PREFIX)
    set(eight_queens_packages ${CPACK_OUTPUT_FILE_PREFIX})
  else()
    set(eight_queens_packages ${CPACK_PACKAGE_DIRECTORY})
  endif()
  set(CPACK_OUTPUT_FILE_PREFIX ${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/external-output)
  set(eight_queens_wxs "@CMAKE_CURRENT_BINARY_DIR@/eight-queens.wxs")
  set(eight_queens_msi_package_code "@eight_queens_msi_package_code@")
  set(eight_queens_msi_subject "@PROJECT_DESCRIPTION@")
  set(eight_queens_wixl "@EIGHT_QUEENS_WIXL@")
  set(eight_queens_msibuild "@EIGHT_QUEENS_MSIBUILD@")
  set(eight_queens_faketime "@EIGHT_QUEENS_FAKETIME@")
endif()
]] @ONLY)
list(APPEND eight_queens_cpack_generator_configs ${eight_queens_cpack_installer_config})
