# The release artifacts: what `cmake --install` puts where, the program's
# Windows version resource, and how CPack packs it all, as a .tar.gz and a .deb
# on Linux and a .zip on Windows. Packed twice from one commit, the archives are
# identical to the byte. Included last from the top-level CMakeLists.txt.

include(GNUInstallDirs)

set(eight_queens_maintainer "eight-queens maintainers <maintainers@eight-queens.example>")
set(eight_queens_debian_dir ${CMAKE_CURRENT_LIST_DIR}/debian)
set(eight_queens_changelog ${eight_queens_debian_dir}/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/LICENSE ${eight_queens_changelog})

# The licence's copyright line and its text, for the version resource and the
# Debian copyright file.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE eight_queens_license)
if(NOT eight_queens_license MATCHES "Copyright \\(c\\) ([^\n]+)\n\n(Permission.*[^\n])")
  message(FATAL_ERROR "LICENSE: no copyright line followed by the licence's text")
endif()
set(eight_queens_copyright ${CMAKE_MATCH_1})
set(eight_queens_license_text ${CMAKE_MATCH_2})

# The latest release's date, from the changelog's first entry, whose closing
# line ends in a date such as "Tue, 22 Dec 2026 12:00:00 +0000": as YYYY-MM-DD
# in out_day, and in seconds since 1970 in out_epoch.
function(eight_queens_release_date out_day out_epoch)
  file(STRINGS ${eight_queens_changelog} trailer REGEX "^ -- " LIMIT_COUNT 1)
  set(date "([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+)")
  set(time "([0-9]+):([0-9]+):([0-9]+) ([-+])([0-9][0-9])([0-9][0-9])")
  if(NOT trailer MATCHES ">  [A-Z][a-z][a-z], ${date} ${time}$")
    message(FATAL_ERROR "${eight_queens_changelog}: the first entry's closing line has no date")
  endif()
  math(EXPR day "${CMAKE_MATCH_1}")
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(FIND months ${CMAKE_MATCH_2} month)
  math(EXPR month "${month} + 1")
  math(EXPR year "${CMAKE_MATCH_3}")
  math(EXPR time_of_day "${CMAKE_MATCH_4} * 3600 + ${CMAKE_MATCH_5} * 60 + ${CMAKE_MATCH_6}")
  math(EXPR offset "${CMAKE_MATCH_7}(${CMAKE_MATCH_8} * 3600 + ${CMAKE_MATCH_9} * 60)")

  # Days since 1970-01-01 in the Gregorian calendar, with years counted from
  # March so that a leap day falls at the end of its year.
  set(march_year ${year})
  if(month LESS_EQUAL 2)
    math(EXPR march_year "${year} - 1")
  endif()
  math(EXPR era "${march_year} / 400")
  math(EXPR year_of_era "${march_year} - ${era} * 400")
  math(EXPR day_of_year "(153 * ((${month} + 9) % 12) + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era
       "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
  math(EXPR epoch "${days} * 86400 + ${time_of_day} - ${offset}")

  foreach(part month day)
    if(${part} LESS 10)
      set(${part} 0${${part}})
    endif()
  endforeach()
  set(${out_day} ${year}-${month}-${day} PARENT_SCOPE)
  set(${out_epoch} ${epoch} PARENT_SCOPE)
endfunction()
eight_queens_release_date(eight_queens_release_day eight_queens_release_epoch)

# The time every file in an archive carries, and the Windows program's time
# stamp: SOURCE_DATE_EPOCH when the caller sets it, else the time of the commit
# the source tree is checked out at, else the latest release's date.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(eight_queens_source_date_epoch $ENV{SOURCE_DATE_EPOCH})
else()
  set(eight_queens_source_date_epoch ${eight_queens_release_epoch})
  find_package(Git QUIET)
  if(Git_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE commit_time
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(commit_time MATCHES "^[0-9]+$")
      set(eight_queens_source_date_epoch ${commit_time})
    endif()
  endif()
endif()

if(WIN32)
  # Windows shows these in the program's file properties.
  configure_file(${PROJECT_SOURCE_DIR}/src/app/version.rc.in version.rc @ONLY)
  target_sources(eight-queens PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/version.rc)
endif()
if(MINGW)
  # GNU ld stamps a Windows program with the time it was linked, unless
  # SOURCE_DATE_EPOCH says otherwise.
  set_target_properties(eight-queens PROPERTIES CXX_LINKER_LAUNCHER
    "${CMAKE_COMMAND};-E;env;SOURCE_DATE_EPOCH=${eight_queens_source_date_epoch}")
endif()

# On Windows the .exe, the README and the licence sit side by side at the top
# of a .zip, as a portable program's do. Elsewhere they are installed the GNU
# way, with the manual page and the changelog compressed as Debian wants them
# (gzip -9n: no name or time stamp inside).
if(WIN32)
  install(TARGETS eight-queens RUNTIME DESTINATION .)
  install(FILES README.md LICENSE DESTINATION .)
  set(CPACK_GENERATOR ZIP)
else()
  configure_file(${PROJECT_SOURCE_DIR}/docs/eight-queens.1.in eight-queens.1 @ONLY)
  # The Debian copyright format indents the licence's text by one space and
  # marks a blank line with a full stop.
  string(REPLACE "\n\n" "\n.\n" eight_queens_license_text "${eight_queens_license_text}")
  string(REPLACE "\n" "\n " eight_queens_license_text " ${eight_queens_license_text}")
  configure_file(${eight_queens_debian_dir}/copyright.in copyright @ONLY)

  find_program(EIGHT_QUEENS_GZIP gzip REQUIRED)
  foreach(source ${CMAKE_CURRENT_BINARY_DIR}/eight-queens.1 ${eight_queens_changelog})
    get_filename_component(name ${source} NAME)
    add_custom_command(OUTPUT ${name}.gz
                       COMMAND ${EIGHT_QUEENS_GZIP} -9nc ${source} > ${name}.gz
                       DEPENDS ${source}
                       COMMENT "Compressing ${name}" VERBATIM)
    list(APPEND eight_queens_compressed ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
  endforeach()
  add_custom_target(compressed-docs ALL DEPENDS ${eight_queens_compressed})

  install(TARGETS eight-queens RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/eight-queens.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md ${CMAKE_CURRENT_BINARY_DIR}/copyright
                ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  set(CPACK_GENERATOR TGZ DEB)
  if(EIGHT_QUEENS_STATIC_RUNTIME)
    # For the .deb alone: the other installs leave this component out.
    install(FILES ${eight_queens_debian_dir}/lintian-overrides
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
            RENAME eight-queens
            COMPONENT lintian EXCLUDE_FROM_ALL)
  else()
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # the runtimes the program links
  endif()
endif()

set(CPACK_PACKAGE_DESCRIPTION "\
eight-queens places eight queens on a chessboard so that no queen attacks
another, by depth-first backtracking over the rows. It prints the column of
the queen in each row of the first placement it finds, then waits for a key.")
set(CPACK_PACKAGE_CONTACT ${eight_queens_maintainer})
set(CPACK_STRIP_FILES ON)
# Folders are made by the install step, which would otherwise take their mode
# from the packer's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/CPackProjectConfig.cmake)
file(CONFIGURE OUTPUT ${CPACK_PROJECT_CONFIG_FILE} CONTENT [[
# Read by cpack for each generator it runs.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} @eight_queens_source_date_epoch@)
endif()
# One package from every component, the lintian override's included.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
endif()
]] @ONLY)

include(CPack)
