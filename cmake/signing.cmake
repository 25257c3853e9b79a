# Signing as the artifacts are packed, with the releaser's keys, which are
# given when packing and never kept here:
# - EIGHT_QUEENS_SIGNING_KEY: an OpenPGP key (its id or fingerprint, in the
#   caller's GNUPGHOME) with which rpmsign signs each .rpm;
# - EIGHT_QUEENS_AUTHENTICODE_CERT and EIGHT_QUEENS_AUTHENTICODE_KEY: a
#   certificate and its private key, PEM files, with which osslsigncode
#   gives the Windows program and installer an Authenticode signature
#   (SHA-256), dated the archive time;
# - EIGHT_QUEENS_AUTHENTICODE_SIGNATURES: instead of a key, a folder of the
#   signatures a release published (eight-queens.exe.sig and
#   eight-queens-VERSION-win32.msi.sig), which are attached as they are, so
#   that a rebuild reproduces the signed .zip and .msi.
# Each is read from the environment when packing, else from the cache
# variable of the same name. Without them nothing is signed, packing says
# so, and the artifacts are those of an unsigned release.
#
# This one file serves three callers: the packaging file,
# cmake/EightQueensCPack.cmake, includes it at configure time, and it sets
# eight_queens_signing_config, the file cpack reads (before the bill of
# materials', which is written from the signed bytes); cpack runs it after
# the RPM generator, to sign the .rpm before its checksum is written; and
# the Windows finishing scripts, finish-zip.cmake and msi.cmake, include it
# and call eight_queens_authenticode() on the program and the installer.

if(NOT DEFINED CPACK_TOPLEVEL_DIRECTORY)
  set(EIGHT_QUEENS_SIGNING_KEY "" CACHE STRING
      "The OpenPGP key (id or fingerprint, in GNUPGHOME) that signs the .rpm")
  set(EIGHT_QUEENS_AUTHENTICODE_CERT "" CACHE FILEPATH
      "The Authenticode certificate (PEM) that signs the Windows program and installer")
  set(EIGHT_QUEENS_AUTHENTICODE_KEY "" CACHE FILEPATH
      "The private key (PEM) of EIGHT_QUEENS_AUTHENTICODE_CERT")
  set(EIGHT_QUEENS_AUTHENTICODE_SIGNATURES "" CACHE PATH
      "A folder of published Authenticode signatures to attach instead of signing")
  find_program(EIGHT_QUEENS_GPG gpg)
  find_program(EIGHT_QUEENS_RPMSIGN rpmsign)
  find_program(EIGHT_QUEENS_OSSLSIGNCODE osslsigncode)
  find_program(EIGHT_QUEENS_OPENSSL openssl)
  set(eight_queens_signing_config ${CMAKE_CURRENT_BINARY_DIR}/CPackSigningConfig.cmake)
  file(CONFIGURE OUTPUT ${eight_queens_signing_config} CONTENT [[
set(eight_queens_cached_SIGNING_KEY "@EIGHT_QUEENS_SIGNING_KEY@")
set(eight_queens_cached_AUTHENTICODE_CERT "@EIGHT_QUEENS_AUTHENTICODE_CERT@")
set(eight_queens_cached_AUTHENTICODE_KEY "@EIGHT_QUEENS_AUTHENTICODE_KEY@")
set(eight_queens_cached_AUTHENTICODE_SIGNATURES "@EIGHT_QUEENS_AUTHENTICODE_SIGNATURES@")
foreach(setting SIGNING_KEY AUTHENTICODE_CERT AUTHENTICODE_KEY AUTHENTICODE_SIGNATURES)
  if(DEFINED ENV{EIGHT_QUEENS_${setting}})
    set(eight_queens_${setting} "$ENV{EIGHT_QUEENS_${setting}}")
  else()
    set(eight_queens_${setting} "${eight_queens_cached_${setting}}")
  endif()
endforeach()
set(eight_queens_gpg "@EIGHT_QUEENS_GPG@")
set(eight_queens_rpmsign "@EIGHT_QUEENS_RPMSIGN@")
set(eight_queens_osslsigncode "@EIGHT_QUEENS_OSSLSIGNCODE@")
set(eight_queens_openssl "@EIGHT_QUEENS_OPENSSL@")
if(eight_queens_AUTHENTICODE_CERT AND NOT eight_queens_AUTHENTICODE_KEY)
  message(FATAL_ERROR "EIGHT_QUEENS_AUTHENTICODE_CERT is given without "
                      "EIGHT_QUEENS_AUTHENTICODE_KEY, its private key")
elseif(eight_queens_AUTHENTICODE_KEY AND NOT eight_queens_AUTHENTICODE_CERT)
  message(FATAL_ERROR "EIGHT_QUEENS_AUTHENTICODE_KEY is given without "
                      "EIGHT_QUEENS_AUTHENTICODE_CERT, its certificate")
endif()
if(CPACK_GENERATOR STREQUAL "RPM")
  list(APPEND CPACK_POST_BUILD_SCRIPTS "@CMAKE_CURRENT_LIST_FILE@")
endif()
]] @ONLY)
  return()
