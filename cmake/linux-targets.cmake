# The one reader of the Linux target table, cmake/linux-targets.txt: it
# parses the table and checks every row, refusing a bad one with a message
# that names its line, its Debian name and the column at fault; everyone
# else takes the rows from it. Included from the top-level CMakeLists.txt
# and from the Linux cross toolchain, cmake/toolchains/linux.cmake, it gives
#
# - eight_queens_linux_targets_read([TABLE]): reads and checks the table
#   (TABLE, else cmake/linux-targets.txt), and sets its path in
#   eight_queens_linux_targets_table and the rows' Debian names, in order, in
#   eight_queens_linux_targets;
# - eight_queens_linux_target(NAME): sets eight_queens_target_COLUMN for each
#   column of the row whose Debian name is NAME (empty where it says "-"),
#   or none where no row has that name, for the machine a build is for.
#   Rows are found by their Debian name alone;
# - eight_queens_linux_target_name(OUT): the Debian name of the machine a
#   build is for, which finds its row;
# - eight_queens_linux_target_json(OUT): the row eight_queens_linux_target
#   found, as a JSON object of its columns, null for "-", or null where
#   there is none (cmake/facts.cmake writes it into the facts);
# - eight_queens_linux_targets_write(FILE): writes every row, in order, as a
#   JSON array of such objects (configure writes BUILD/linux-targets.json).
#
# Run as a script, it reads and checks the table and prints its rows:
#
#     cmake [-DTABLE=FILE] [-DOUTPUT=FILE | -DCOLUMNS=NAME;...] -P cmake/linux-targets.cmake
#
# as that JSON array on standard output, or into OUTPUT; with COLUMNS, as
# those columns of each row, one row a line, separated by tabs, "-" for
# none, for shell scripts. A bad row stops it, with status 1.

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_minimum_required(VERSION 3.25)  # a script has no project to set its policies
endif()

set(eight_queens_linux_target_columns
    debian processor rpm machine data flag triple multiarch qemu cpu description)

# What each column holds, as a regular expression of the whole value and the
# words that say so; every value is one word but the description, which is
# the rest of the line. A row missing a column shifts the next ones into its
# place, where they do not match. "-" stands for none in the optional
# columns alone.
set(eight_queens_linux_target_shape_debian "^[a-z0-9]+$")
set(eight_queens_linux_target_says_debian "Debian's name for the machine, such as arm64")
set(eight_queens_linux_target_shape_processor "^[a-z0-9_]+$")
set(eight_queens_linux_target_says_processor "a processor as `uname -m` names it, such as aarch64")
set(eight_queens_linux_target_shape_rpm "^(-|[a-z0-9_]+)$")
set(eight_queens_linux_target_says_rpm "\"-\" or rpm's name for the machine, such as aarch64")
set(eight_queens_linux_target_shape_machine "^[A-Za-z0-9][A-Za-z0-9/_-]*$")
set(eight_queens_linux_target_says_machine
    "the word that ends readelf's Machine line, such as AArch64")
set(eight_queens_linux_target_shape_data "^(little|big)$")
set(eight_queens_linux_target_says_data "little or big")
set(eight_queens_linux_target_shape_flag "^(-|[a-z0-9][a-z0-9_-]*)$")
set(eight_queens_linux_target_says_flag
    "\"-\" or a word of readelf's Flags line, such as hard-float")
set(eight_queens_linux_target_shape_triple "^[a-z0-9_]+-linux-[a-z0-9_]+$")
set(eight_queens_linux_target_says_triple "a compiler triple, such as aarch64-linux-gnu")
set(eight_queens_linux_target_shape_multiarch "^(-|[a-z0-9_]+-linux-[a-z0-9_]+)$")
set(eight_queens_linux_target_says_multiarch
    "\"-\" or a multiarch folder's name, such as aarch64-linux-gnu")
set(eight_queens_linux_target_shape_qemu "^(-|qemu-[a-z0-9_]+)$")
set(eight_queens_linux_target_says_qemu "\"-\" or a qemu emulator, such as qemu-aarch64")
set(eight_queens_linux_target_shape_cpu "^(-|[A-Za-z0-9][A-Za-z0-9_.,=+-]*)$")
set(eight_queens_linux_target_says_cpu
    "\"-\" or a processor as qemu's -cpu names it, such as cortex-a53")
set(eight_queens_linux_target_shape_description "^[^|]*[A-Za-z0-9][^|]*$")
set(eight_queens_linux_target_says_description
    "the machine as the README's install table names it, with no \"|\"")
