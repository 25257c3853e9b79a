# eight_queens_write_facts(FILE) writes FILE, the facts of this build that
# the packing program reads (packaging/facts.py says what each one is), as
# JSON, once, at configure time. Besides them, the program is given the
# install that cpack stages and what cmake/cpack-external.cmake names on its
# command line (the version packed, the formats asked for, the folders), and
# it reads SOURCE_DATE_EPOCH and the releaser's keys from the environment,
# where they come before the facts' archive time and cached keys. Included
# from cmake/EightQueensCPack.cmake once it knows the install, the formats
# and the archive time.

# text as a JSON string: the facts are names, words and paths, which hold no
# control characters, so a backslash and a quote are all there is to escape.
function(eight_queens_json_string text out)
  if(text MATCHES "[\n\r\t]")
    message(FATAL_ERROR "The packing facts cannot hold a line end or a tab: ${text}")
  endif()
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# The items as a JSON array of strings.
function(eight_queens_json_strings out)
  set(items "")
  foreach(item IN LISTS ARGN)
    eight_queens_json_string("${item}" item)
    list(APPEND items "${item}")
  endforeach()
  list(JOIN items ", " items)
  set(${out} "[${items}]" PARENT_SCOPE)
endfunction()

# The tools that build, with the programs the compiler runs, as it names them
# itself, and what CMake found, each by its full path, for the bill of
# materials, which names the package of each.
function(eight_queens_build_tools out)
  set(tools ${CMAKE_CXX_COMPILER} ${CMAKE_AR} ${CMAKE_RANLIB} ${CMAKE_STRIP} ${CMAKE_OBJCOPY}
            ${CMAKE_RC_COMPILER} ${CMAKE_COMMAND} ${CMAKE_CPACK_COMMAND} ${CMAKE_MAKE_PROGRAM})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(helpers cc1plus collect2 as ld)
  elseif(WASI)
    set(helpers wasm-ld)
  else()
    set(helpers ld)
  endif()
  foreach(helper IN LISTS helpers)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${CMAKE_CXX_COMPILER_ARG1}
                            --print-prog-name=${helper}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT IS_ABSOLUTE "${path}")
      find_program(path_of_${helper} NAMES ${path} NO_CACHE)
      set(path ${path_of_${helper}})
    endif()
    if(path AND EXISTS "${path}")
      list(APPEND tools ${path})
    endif()
  endforeach()
  foreach(tool EIGHT_QUEENS_GZIP EIGHT_QUEENS_WASM_OPT EIGHT_QUEENS_NODE EIGHT_QUEENS_NPM)
    if(${tool})
      list(APPEND tools ${${tool}})
    endif()
  endforeach()
  set(paths "")
  foreach(tool IN LISTS tools)
    if(NOT IS_ABSOLUTE "${tool}")  # as a toolchain file names them
      find_program(path_of_${tool} NAMES ${tool} NO_CACHE REQUIRED)
      set(tool ${path_of_${tool}})
    endif()
    list(APPEND paths ${tool})
  endforeach()
  list(REMOVE_DUPLICATES paths)
  set(${out} ${paths} PARENT_SCOPE)
endfunction()

# The commands that make the artifacts again: the workflow whose build folder
# this is, else the build's own configure, build and pack.
function(eight_queens_rebuild out_workflow out_commands)
  get_filename_component(preset ${PROJECT_BINARY_DIR} NAME)
  if(PROJECT_BINARY_DIR STREQUAL "${PROJECT_SOURCE_DIR}/build/${preset}"
     AND EXISTS ${PROJECT_SOURCE_DIR}/CMakePresets.json)
    set(workflow package-${preset})
    if(preset STREQUAL "package")
      set(workflow package)
    endif()
    set(commands "cmake --workflow --preset ${workflow}")
  else()
    set(workflow "")
    set(commands "cmake -S . -B build -G Ninja" "cmake --build build"
                 "cpack --config build/CPackConfig.cmake")
  endif()
  set(${out_workflow} "${workflow}" PARENT_SCOPE)
  set(${out_commands} "${commands}" PARENT_SCOPE)
endfunction()

function(eight_queens_write_facts file)
  eight_queens_build_tools(tools)
  eight_queens_rebuild(workflow commands)
  set(facts "{}")
  foreach(fact name:PROJECT_NAME version:PROJECT_VERSION summary:PROJECT_DESCRIPTION
               vendor:eight_queens_vendor source:PROJECT_SOURCE_DIR build:PROJECT_BINARY_DIR
               system:CMAKE_SYSTEM_NAME
               program:eight_queens_program docdir:CMAKE_INSTALL_DOCDIR
               link_map:eight_queens_link_map commit:eight_queens_commit
               archive_time:eight_queens_source_date_epoch workflow:workflow
               terminal_library:eight_queens_terminal
               homepage:EIGHT_QUEENS_HOMEPAGE contact:EIGHT_QUEENS_CONTACT)
    string(REPLACE ":" ";" fact ${fact})
    list(GET fact 0 key)
    list(GET fact 1 variable)
    eight_queens_json_string("${${variable}}" value)
    string(JSON facts SET "${facts}" ${key} "${value}")
  endforeach()
  foreach(fact formats:eight_queens_formats build_tools:tools rebuild_commands:commands)
    string(REPLACE ":" ";" fact ${fact})
    list(GET fact 0 key)
    list(GET fact 1 variable)
    eight_queens_json_strings(value ${${variable}})
    string(JSON facts SET "${facts}" ${key} "${value}")
  endforeach()
  # The releaser's keys as the cache holds them, by setting (declared in
  # cmake/EightQueensCPack.cmake; packaging/keys.py reads the environment
  # first).
  get_cmake_property(cached CACHE_VARIABLES)
  list(FILTER cached INCLUDE REGEX "^EIGHT_QUEENS_(SIGNING|AUTHENTICODE)_")
  set(keys "{}")
  foreach(setting IN LISTS cached)
    eight_queens_json_string("$CACHE{${setting}}" value)
    string(JSON keys SET "${keys}" ${setting} "${value}")
  endforeach()
  string(JSON facts SET "${facts}" keys "${keys}")
  # A Linux build's row of the target table, as configure found it (null
  # for other systems): the packing program takes the row from here alone.
  eight_queens_linux_target_json(target)
  string(JSON facts SET "${facts}" target "${target}")
  # Written anew only where a fact has changed.
  file(WRITE ${file}.new "${facts}\n")
  file(COPY_FILE ${file}.new ${file} ONLY_IF_DIFFERENT)
  file(REMOVE ${file}.new)
endfunction()
