# The release artifacts: what every format shares, and which formats CPack
# packs, as a .tar.gz, a .deb and an .rpm on Linux, as a .zip and an
# installer on Windows, and as a .tar.gz of the module and its page for
# WebAssembly. Each format's own settings live in its folder beside its
# templates, in cmake/debian/, cmake/rpm/, cmake/windows/ and cmake/wasi/,
# and are included from here. Packed twice from one commit, the archives are
# identical to the byte.
#
# Included from the top-level CMakeLists.txt after the program's target and
# the Linux target table (cmake/linux-targets.cmake), and before the tests,
# which take the target's names from here. include(CPack) comes last, once
# every format has given its settings.

include(GNUInstallDirs)

set(eight_queens_maintainer "eight-queens maintainers <maintainers@eight-queens.example>")
set(eight_queens_changelog ${CMAKE_CURRENT_LIST_DIR}/debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/LICENSE ${eight_queens_changelog})

# The licence's copyright line and its text, for the version resource and the
# copyright file.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE eight_queens_license)
if(NOT eight_queens_license MATCHES "Copyright \\(c\\) ([^\n]+)\n\n(Permission.*[^\n])")
  message(FATAL_ERROR "LICENSE: no copyright line followed by the licence's text")
endif()
set(eight_queens_copyright ${CMAKE_MATCH_1})
set(eight_queens_license_text ${CMAKE_MATCH_2})
# The authors, as the copyright line names them after its years.
string(REGEX REPLACE "^[-0-9, ]+" "" CPACK_PACKAGE_VENDOR "${eight_queens_copyright}")

include(${CMAKE_CURRENT_LIST_DIR}/release-date.cmake)
eight_queens_release_date(eight_queens_release_day eight_queens_release_epoch)

# The commit the source tree is at, as git names it, or, in a source archive
# that git archive made, as it wrote it into cmake/commit.txt; and its time.
set(eight_queens_commit "")
set(commit_time "")
find_package(Git QUIET)
if(Git_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
  execute_process(COMMAND ${GIT_EXECUTABLE} log -1 "--format=%H %ct"
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(commit MATCHES "^([0-9a-f]+) ([0-9]+)$")
    set(eight_queens_commit ${CMAKE_MATCH_1})
    set(commit_time ${CMAKE_MATCH_2})
  endif()
endif()
# A new commit configures the build again, so that the time and the hash
# that the archives and the bills of materials take are the commit's.
set(git_dir ${PROJECT_SOURCE_DIR}/.git)
if(IS_DIRECTORY ${git_dir} AND EXISTS ${git_dir}/HEAD)
  set(heads ${git_dir}/HEAD ${git_dir}/packed-refs)
  file(STRINGS ${git_dir}/HEAD head LIMIT_COUNT 1)
  if(head MATCHES "^ref: (.+)$")
    list(APPEND heads ${git_dir}/${CMAKE_MATCH_1})
  endif()
  foreach(file IN LISTS heads)
    if(EXISTS ${file})
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    endif()
  endforeach()
endif()
if(NOT eight_queens_commit)
  file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/commit.txt commit LIMIT_COUNT 1)
  if(commit MATCHES "^[0-9a-f]+$")
    set(eight_queens_commit ${commit})
  endif()
endif()

# The time every file in an archive carries, and the Windows program's time
# stamp: SOURCE_DATE_EPOCH when the caller sets it, else the time of the commit
# the source tree is checked out at, else the latest release's date.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(eight_queens_source_date_epoch $ENV{SOURCE_DATE_EPOCH})
elseif(commit_time)
  set(eight_queens_source_date_epoch ${commit_time})
else()
  set(eight_queens_source_date_epoch ${eight_queens_release_epoch})
endif()

# A static program carries the C and C++ runtimes, which its packages name:
# the linker's map lists the library files the link took them from.
if(eight_queens_static_link)
  set(eight_queens_link_map ${CMAKE_CURRENT_BINARY_DIR}/eight-queens.map)
  target_link_options(eight-queens PRIVATE LINKER:-Map=${eight_queens_link_map})
  # Written when the build machine cannot say what the program carries.
  set(eight_queens_notices_missing ${CMAKE_CURRENT_BINARY_DIR}/runtime-notices-missing.txt)
endif()

set(CPACK_PACKAGE_DESCRIPTION "\
eight-queens places eight queens on a chessboard so that no queen attacks
another, by depth-first backtracking over the rows. It prints the column of
the queen in each row of the first placement it finds, then waits for a key.")
set(CPACK_PACKAGE_CONTACT ${eight_queens_maintainer})

# Each format adds the file that cpack reads for it at pack time.
set(eight_queens_cpack_generator_configs "")
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/windows/windows.cmake)
  set(CPACK_GENERATOR ZIP)
  if(eight_queens_installer)
    list(APPEND CPACK_GENERATOR External)
  endif()
else()
  find_program(EIGHT_QUEENS_GZIP gzip REQUIRED)
  find_program(EIGHT_QUEENS_TAR NAMES gtar tar)  # GNU tar, to finish the archives
endif()
if(WASI)
  include(${CMAKE_CURRENT_LIST_DIR}/wasi/wasi.cmake)
  set(CPACK_GENERATOR TGZ)
  set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-wasm32-wasi)
