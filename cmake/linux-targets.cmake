# The Linux targets, one row each, and the row of the machine this build is
# for. Included from the top-level CMakeLists.txt before any target is made,
# so that the emulator that runs a cross build's programs, and every test,
# takes the row's processor model; the packaging names the archives and
# packages from the row, and the tests expect what it says. A toolchain file
# sets only the processor (CMAKE_SYSTEM_PROCESSOR) that picks the row.
#
# Each row gives:
# - the processor as CMake names it (`uname -m`);
# - the names Debian and rpm give the machine; "-" for rpm where no rpm
#   distribution has the machine, and no .rpm is packed;
# - what `readelf -h` says of its programs: the word that ends the Machine
#   line, the byte order the Data line names, and a word the Flags line must
#   hold ("-" for none);
# - the oldest processor that Debian's port for the machine supports, as
#   qemu's -cpu names it, on which a cross build runs its programs and tests,
#   so that a program needing a newer one fails here ("-" for the machine that
#   builds, which runs them itself).
# A new target adds a row here, beside its toolchain file and its presets.

# qemu cannot emulate some facilities of the z196, the oldest IBM Z that
# Debian's s390x supports (cryptographic functions, decimal floating point and
# a few others), and will not start a program on a model that has them. The
# model is the z196's base set with those turned off, as qemu lists them.
set(z196 z196-base)
foreach(facility klmd-sha-1 kimd-sha-1 km-tdea-192 km-tdea-128 km-dea kmc-tdea-192 kmc-tdea-128
                 kmc-dea kmac-tdea-192 kmac-tdea-128 kmac-dea dateh2 cmpsceh pfpo dfphp dfp emon
                 parseh hfpue hfpm nonqks csske asnlxr tods)
  string(APPEND z196 ",${facility}=off")
endforeach()

set(eight_queens_linux_targets
  # processor  Debian   rpm      Machine    Data    Flags         oldest processor
  "x86_64      amd64    x86_64   X86-64     little  -             -"
  "aarch64     arm64    aarch64  AArch64    little  -             cortex-a53"
  "armv7l      armhf    armv7hl  ARM        little  hard-float    cortex-a7"
  "armv5tel    armel    -        ARM        little  soft-float    arm926"
  "i686        i386     i686     80386      little  -             pentium2"
  "ppc64le     ppc64el  ppc64le  PowerPC64  little  abiv2         power8"
  "s390x       s390x    s390x    S/390      big     -             ${z196}"
  "riscv64     riscv64  riscv64  RISC-V     little  double-float  sifive-u54")

if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()
endif()
foreach(row IN LISTS eight_queens_linux_targets)
  string(REGEX MATCHALL "[^ ]+" row "${row}")
  list(POP_FRONT row processor)
  if(processor STREQUAL CMAKE_SYSTEM_PROCESSOR)
    list(TRANSFORM row REPLACE "^-$" "")
    list(POP_FRONT row eight_queens_debian_arch eight_queens_rpm_arch eight_queens_elf_machine
         eight_queens_elf_data eight_queens_elf_flag eight_queens_oldest_cpu)
    break()
  endif()
endforeach()
if(NOT eight_queens_debian_arch)
  message(STATUS "No package names are known for ${CMAKE_SYSTEM_PROCESSOR}: "
                 "the packages are named after it")
  set(eight_queens_debian_arch ${CMAKE_SYSTEM_PROCESSOR})
  set(eight_queens_rpm_arch ${CMAKE_SYSTEM_PROCESSOR})
endif()
if(CMAKE_CROSSCOMPILING AND eight_queens_oldest_cpu)
  list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -cpu ${eight_queens_oldest_cpu})
endif()
