# The release artifacts, as far as CMake has them: the install rules that
# stage them, the facts of the build that the packing program reads, and
# CPack's settings, with which `cpack` hands the staged install to that
# program. Included from the top-level CMakeLists.txt after the program's
# target and its Linux target's row (eight_queens_target_*), and before the
# tests, which read the facts.
#
# CMake builds and installs; the packing program, packaging/ (Python), does
# everything after: the notices, the signatures, each format's archive and
# the bills of materials. cpack runs its External generator, which installs
# the build into a staging folder and runs cmake/cpack-external.cmake, which
# runs the program on it; cmake/cpack-project.cmake, which cpack reads
# first, refuses CPack's other generators.

include(GNUInstallDirs)

set(eight_queens_changelog ${PROJECT_SOURCE_DIR}/packaging/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/LICENSE ${eight_queens_changelog})

# The licence's copyright line, for the version resource and the facts.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
if(NOT license MATCHES "Copyright \\(c\\) ([^\n]+)\n\n")
  message(FATAL_ERROR "LICENSE: no copyright line")
endif()
set(eight_queens_copyright ${CMAKE_MATCH_1})
# The authors, as the copyright line names them after its years.
string(REGEX REPLACE "^[-0-9, ]+" "" eight_queens_vendor "${eight_queens_copyright}")