# The columns that name one row each: the Debian name, which finds the row;
# the processor, which the table's row for a build without dpkg is found by
# (see eight_queens_linux_target_name); and the rpm name, which names the
# .rpm, where a row has one.
set(eight_queens_linux_target_unique debian processor rpm)
set(eight_queens_linux_target_own_debian "a Debian name of its own")
set(eight_queens_linux_target_own_processor "a processor of its own")
set(eight_queens_linux_target_own_rpm "an rpm name of its own, or \"-\"")

function(eight_queens_linux_targets_read)
  set(table ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/linux-targets.txt)
  if(ARGC GREATER 0)
    get_filename_component(table "${ARGV0}" ABSOLUTE)
  endif()
  # Messages name the table as the source tree does, where it is in it.
  file(RELATIVE_PATH where ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/.. "${table}")
  if(where MATCHES "^\\.\\./")
    set(where "${table}")
  endif()
  if(NOT EXISTS "${table}")
    message(FATAL_ERROR "${where}: no such file")
  endif()
  list(LENGTH eight_queens_linux_target_columns wanted)
  list(JOIN eight_queens_linux_target_columns " " all_columns)
  file(READ "${table}" text)
  set(names "")
  set(line_number 0)
  # Line by line as strings, never as CMake lists, so that no character of a
  # row (such as ";" or "[") is taken for list syntax.
  while(NOT text STREQUAL "")
    math(EXPR line_number "${line_number} + 1")
    string(FIND "${text}" "\n" end)
    if(end EQUAL -1)
      set(line "${text}")
      set(text "")
    else()
      string(SUBSTRING "${text}" 0 ${end} line)
      math(EXPR end "${end} + 1")
      string(SUBSTRING "${text}" ${end} -1 text)
    endif()
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    string(REGEX MATCH "^[^ \t]+" name "${line}")
    set(row "${where}:${line_number} (${name})")
    set(rest "${line}")
    set(count 0)
    foreach(column IN LISTS eight_queens_linux_target_columns)
      if(column STREQUAL "description")
        string(REGEX REPLACE "[ \t]+" " " value "${rest}")
      elseif(rest MATCHES "^([^ \t]+)[ \t]*(.*)$")
        set(value "${CMAKE_MATCH_1}")
        set(rest "${CMAKE_MATCH_2}")
      else()
        set(value "")
      endif()
      if(value STREQUAL "")
        message(FATAL_ERROR "${row}: the row has ${count} columns, not ${wanted}: it ends before "
                            "the ${column} column (the columns are ${all_columns})")
      endif()
      math(EXPR count "${count} + 1")
      if(value MATCHES "[\"\\\\]")
        message(FATAL_ERROR "${row}: the ${column} column holds a quote or a backslash, which "
                            "no column does")
      endif()
      if(NOT value MATCHES "${eight_queens_linux_target_shape_${column}}")
        message(FATAL_ERROR "${row}: the ${column} column says \"${value}\", which is not "
                            "${eight_queens_linux_target_says_${column}}")
      endif()
      set(${column} "${value}")
    endforeach()
    foreach(column IN LISTS eight_queens_linux_target_unique)
      set(value "${${column}}")
      if(value STREQUAL "-")
        continue()
      endif()
      if(DEFINED seen_${column}_${value})
        message(FATAL_ERROR "${row}: the ${column} column says ${value}, as line "
                            "${seen_${column}_${value}} does: each row has "
                            "${eight_queens_linux_target_own_${column}}")
      endif()
      set(seen_${column}_${value} "${line_number} (${debian})")
    endforeach()
    # A row's programs run under qemu on the row's oldest processor, or, on
    # the machine that builds, on the machine itself.
    if((qemu STREQUAL "-") AND NOT (cpu STREQUAL "-"))
      message(FATAL_ERROR "${row}: the cpu column says ${cpu} where the qemu column says \"-\": "
                          "a row names both the emulator and its processor, or neither")
    elseif(NOT (qemu STREQUAL "-") AND (cpu STREQUAL "-"))
      message(FATAL_ERROR "${row}: the cpu column says \"-\" where the qemu column says "
                          "${qemu}: a row names both the emulator and its processor, or neither")
    endif()
    list(APPEND names ${debian})
    foreach(column IN LISTS eight_queens_linux_target_columns)
      set(value "${${column}}")
      if(value STREQUAL "-")
        set(value "")
      endif()
      set(eight_queens_linux_target_${debian}_${column} "${value}" PARENT_SCOPE)
    endforeach()
  endwhile()
  if(NOT names)
    message(FATAL_ERROR "${where}: the table has no rows")
  endif()
  set(eight_queens_linux_targets_table "${table}" PARENT_SCOPE)
  set(eight_queens_linux_targets ${names} PARENT_SCOPE)