elseif(NOT WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/debian/debian.cmake)
  include(${CMAKE_CURRENT_LIST_DIR}/rpm/rpm.cmake)

  # Installed the GNU way, with the manual page and the changelog compressed
  # as Debian wants them (gzip -9n: no name or time stamp inside).
  configure_file(${PROJECT_SOURCE_DIR}/docs/eight-queens.1.in eight-queens.1 @ONLY)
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
  install(FILES README.md ${eight_queens_copyright_file} ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})

  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(CPACK_GENERATOR TGZ DEB)
    if(eight_queens_rpm_arch)
      list(APPEND CPACK_GENERATOR RPM)
    endif()
    set(CPACK_PACKAGE_FILE_NAME
        ${PROJECT_NAME}-${PROJECT_VERSION}-linux-${eight_queens_debian_arch})
  else()
    set(CPACK_GENERATOR TGZ)
  endif()
endif()

set(CPACK_STRIP_FILES ON)
# Folders are made by the install step, which would otherwise take their mode
# from the packer's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_CHECKSUM SHA256)

# Read by cpack for each generator it runs: the archive time, a stop where
# the build could not name the runtimes in a static program, the tools that
# tar-gz.cmake writes the .tar.gz and the .deb's control archive again with,
# the .tar.gz's finish-tar-gz.cmake, then what each format adds for its own
# generator.
# The artifacts are signed as they are packed, where the releaser gives keys,
# and the bill of materials is written last, from the finished artifact.
include(${CMAKE_CURRENT_LIST_DIR}/signing.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/sbom.cmake)
list(APPEND eight_queens_cpack_generator_configs ${eight_queens_signing_config}
     ${eight_queens_sbom_config})
set(eight_queens_cpack_includes "")
foreach(config IN LISTS eight_queens_cpack_generator_configs)
  string(APPEND eight_queens_cpack_includes "include(\"${config}\")\n")
endforeach()
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/CPackProjectConfig.cmake)
file(CONFIGURE OUTPUT ${CPACK_PROJECT_CONFIG_FILE} CONTENT [[
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} @eight_queens_source_date_epoch@)
endif()
if(EXISTS "@eight_queens_notices_missing@")
  file(READ "@eight_queens_notices_missing@" why)
  message(FATAL_ERROR "${why}")
endif()
set(eight_queens_tar "@EIGHT_QUEENS_TAR@")
set(eight_queens_gzip "@EIGHT_QUEENS_GZIP@")
if(CPACK_GENERATOR STREQUAL "TGZ")
  list(APPEND CPACK_POST_BUILD_SCRIPTS "@CMAKE_CURRENT_LIST_DIR@/finish-tar-gz.cmake")
endif()
@eight_queens_cpack_includes@]] @ONLY)

include(CPack)
