# eight_queens_linux_target(COLUMN VALUE): reads the row of the Linux target
# table, cmake/linux-targets.txt, whose COLUMN holds VALUE, and sets
# eight_queens_target_NAME for each of its columns (empty where it says
# "-"), or none where no row holds it. Included from the top-level
# CMakeLists.txt, which reads the row of the machine the build is for, and
# from the Linux cross toolchain, cmake/toolchains/linux.cmake, which reads
# the row its preset names.

set(eight_queens_target_columns debian processor rpm machine data flag triple multiarch qemu cpu)

function(eight_queens_linux_target column value)
  list(FIND eight_queens_target_columns ${column} index)
  file(STRINGS ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/linux-targets.txt rows REGEX "^[ \t]*[^# \t]")
  foreach(row IN LISTS rows)
    string(REGEX MATCHALL "[^ \t]+" fields "${row}")
    list(GET fields ${index} field)
    if(NOT field STREQUAL value)
      continue()
    endif()
    list(TRANSFORM fields REPLACE "^-$" "")
    foreach(name field IN ZIP_LISTS eight_queens_target_columns fields)
      set(eight_queens_target_${name} "${field}" PARENT_SCOPE)
    endforeach()
    return()
  endforeach()
endfunction()