# The commit the source tree is at, and its time, as git names them, or, in
# a source archive that git archive made, as it wrote them into
# cmake/commit.txt.
set(eight_queens_commit "")
set(commit_time "")
find_package(Git QUIET)
if(Git_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
  execute_process(COMMAND ${GIT_EXECUTABLE} log -1 "--format=%H %ct"
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
else()
  file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/commit.txt commit LIMIT_COUNT 1)
endif()
if(commit MATCHES "^([0-9a-f]+) ([0-9]+)$")
  set(eight_queens_commit ${CMAKE_MATCH_1})
  set(commit_time ${CMAKE_MATCH_2})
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

# The latest release's time, from the changelog's first entry, as
# dpkg-parsechangelog reads it (package dpkg-dev), if it is there.
find_program(EIGHT_QUEENS_DPKG_PARSECHANGELOG dpkg-parsechangelog)
set(release_time "")
if(EIGHT_QUEENS_DPKG_PARSECHANGELOG)
  execute_process(COMMAND ${EIGHT_QUEENS_DPKG_PARSECHANGELOG} -l ${eight_queens_changelog}
                          -S Timestamp
                  OUTPUT_VARIABLE release_time OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
endif()

# The time every file in an archive carries, and the Windows program's time
# stamp: SOURCE_DATE_EPOCH when the caller sets it, else the time of the
# commit the source tree is at, else the latest release's.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(eight_queens_source_date_epoch $ENV{SOURCE_DATE_EPOCH})
elseif(commit_time)
  set(eight_queens_source_date_epoch ${commit_time})
else()
  set(eight_queens_source_date_epoch ${release_time})
endif()

# eight_queens_day(TIME OUT): the day of TIME (seconds since 1970) in UTC, as
# YYYY-MM-DD, from CMake's own clock, which SOURCE_DATE_EPOCH sets; today's
# where TIME is empty.
function(eight_queens_day time out)
  set(callers_epoch "")
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(callers_epoch "$ENV{SOURCE_DATE_EPOCH}")
  endif()
  if(time STREQUAL "")
    unset(ENV{SOURCE_DATE_EPOCH})
  else()
    set(ENV{SOURCE_DATE_EPOCH} ${time})
  endif()
  string(TIMESTAMP day "%Y-%m-%d" UTC)
  if(callers_epoch STREQUAL "")
    unset(ENV{SOURCE_DATE_EPOCH})
  else()
    set(ENV{SOURCE_DATE_EPOCH} ${callers_epoch})
  endif()
  set(${out} ${day} PARENT_SCOPE)
endfunction()

# A static program carries the C and C++ runtimes, which its artifacts name:
# the linker's map lists the library files the link took them from.
set(eight_queens_link_map "")
if(eight_queens_static_link)
  set(eight_queens_link_map ${CMAKE_CURRENT_BINARY_DIR}/eight-queens.map)
  target_link_options(eight-queens PRIVATE LINKER:-Map=${eight_queens_link_map})
endif()

# What each system installs, and where the program lands among it.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/windows.cmake)
  set(eight_queens_program eight-queens.exe)
  set(eight_queens_formats zip msi)
elseif(WASI)
  include(${CMAKE_CURRENT_LIST_DIR}/wasi.cmake)
  set(eight_queens_program eight-queens.wasm)
  set(eight_queens_formats tar.gz)
else()
  # Installed the GNU way, with the manual page and the changelog compressed
  # as Debian wants them (gzip -9n: no name or time stamp inside). The
  # manual page is dated by the latest release.
  find_program(EIGHT_QUEENS_GZIP gzip REQUIRED)
  if(release_time)
    eight_queens_day(${release_time} eight_queens_release_day)
  else()
    message(STATUS "dpkg-parsechangelog (package dpkg-dev) is missing: the manual page is "
                   "dated by the archive time, not by the latest release")
    eight_queens_day("${eight_queens_source_date_epoch}" eight_queens_release_day)
  endif()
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
  install(FILES README.md ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  set(eight_queens_program ${CMAKE_INSTALL_BINDIR}/eight-queens)
  set(eight_queens_formats tar.gz)
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    list(APPEND eight_queens_formats deb)
    if(eight_queens_target_rpm)
      list(APPEND eight_queens_formats rpm)
    endif()
  endif()
endif()

# The releaser's keys, which sign the artifacts as they are packed (see
# docs/releasing.md): each is read from the environment when packing, else
# from the cache variable of the same name, and never kept anywhere else.
set(EIGHT_QUEENS_SIGNING_KEY "" CACHE STRING
    "The OpenPGP key (id or fingerprint, in GNUPGHOME) that signs the .rpm")
set(EIGHT_QUEENS_SIGNING_PASSPHRASE_FILE "" CACHE FILEPATH
    "A file holding the passphrase of EIGHT_QUEENS_SIGNING_KEY (else gpg-agent's cache)")
set(EIGHT_QUEENS_AUTHENTICODE_CERT "" CACHE FILEPATH
    "The Authenticode certificate (PEM) that signs the Windows program and installer")
set(EIGHT_QUEENS_AUTHENTICODE_KEY "" CACHE FILEPATH
    "The private key (PEM) of EIGHT_QUEENS_AUTHENTICODE_CERT")
set(EIGHT_QUEENS_AUTHENTICODE_PASSPHRASE_FILE "" CACHE FILEPATH
    "A file holding the passphrase of EIGHT_QUEENS_AUTHENTICODE_KEY, where it is encrypted")
set(EIGHT_QUEENS_AUTHENTICODE_TIMESTAMP_URL "" CACHE STRING
    "The RFC 3161 time-stamping authority that countersigns the Authenticode signatures")
set(EIGHT_QUEENS_AUTHENTICODE_SIGNATURES "" CACHE PATH
    "A folder of published Authenticode signatures to attach instead of signing")
set(EIGHT_QUEENS_AUTHENTICODE_CHAIN "" CACHE FILEPATH
    "The authorities (PEM) that issued the certificates of the signatures to attach")

# The project's home page and contact, which a release sets (see
# docs/releasing.md): written where each format has a field for them (the
# .deb's Homepage and Maintainer, the .rpm's URL and Packager, the bills of
# materials' website and contacts), and left out where unset, but for the
# maintainer that a .deb must name, which is then a placeholder. A value
# that would not fit those fields stops configure.
set(EIGHT_QUEENS_HOMEPAGE "" CACHE STRING
    "The project's home page, an https:// or http:// address; none where empty")
set(EIGHT_QUEENS_CONTACT "" CACHE STRING
    "Who maintains the packages, as \"NAME <ADDRESS>\"; a placeholder where empty")
if(NOT EIGHT_QUEENS_HOMEPAGE STREQUAL ""
   AND NOT EIGHT_QUEENS_HOMEPAGE MATCHES "^https?://[^ \t\r\n\"<>]+$")
  message(FATAL_ERROR "EIGHT_QUEENS_HOMEPAGE is no address (https://...) without spaces: "
                      "${EIGHT_QUEENS_HOMEPAGE}")
endif()
# The address's host is a domain name: not an IP address, nor localhost or
# localdomain, which lintian calls a bogus mail host.
set(contact_name "[^ \t\r\n<>,\"][^\t\r\n<>,\"]*")
set(contact_address "[^ \t\r\n<>@]+@([A-Za-z0-9-]+\\.)+[A-Za-z][A-Za-z0-9-]*")
if(NOT EIGHT_QUEENS_CONTACT STREQUAL ""
   AND (NOT EIGHT_QUEENS_CONTACT MATCHES "^${contact_name} <${contact_address}>$"
        OR EIGHT_QUEENS_CONTACT MATCHES "[@.](localhost|localdomain)>$"))
  message(FATAL_ERROR "EIGHT_QUEENS_CONTACT is not one NAME <ADDRESS> at a domain name, as a "
                      ".deb's Maintainer field takes it: ${EIGHT_QUEENS_CONTACT}")
endif()

# The packing program runs on a Python 3 with python3-debian, which reads
# and writes Debian's file formats: Debian's own, /usr/bin/python3, where it
# has it, since the bill of materials names the interpreter by its package;
# else the one found for the tests. Where none has it, packing stops, saying
# so.
find_package(Python3 QUIET COMPONENTS Interpreter)
set(EIGHT_QUEENS_PYTHON "" CACHE FILEPATH "The Python 3, with python3-debian, that packs")
if(NOT EIGHT_QUEENS_PYTHON)
  foreach(candidate /usr/bin/python3 ${Python3_EXECUTABLE})
    execute_process(COMMAND ${candidate} -c "import debian.deb822, debian.changelog"
                    RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
    if(status EQUAL 0)
      set(EIGHT_QUEENS_PYTHON ${candidate} CACHE FILEPATH "" FORCE)
      break()
    endif()
  endforeach()
endif()
# The packing program's scripts that the build runs (the sources) and its
# tests run on it too, else on the Python 3 found, on which they say what
# it lacks.
set(eight_queens_packing_python ${EIGHT_QUEENS_PYTHON})
if(NOT eight_queens_packing_python)
  set(eight_queens_packing_python ${Python3_EXECUTABLE})
endif()

include(${CMAKE_CURRENT_LIST_DIR}/facts.cmake)
set(eight_queens_facts ${CMAKE_CURRENT_BINARY_DIR}/packing-facts.json)
eight_queens_write_facts(${eight_queens_facts})

# The copyright file of a Unix install, which `cmake --install` puts beside
# the README as the packages carry it (the packing program writes the same
# file into them): the project's licence and, for a static program, the
# notices of each runtime its link took in. The build writes it once the
# program is linked, with the packing program's notices
# (packaging/copyright.py), which read Debian's copyright files with
# python3-debian and, for a static program, ask dpkg which packages the
# runtimes came from. Where either is missing, the install carries LICENSE
# in its place. (eight_queens_installed_licence names the one it installs,
# for the tests.)
if(NOT WIN32 AND NOT WASI)
  find_program(EIGHT_QUEENS_DPKG_QUERY dpkg-query)
  set(lacking "")
  if(NOT EIGHT_QUEENS_PYTHON)
    list(APPEND lacking "python3-debian")
  endif()
  if(eight_queens_static_link AND NOT EIGHT_QUEENS_DPKG_QUERY)
    list(APPEND lacking "dpkg")
  endif()
  if(lacking)
    list(JOIN lacking " and " lacking)
    message(STATUS "No copyright file of the program's runtimes without ${lacking} (Debian "
                   "packages): cmake --install installs LICENSE in its place")
    install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
    set(eight_queens_installed_licence LICENSE)
  else()
    set(copyright ${CMAKE_CURRENT_BINARY_DIR}/copyright)
    set(notices_sources copyright.py facts.py notices.py project.py runtimes.py)
    list(TRANSFORM notices_sources PREPEND ${PROJECT_SOURCE_DIR}/packaging/)
    add_custom_command(
      OUTPUT ${copyright}
      COMMAND ${EIGHT_QUEENS_PYTHON} -B ${PROJECT_SOURCE_DIR}/packaging/copyright.py
              --facts ${eight_queens_facts} --output ${copyright}
      DEPENDS eight-queens ${eight_queens_facts} ${PROJECT_SOURCE_DIR}/LICENSE ${notices_sources}
      COMMENT "Writing the copyright file of the program and the runtimes it carries" VERBATIM)
    add_custom_target(copyright-file ALL DEPENDS ${copyright})
    install(FILES ${copyright} DESTINATION ${CMAKE_INSTALL_DOCDIR})
    set(eight_queens_installed_licence copyright)
  endif()
endif()

# cpack stages the install with its External generator, with the program
# stripped and every folder's mode fixed (the install step would otherwise
# take it from the packer's umask), and runs the packing program on it.
set(CPACK_GENERATOR External)
set(CPACK_EXTERNAL_ENABLE_STAGING ON)
set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/cpack-external.cmake)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack-project.cmake)
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_EIGHT_QUEENS_PYTHON "${EIGHT_QUEENS_PYTHON}")
set(CPACK_EIGHT_QUEENS_PACKAGING ${PROJECT_SOURCE_DIR}/packaging)
set(CPACK_EIGHT_QUEENS_FACTS ${eight_queens_facts})
set(CPACK_EIGHT_QUEENS_ARCHIVE_TIME "${eight_queens_source_date_epoch}")
include(CPack)