endif()

# Runs a signing tool, stopping with what it said if it fails.
function(run_signer)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(NOT status EQUAL 0)
    list(GET ARGN 0 tool)
    message(FATAL_ERROR "${tool} failed:\n${said}")
  endif()
endfunction()

# eight_queens_authenticode(FILE): gives the Windows program or installer
# FILE its Authenticode signature in place, keeping its mode: the published
# one, where a folder of them is given, else one made with the releaser's
# certificate, dated the archive time; without either, says it is unsigned.
function(eight_queens_authenticode file)
  get_filename_component(name ${file} NAME)
  set(signatures "${eight_queens_AUTHENTICODE_SIGNATURES}")
  if(NOT signatures AND NOT eight_queens_AUTHENTICODE_CERT)
    message(STATUS "${name} is not signed: no EIGHT_QUEENS_AUTHENTICODE_CERT is given")
    return()
  endif()
  if(NOT eight_queens_osslsigncode)
    message(FATAL_ERROR "Signing ${name} needs osslsigncode (Debian package osslsigncode)")
  endif()
  set(signed ${file}.signed)
  file(REMOVE ${signed})
  if(signatures)
    # The signature carries its certificates, with which osslsigncode
    # checks it once it is attached.
    set(signature ${signatures}/${name}.sig)
    if(NOT EXISTS ${signature})
      message(FATAL_ERROR "EIGHT_QUEENS_AUTHENTICODE_SIGNATURES has no ${name}.sig")
    endif()
    run_signer(${eight_queens_openssl} pkcs7 -inform DER -in ${signature} -print_certs
               -out ${file}.certificates)
    run_signer(${eight_queens_osslsigncode} attach-signature -sigin ${signature}
               -CAfile ${file}.certificates -in ${file} -out ${signed})
    file(REMOVE ${file}.certificates)
  else()
    run_signer(${eight_queens_osslsigncode} sign -certs ${eight_queens_AUTHENTICODE_CERT}
               -key ${eight_queens_AUTHENTICODE_KEY} -h sha256 -time $ENV{SOURCE_DATE_EPOCH}
               -in ${file} -out ${signed})
  endif()
  # Written over the file, which keeps its mode: osslsigncode gives its
  # output the packer's umask.
  execute_process(COMMAND ${CMAKE_COMMAND} -E cat ${signed} OUTPUT_FILE ${file}
                  COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE ${signed})
endfunction()

if(NOT CPACK_GENERATOR STREQUAL "RPM")
  return()
endif()
# After the RPM generator: each .rpm signed with the releaser's key.
if(NOT eight_queens_SIGNING_KEY)
  message(STATUS "The .rpm is not signed: no EIGHT_QUEENS_SIGNING_KEY is given")
  return()
endif()
if(NOT eight_queens_rpmsign OR NOT eight_queens_gpg)
  message(FATAL_ERROR "Signing the .rpm needs rpmsign (Debian package rpm) and gpg")
endif()
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  # Debian's rpm would call gpg2, which Debian does not have.
  run_signer(${eight_queens_rpmsign} --define "_gpg_name ${eight_queens_SIGNING_KEY}"
             --define "__gpg ${eight_queens_gpg}" --addsign ${package})
endforeach()
