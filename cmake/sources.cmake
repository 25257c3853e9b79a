# The sources a release offers beside its packages, in the packages folder's
# sources/ (EIGHT_QUEENS_PACKAGES, build/packages by default):
# - source-archive: eight-queens-VERSION.tar.gz and its .sha256, git archive
#   of the commit under eight-queens-VERSION/, whose bytes do not depend on
#   the packer's git settings (line ends, umask, attributes) or the time;
# - release-sources: Debian's glibc source package (.dsc, .orig.tar.xz,
#   .debian.tar.xz) of every glibc version that the release's bills of
#   materials name, as the LGPL asks of a program linked statically with it.
#   They come from the build machine's own apt sources, through a private
#   apt configuration of deb-src lines made from them; each .dsc's signature
#   is checked against Debian's keyring and every file's size and SHA-256
#   against it. Where the mirror does not serve a file that its signed
#   Sources index lists, it stops and names each such file;
# - check-release-sources: that every such version's files are still listed
#   in the signed Sources index, with their checksums, without downloading
#   them.
#
# Included from the top-level CMakeLists.txt, which makes the three targets;
# each runs this file with `cmake -D action=ACTION -P sources.cmake`.

if(NOT DEFINED action)
  set(EIGHT_QUEENS_PACKAGES ${PROJECT_SOURCE_DIR}/build/packages
      CACHE PATH "The release's packages folder, whose sources/ the source targets fill")
  find_package(Git QUIET)
  set(script ${CMAKE_COMMAND} -D packages=${EIGHT_QUEENS_PACKAGES} -D work=${PROJECT_BINARY_DIR}
             -D source=${PROJECT_SOURCE_DIR} -D version=${PROJECT_VERSION}
             -D git=${GIT_EXECUTABLE})
  add_custom_target(source-archive
    COMMAND ${script} -D action=archive -P ${CMAKE_CURRENT_LIST_FILE}
    COMMENT "Writing the source archive" VERBATIM)
  add_custom_target(release-sources
    COMMAND ${script} -D action=download -P ${CMAKE_CURRENT_LIST_FILE}
    COMMENT "Fetching the C library's source of every linked version" VERBATIM)
  add_custom_target(check-release-sources
    COMMAND ${script} -D action=check -P ${CMAKE_CURRENT_LIST_FILE}
    COMMENT "Checking that the C library's source of every linked version is listed" VERBATIM)
  return()
endif()

cmake_minimum_required(VERSION 3.25)
set(sources ${packages}/sources)
file(MAKE_DIRECTORY ${sources})

function(write_checksum file)
  get_filename_component(name ${file} NAME)
  file(SHA256 ${file} checksum)
  file(WRITE ${file}.sha256 "${checksum}  ${name}\n")
endfunction()

if(action STREQUAL "archive")
  if(NOT git OR NOT EXISTS ${source}/.git)
    message(FATAL_ERROR "The source archive is made from a git checkout, with git")
  endif()
  set(name eight-queens-${version})
  set(archive ${sources}/${name}.tar.gz)
  # Settings that would change the bytes, fixed whatever the packer's are:
  # no line-end conversion, files not writable by the group, no attributes
  # but the project's own.
  execute_process(
    COMMAND ${git} -C ${source} -c core.autocrlf=false -c core.eol=lf -c tar.umask=0022
            -c core.attributesFile=/dev/null archive --format=tar --prefix=${name}/ HEAD
    COMMAND gzip -9n
    OUTPUT_FILE ${archive}
    COMMAND_ERROR_IS_FATAL ANY)
  write_checksum(${archive})
  message(STATUS "Source archive: ${archive}")
  return()
endif()

