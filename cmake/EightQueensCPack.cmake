# The release artifacts: what `cmake --install` puts where, the program's
# Windows version resource, and how CPack packs it all, as a .tar.gz, a .deb
# and an .rpm on Linux and as a .zip and an installer on Windows. Packed twice
# from one commit, the archives are identical to the byte. Included from the
# top-level CMakeLists.txt before the tests, which take the target's names
# from here.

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
# The authors, as the copyright line names them after its years.
string(REGEX REPLACE "^[-0-9, ]+" "" CPACK_PACKAGE_VENDOR "${eight_queens_copyright}")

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

# The changelog in rpm's format, written to out_file: each entry headed by its
# day, its author and its version, the newest first, as in Debian's.
function(eight_queens_rpm_changelog out_file)
  file(READ ${eight_queens_changelog} text)
  string(REPLACE ";" "<semicolon>" text "${text}")  # to keep each line one list item
  string(REGEX MATCHALL "[^\n]*\n" lines "${text}")
  set(day "([A-Z][a-z][a-z]), ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+)")
  set(entries "")
  set(items "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^eight-queens \\(([^)]+)\\) ")
      set(version ${CMAKE_MATCH_1})
    elseif(line MATCHES "^  \\* (.*)")
      string(APPEND items "- ${CMAKE_MATCH_1}")
    elseif(line MATCHES "^    (.*)")
      string(APPEND items "  ${CMAKE_MATCH_1}")
    elseif(line MATCHES "^ -- (.+>)  ${day} ")
      string(APPEND entries "* ${CMAKE_MATCH_2} ${CMAKE_MATCH_4} ${CMAKE_MATCH_3} "
                            "${CMAKE_MATCH_5} ${CMAKE_MATCH_1} - ${version}-1\n${items}\n")
      set(items "")
    endif()
  endforeach()
  string(REPLACE "<semicolon>" ";" entries "${entries}")
  file(CONFIGURE OUTPUT ${out_file} CONTENT "${entries}")
endfunction()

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
# of a .zip, as a portable program's do, and in the installer's folder.
# Elsewhere they are installed the GNU way, with the manual page and the
# changelog compressed as Debian wants them (gzip -9n: no name or time stamp
# inside).
if(WIN32)
  install(TARGETS eight-queens RUNTIME DESTINATION .)
  install(FILES README.md LICENSE DESTINATION .)
  set(CPACK_GENERATOR ZIP)

  # The installer, eight-queens-VERSION-win32.msi, is built by wixl (Debian's
  # wixl, with msibuild from msitools) under faketime, where they are found.
  find_program(EIGHT_QUEENS_WIXL wixl)
  find_program(EIGHT_QUEENS_MSIBUILD msibuild)
  find_program(EIGHT_QUEENS_FAKETIME faketime)
  if(EIGHT_QUEENS_WIXL AND EIGHT_QUEENS_MSIBUILD AND EIGHT_QUEENS_FAKETIME)
    list(APPEND CPACK_GENERATOR External)
    set(CPACK_EXTERNAL_ENABLE_STAGING ON)
    set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/windows/msi.cmake)
    # The upgrade code names the product across all its versions, so that a
    # newer one replaces an older one: written once, never to change. Each
    # version is a product of its own, and each installer a package, with
    # codes derived from the version.
    set(eight_queens_msi_upgrade_code 1E107624-8CEC-4052-B737-D58DA56D8E7E)
    foreach(code product package)
      string(UUID eight_queens_msi_${code}_code NAMESPACE ${eight_queens_msi_upgrade_code}
             NAME "${code} ${PROJECT_VERSION}" TYPE SHA1 UPPER)
    endforeach()
    configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/eight-queens.wxs.in eight-queens.wxs
                   @ONLY)
  else()
    message(STATUS "wixl, msibuild or faketime is missing: no Windows installer is packed")
  endif()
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
  if(CMAKE_OBJCOPY)
    # A stripped program also loses the compilers' version notes, as Debian's
    # own packaging tools strip them.
    string(CONFIGURE [[
      if(CMAKE_INSTALL_DO_STRIP)
        set(program "@CMAKE_INSTALL_BINDIR@/$<TARGET_FILE_NAME:eight-queens>")
        execute_process(COMMAND "@CMAKE_OBJCOPY@" --remove-section=.comment
                                "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${program}"
                        COMMAND_ERROR_IS_FATAL ANY)
      endif()]] remove_comment @ONLY)
    install(CODE "${remove_comment}")
  endif()
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/eight-queens.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md ${CMAKE_CURRENT_BINARY_DIR}/copyright
                ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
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