endfunction()

function(eight_queens_linux_target name)
  if(NOT name IN_LIST eight_queens_linux_targets)
    return()
  endif()
  foreach(column IN LISTS eight_queens_linux_target_columns)
    set(eight_queens_target_${column} "${eight_queens_linux_target_${name}_${column}}"
        PARENT_SCOPE)
  endforeach()
endfunction()

# The name the preset gives (EIGHT_QUEENS_LINUX_TARGET); else, building for
# the machine that builds, dpkg's name for it; else, where there is no dpkg,
# or for a toolchain of another's that names no target, the name of the row
# that has the processor CMake builds for, or the processor itself where no
# row has it. This is the one place that finds a Debian name by a processor.
function(eight_queens_linux_target_name out)
  if(EIGHT_QUEENS_LINUX_TARGET)
    set(${out} ${EIGHT_QUEENS_LINUX_TARGET} PARENT_SCOPE)
    return()
  endif()
  if(NOT CMAKE_CROSSCOMPILING)
    find_program(dpkg dpkg NO_CACHE)
    if(dpkg)
      execute_process(COMMAND ${dpkg} --print-architecture
                      OUTPUT_VARIABLE name OUTPUT_STRIP_TRAILING_WHITESPACE
                      COMMAND_ERROR_IS_FATAL ANY)
      set(${out} ${name} PARENT_SCOPE)
      return()
    endif()
  endif()
  foreach(name IN LISTS eight_queens_linux_targets)
    if(eight_queens_linux_target_${name}_processor STREQUAL CMAKE_SYSTEM_PROCESSOR)
      set(${out} ${name} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} ${CMAKE_SYSTEM_PROCESSOR} PARENT_SCOPE)
endfunction()

# The columns whose variables start with prefix as a JSON object, null for
# an empty one. The table's values hold no quote or backslash (the reader
# refuses them), nor a control character, so each is a JSON string as it is.
function(eight_queens_linux_target_object prefix out)
  set(members "")
  foreach(column IN LISTS eight_queens_linux_target_columns)
    set(value "${${prefix}${column}}")
    if(value STREQUAL "")
      set(value null)
    else()
      set(value "\"${value}\"")
    endif()
    string(APPEND members ", \"${column}\": ${value}")
  endforeach()
  string(SUBSTRING "${members}" 2 -1 members)
  set(${out} "{${members}}" PARENT_SCOPE)
endfunction()

function(eight_queens_linux_target_json out)
  set(object null)
  if(eight_queens_target_debian)
    eight_queens_linux_target_object(eight_queens_target_ object)
  endif()
  set(${out} "${object}" PARENT_SCOPE)
endfunction()

# Every row as JSON, one a line.
function(eight_queens_linux_targets_json out)
  set(rows "")
  foreach(name IN LISTS eight_queens_linux_targets)
    eight_queens_linux_target_object(eight_queens_linux_target_${name}_ object)
    string(APPEND rows ",\n  ${object}")
  endforeach()
  string(SUBSTRING "${rows}" 1 -1 rows)
  set(${out} "[${rows}\n]\n" PARENT_SCOPE)
endfunction()

# Written anew only where a row has changed.
function(eight_queens_linux_targets_write file)
  eight_queens_linux_targets_json(rows)
  file(WRITE ${file}.new "${rows}")
  file(COPY_FILE ${file}.new ${file} ONLY_IF_DIFFERENT)
  file(REMOVE ${file}.new)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  eight_queens_linux_targets_read(${TABLE})
  if(COLUMNS)
    set(lines "")
    foreach(name IN LISTS eight_queens_linux_targets)
      set(fields "")
      foreach(column IN LISTS COLUMNS)
        if(NOT column IN_LIST eight_queens_linux_target_columns)
          list(JOIN eight_queens_linux_target_columns " " all_columns)
          message(FATAL_ERROR "COLUMNS: the table has no ${column} column (its columns are "
                              "${all_columns})")
        endif()
        set(value "${eight_queens_linux_target_${name}_${column}}")
        if(value STREQUAL "")
          set(value -)
        endif()
        string(APPEND fields "\t${value}")
      endforeach()
      string(SUBSTRING "${fields}" 1 -1 fields)
      string(APPEND lines "${fields}\n")
    endforeach()
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo_append "${lines}")
  elseif(OUTPUT)
    eight_queens_linux_targets_write(${OUTPUT})
  else()
    eight_queens_linux_targets_json(rows)
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo_append "${rows}")
  endif()
endif()