# The glibc versions that the bills of materials name.
file(GLOB boms ${packages}/*.cdx.json)
if(NOT boms)
  message(FATAL_ERROR "${packages} holds no bill of materials: run the release workflows first")
endif()
set(versions "")
foreach(bom IN LISTS boms)
  file(READ ${bom} text)
  string(REGEX MATCHALL "\"purl\" : \"pkg:deb/[^/\"]+/glibc@[^\"?]+\\?arch=source" found "${text}")
  foreach(purl IN LISTS found)
    string(REGEX REPLACE ".*/glibc@([^?]+)\\?.*" "\\1" version "${purl}")
    string(REPLACE "%2B" "+" version "${version}")
    string(REPLACE "%3A" ":" version "${version}")
    list(APPEND versions ${version})
  endforeach()
endforeach()
list(REMOVE_DUPLICATES versions)
list(SORT versions)
if(NOT versions)
  message(STATUS "No artifact of the release links the GNU C Library: no source is owed")
  return()
endif()

# A private apt configuration: the machine's own sources, as deb-src, its
# lists and cache in a folder of their own; the rest of the machine's apt
# settings (proxies, certificates) stay as they are.
set(apt ${work}/apt-sources)
file(REMOVE_RECURSE ${apt})
file(MAKE_DIRECTORY ${apt}/sources.list.d ${apt}/state/lists/partial ${apt}/cache/archives/partial)
file(GLOB machine_sources /etc/apt/sources.list /etc/apt/sources.list.d/*.list
     /etc/apt/sources.list.d/*.sources)
set(count 0)
foreach(file IN LISTS machine_sources)
  file(READ ${file} text)
  get_filename_component(name ${file} NAME)
  string(REGEX REPLACE "(^|\n)deb " "\\1deb-src " text "${text}")
  string(REGEX REPLACE "(^|\n)Types:[^\n]*" "\\1Types: deb-src" text "${text}")
  file(WRITE ${apt}/sources.list.d/${name} "${text}")
  math(EXPR count "${count} + 1")
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "The build machine has no apt sources to take the source packages from")
endif()
set(apt_get apt-get -o Dir::Etc::SourceList=/dev/null
                    -o Dir::Etc::SourceParts=${apt}/sources.list.d
                    -o Dir::State=${apt}/state -o Dir::Cache=${apt}/cache
                    -o Debug::NoLocking=true)
execute_process(COMMAND ${apt_get} update -q OUTPUT_QUIET RESULT_VARIABLE status
                ERROR_VARIABLE why)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "apt-get update of the source indexes failed:\n${why}")
endif()

# Each version's files, as the signed Sources index lists them: their URIs,
# names, sizes and SHA-256 sums.
set(unlisted "")
set(listed_files "")
foreach(version IN LISTS versions)
  execute_process(COMMAND ${apt_get} source --print-uris --only-source glibc=${version}
                  OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_VARIABLE why)
  string(REGEX MATCHALL "'[^']+' [^ ]+ [0-9]+ SHA256:[0-9a-f]+" entries "${listing}")
  set(kinds "")
  foreach(entry IN LISTS entries)
    string(REGEX MATCH "^'([^']+)' ([^ ]+) ([0-9]+) SHA256:([0-9a-f]+)$" _ "${entry}")
    list(APPEND listed_files "${CMAKE_MATCH_2}")
    set(uri_${CMAKE_MATCH_2} "${CMAKE_MATCH_1}")
    set(size_${CMAKE_MATCH_2} "${CMAKE_MATCH_3}")
    set(sha256_${CMAKE_MATCH_2} "${CMAKE_MATCH_4}")
    string(REGEX MATCH "\\.(dsc|orig\\.tar\\.[a-z]+|debian\\.tar\\.[a-z]+)$" kind "${CMAKE_MATCH_2}")
    list(APPEND kinds "${kind}")
  endforeach()
  foreach(kind dsc orig debian)
    if(NOT kinds MATCHES "(^|;)\\.${kind}")
      list(APPEND unlisted "the .${kind} file of glibc ${version}")
    endif()
  endforeach()
  if(NOT status EQUAL 0)
    list(APPEND unlisted "glibc ${version} (${why})")
  endif()
endforeach()
list(REMOVE_DUPLICATES listed_files)
if(unlisted)
  list(JOIN unlisted "; " unlisted)
  message(FATAL_ERROR "The signed Sources index no longer lists ${unlisted}")
endif()
if(action STREQUAL "check")
  list(JOIN versions ", " versions)
  list(LENGTH listed_files count)
  message(STATUS "glibc ${versions}: all ${count} files listed with their SHA-256 sums")
  return()
endif()

# Each version's files, fetched by apt itself (through the machine's own
# apt settings), which checks each against the index; then the files that
# did not come are named.
foreach(version IN LISTS versions)
  execute_process(COMMAND ${apt_get} source --download-only --only-source glibc=${version}
                  WORKING_DIRECTORY ${sources} OUTPUT_QUIET ERROR_QUIET)
endforeach()
set(unserved "")
foreach(name IN LISTS listed_files)
  set(file ${sources}/${name})
  if(NOT EXISTS ${file})
    list(APPEND unserved "${name} (${uri_${name}})")
    continue()
  endif()
  file(SIZE ${file} size)
  file(SHA256 ${file} sha256)
  if(NOT size EQUAL size_${name} OR NOT sha256 STREQUAL sha256_${name})
    list(APPEND unserved "${name} (served with another size or SHA-256 than listed)")
  endif()
endforeach()
if(unserved)
  list(JOIN unserved "\n  " unserved)
  message(FATAL_ERROR "The mirror does not serve these files that its signed Sources index "
                      "lists:\n  ${unserved}")
endif()
find_program(dscverify dscverify)
if(NOT dscverify OR NOT EXISTS /usr/share/keyrings/debian-keyring.gpg)
  message(FATAL_ERROR "Checking the source packages' signatures needs dscverify and Debian's "
                      "keyring: install devscripts and debian-keyring")
endif()
foreach(name IN LISTS listed_files)
  if(name MATCHES "\\.dsc$")
    execute_process(COMMAND ${dscverify} ${sources}/${name}
                    RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${name}: its signature or its files do not check out:\n${said}")
    endif()
  endif()
  write_checksum(${sources}/${name})
endforeach()
list(JOIN versions ", " versions)
message(STATUS "glibc ${versions}: the source packages, checked, are in ${sources}")
