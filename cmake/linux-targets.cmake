# The Linux targets, one row each, and the row of the machine this build is
# for. Included from the top-level CMakeLists.txt before the packaging, which
# names the archives and packages from the row, and before the tests, which
# expect what the row says. A toolchain file sets only the processor
# (CMAKE_SYSTEM_PROCESSOR) that picks the row.
#
# Each row gives the processor as CMake names it (`uname -m`), the names Debian
# and rpm give the machine, and what `readelf -h` says of its programs: the
# word that ends the Machine line, and a word the Flags line must hold, if
# any. A new target adds a row here, beside its toolchain file and its presets.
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
endif()