# Each Linux target by the processor name CMake gives it: the names Debian and
# rpm give it, and what `readelf -h` says of its programs (the word that ends
# the Machine line, and a word the Flags line must hold, if any). A new target
# adds a row here, beside its toolchain file and its presets.
set(eight_queens_linux_targets
  # processor  Debian  rpm      Machine  Flags
  "x86_64      amd64   x86_64   X86-64"
  "aarch64     arm64   aarch64  AArch64"
  "armv7l      armhf   armv7hl  ARM      hard-float")
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  foreach(row IN LISTS eight_queens_linux_targets)
    string(REGEX MATCHALL "[^ ]+" row "${row}")
    list(POP_FRONT row processor)
    if(processor STREQUAL CMAKE_SYSTEM_PROCESSOR)
      list(POP_FRONT row eight_queens_debian_arch eight_queens_rpm_arch eight_queens_elf_machine
           eight_queens_elf_flag)
      break()
    endif()
  endforeach()
  if(NOT eight_queens_debian_arch)
    message(STATUS "No package names are known for ${CMAKE_SYSTEM_PROCESSOR}: "
                   "the packages are named after it")
    set(eight_queens_debian_arch ${CMAKE_SYSTEM_PROCESSOR})
    set(eight_queens_rpm_arch ${CMAKE_SYSTEM_PROCESSOR})
  endif()
  set(CPACK_GENERATOR TGZ DEB RPM)
  set(CPACK_PACKAGE_FILE_NAME
      ${PROJECT_NAME}-${PROJECT_VERSION}-linux-${eight_queens_debian_arch})
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${eight_queens_debian_arch})
  set(CPACK_RPM_PACKAGE_ARCHITECTURE ${eight_queens_rpm_arch})
elseif(NOT WIN32)
  set(CPACK_GENERATOR TGZ)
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

# rpm's own file name; the same files as the .deb, owning only its own folder.
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_LICENSE MIT)
set(CPACK_RPM_PACKAGE_GROUP Productivity/Scientific/Math)
set(CPACK_RPM_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/${CMAKE_INSTALL_MANDIR} /usr/${CMAKE_INSTALL_MANDIR}/man1)
set(CPACK_PACKAGE_RELOCATABLE OFF)
eight_queens_rpm_changelog(${CMAKE_CURRENT_BINARY_DIR}/changelog.rpm)
set(CPACK_RPM_CHANGELOG_FILE ${CMAKE_CURRENT_BINARY_DIR}/changelog.rpm)
# rpmbuild's own steps after the install would run the build machine's strip
# on the target's program, compress the manual page anew and add build-id
# links; cpack has already stripped the program and the page is compressed.
# Instead every file takes the archive time, which rpm itself could only lower
# to it. rpmbuild also opens a package database: a scratch one, not the
# packer's own.
set(CPACK_RPM_SPEC_MORE_DEFINE "\
%define packager ${eight_queens_maintainer}
%define _dbpath %{_topdir}/rpmdb
%define _buildhost localhost
%define use_source_date_epoch_as_buildtime 1
%define _build_id_links none
%define __spec_install_post find %{buildroot} -exec touch -h -d @$SOURCE_DATE_EPOCH {} +")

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
# The installer's settings, for cmake/windows/msi.cmake. cpack would put its
# own description of the build beside the packages, naming the build folder:
# the External generator's output goes to a scratch folder, and the script
# puts the installer and its checksum beside the other packages itself.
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

include(CPack)
