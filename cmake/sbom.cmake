# The bill of materials of each artifact: ARTIFACT.cdx.json, a CycloneDX 1.6
# document beside it, with the fields that BSI TR-03183-2 asks for. It
# describes the artifact as it is published (its name, version, supplier,
# hashes and licences), the program inside it, every runtime that the link
# took into that program (by its Debian source package, version and PURL),
# and, as its formulation, the build record: the Debian package of every tool
# that built and packed it and of every library the link loaded, the commit,
# the build machine's architecture, the archive time and the commands that
# make it again. Every fact comes from the link, the build machine's package
# database and the page's lockfile; where one cannot be found, packing stops
# and names it. The same commit packed anywhere gives the same bytes: the
# timestamp is the archive time, the serial number a name-based UUID of the
# artifact's name and SHA-256, and nothing names the build folder or the
# packer.
#
# This one file serves three callers:
# - the packaging file, cmake/EightQueensCPack.cmake, includes it at
#   configure time, once the target's names and tools are known: it writes
#   the facts that only the build knows (sbom-facts.cmake) and sets
#   eight_queens_sbom_config, the file that cpack reads to run this file
#   after every other post-build script of a generator;
# - cpack runs it then, for the .tar.gz, .deb, .rpm and .zip it has just
#   made, with the staged files still in place;
# - msi.cmake, which builds the installer itself, includes it and calls
#   eight_queens_write_sbom().

if(NOT DEFINED CPACK_TOPLEVEL_DIRECTORY)
  # At configure time. The tools that build and pack: the compiler with the
  # programs it runs, as it names them itself, and what CMake found.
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
  foreach(tool EIGHT_QUEENS_WASM_OPT EIGHT_QUEENS_NODE EIGHT_QUEENS_NPM)
    if(${tool})
      list(APPEND tools ${${tool}})
    endif()
  endforeach()
  list(TRANSFORM tools REPLACE "^([^/].*)$" "PATH:\\1")  # as a toolchain file names them
  foreach(tool IN LISTS tools)
    if(tool MATCHES "^PATH:(.*)$")
      find_program(path_of_${CMAKE_MATCH_1} NAMES ${CMAKE_MATCH_1} NO_CACHE REQUIRED)
      list(TRANSFORM tools REPLACE "^${tool}$" "${path_of_${CMAKE_MATCH_1}}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES tools)
  # And what each generator packs with.
  find_program(EIGHT_QUEENS_RPMBUILD rpmbuild)
  set(packers "")
  foreach(generator TGZ:TAR:GZIP DEB:TAR:GZIP RPM:RPMBUILD ZIP:ZIP External:WIXL:MSIBUILD:FAKETIME)
    string(REPLACE ":" ";" generator ${generator})
    list(POP_FRONT generator name)
    set(paths "")
    foreach(tool IN LISTS generator)
      if(EIGHT_QUEENS_${tool})
        list(APPEND paths ${EIGHT_QUEENS_${tool}})
      endif()
    endforeach()
    string(APPEND packers "set(sbom_packers_${name} \"${paths}\")\n")
  endforeach()

  # The commands that make the artifacts again: the workflow whose build
  # folder this is, else the build's own configure, build and pack.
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
    set(commands "cmake -S . -B build -G Ninja" "cmake --build build" "cpack --config build/CPackConfig.cmake")
  endif()

  set(eight_queens_sbom_facts ${CMAKE_CURRENT_BINARY_DIR}/sbom-facts.cmake)
  file(CONFIGURE OUTPUT ${eight_queens_sbom_facts} CONTENT [[
set(sbom_version "@PROJECT_VERSION@")
set(sbom_supplier "@CPACK_PACKAGE_VENDOR@")
set(sbom_contact "@eight_queens_maintainer@")
set(sbom_link_map "@eight_queens_link_map@")
set(sbom_build_dir "@PROJECT_BINARY_DIR@")
set(sbom_tools "@tools@")
@packers@set(sbom_commit "@eight_queens_commit@")
set(sbom_workflow "@workflow@")
set(sbom_commands "@commands@")
set(sbom_lockfile "@PROJECT_SOURCE_DIR@/web/package-lock.json")
set(sbom_linked_runtimes "@CMAKE_CURRENT_LIST_DIR@/linked-runtimes.cmake")
]] @ONLY)
  set(eight_queens_sbom_config ${CMAKE_CURRENT_BINARY_DIR}/CPackSbomConfig.cmake)
  file(CONFIGURE OUTPUT ${eight_queens_sbom_config} CONTENT [[
set(eight_queens_sbom_facts "@eight_queens_sbom_facts@")
if(NOT CPACK_GENERATOR STREQUAL "External")
  list(APPEND CPACK_POST_BUILD_SCRIPTS "@CMAKE_CURRENT_LIST_FILE@")
endif()
]] @ONLY)
  return()
endif()

include(${eight_queens_sbom_facts})
include(${sbom_linked_runtimes})

# A JSON string holding text.
function(json_string text out)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  string(REPLACE "\t" "\\t" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# A JSON array of what the list holds, each item already JSON.
function(json_array out)
  list(JOIN ARGN "," items)
  set(${out} "[${items}]" PARENT_SCOPE)
endfunction()

# Text as a part of a package URL, percent-encoded but for the letters,
# digits and the few marks that a package URL keeps as they are.
function(purl_encode text out)
  set(encoded "")
  string(LENGTH "${text}" length)
  if(length GREATER 0)
    math(EXPR last "${length} - 1")
    foreach(index RANGE ${last})
      string(SUBSTRING "${text}" ${index} 1 character)
      if(character MATCHES "^[A-Za-z0-9._~-]$")
        string(APPEND encoded "${character}")
      else()
        string(HEX "${character}" hex)
        string(TOUPPER "${hex}" hex)
        string(APPEND encoded "%${hex}")
      endif()
    endforeach()
  endif()
  set(${out} "${encoded}" PARENT_SCOPE)
endfunction()

# The PURL of a Debian package: a source package with arch "source", or a
# binary one with its architecture; the distribution is the build machine's.
function(debian_purl name version arch out)
  purl_encode("${name}" name)
  purl_encode("${version}" version)
  set(${out} "pkg:deb/${sbom_distro_vendor}/${name}@${version}?arch=${arch}&distro=${sbom_distro}"
      PARENT_SCOPE)
endfunction()

# "Name <address>" as an organizational contact.
function(json_contact who out)
  if(who MATCHES "^(.*[^ ]) *<([^<>]+)>$")
    json_string("${CMAKE_MATCH_1}" name)
    json_string("${CMAKE_MATCH_2}" email)
    set(${out} "{\"name\":${name},\"email\":${email}}" PARENT_SCOPE)
  else()
    json_string("${who}" name)
    set(${out} "{\"name\":${name}}" PARENT_SCOPE)
  endif()
endfunction()

function(json_hashes file out)
  file(SHA256 ${file} sha256)
  file(SHA512 ${file} sha512)
  set(${out} "[{\"alg\":\"SHA-256\",\"content\":\"${sha256}\"},{\"alg\":\"SHA-512\",\"content\":\"${sha512}\"}]"
      PARENT_SCOPE)
endfunction()

# A JSON array of properties, each NAME=VALUE named PREFIX:NAME.
function(json_properties prefix out)
  set(properties "")
  foreach(property IN LISTS ARGN)
    string(REGEX MATCH "^([a-z-]+)=(.*)$" _ "${property}")
    json_string("${CMAKE_MATCH_2}" value)
    list(APPEND properties "{\"name\":\"${prefix}:${CMAKE_MATCH_1}\",\"value\":${value}}")
  endforeach()
  json_array(properties ${properties})
  set(${out} "${properties}" PARENT_SCOPE)
endfunction()

# TR-03183-2's properties of a file: its name, and whether it is executable,
# an archive, and structured (its content stated in this document).
function(bsi_properties file executable archive structured out)
  get_filename_component(name ${file} NAME)
  json_properties(bsi:component properties "filename=${name}" "executable=${executable}"
                  "archive=${archive}" "structured=${structured}")
  set(${out} "${properties}" PARENT_SCOPE)
endfunction()

# Fails packing, naming what could not be found.
function(sbom_missing what)
  message(FATAL_ERROR "The bill of materials cannot be written: the build machine lacks ${what}.")
endfunction()

# For each package (name or name:arch): package_NAME, its name, version,
# architecture and maintainer, as "name|version|arch|maintainer".
function(debian_packages)
  list(REMOVE_DUPLICATES ARGN)
  execute_process(COMMAND dpkg-query --show
                          "--showformat=\${binary:Package}|\${Package}|\${Version}|\${Architecture}|\${Maintainer}\n"
                          ${ARGN}
                  OUTPUT_VARIABLE found RESULT_VARIABLE status ERROR_QUIET)
  string(REGEX MATCHALL "[^\n]+" lines "${found}")
  foreach(line IN LISTS lines)
    string(REPLACE ";" "," line "${line}")
    string(REGEX MATCH "^([^|]+)\\|(.*)$" _ "${line}")
    set(package ${CMAKE_MATCH_1})
    set(fields "${CMAKE_MATCH_2}")
    string(REGEX REPLACE ":.*" "" name "${package}")
    set(package_${name} "${fields}" PARENT_SCOPE)
    set(package_${package} "${fields}" PARENT_SCOPE)
  endforeach()
endfunction()

# The distribution the build machine runs, as the PURL's distro names it.
file(STRINGS /etc/os-release os_release REGEX "^(ID|VERSION_ID)=")
set(sbom_distro_vendor "")
set(distro_version "")
foreach(line IN LISTS os_release)
  if(line MATCHES "^ID=\"?([^\"]+)\"?$")
    set(sbom_distro_vendor ${CMAKE_MATCH_1})
  elseif(line MATCHES "^VERSION_ID=\"?([^\"]+)\"?$")
    set(distro_version ${CMAKE_MATCH_1})
  endif()
endforeach()
if(NOT sbom_distro_vendor OR NOT distro_version)
  sbom_missing("the distribution's name and version in /etc/os-release")
endif()
set(sbom_distro ${sbom_distro_vendor}-${distro_version})
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE build_arch
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT build_arch)
  sbom_missing("dpkg, which names its architecture and its packages")
endif()
if(NOT sbom_commit)
  sbom_missing("the commit the source was checked out at (no git, and no cmake/commit.txt)")
endif()

# The runtimes linked into the program: their components, nested in the
# program's, their references, their licences, and the packages the link
# loaded files from.
function(linked_components out_components out_refs out_licenses out_packages)
  foreach(out IN ITEMS ${out_components} ${out_refs} ${out_licenses} ${out_packages})
    set(${out} "" PARENT_SCOPE)
  endforeach()
  if(NOT sbom_link_map)
    return()  # a program linked with the shared runtimes carries none
  endif()
  eight_queens_linked_runtimes(${sbom_link_map} ${sbom_build_dir} linked)
  if(linked_missing)
    sbom_missing("${linked_missing}")
  endif()
  set(all_packages "")
  foreach(source IN LISTS linked_sources)
    list(APPEND all_packages ${linked_${source}_packages})
  endforeach()
  debian_packages(${all_packages})
  set(components "")
  set(refs "")
  set(licenses "")
  foreach(source IN LISTS linked_sources)
    set(copyright ${linked_${source}_copyright})
    eight_queens_runtime_license(${source} ${copyright} license)
    if(NOT license)
      sbom_missing("the licences of ${linked_${source}_origin}, in ${copyright}")
    endif()
    list(GET linked_${source}_packages 0 package)
    string(REPLACE "|" ";" fields "${package_${package}}")
    list(GET fields 3 maintainer)
    json_contact("${maintainer}" contact)
    foreach(version IN LISTS linked_${source}_versions)
      debian_purl(${source} ${version} source purl)
      json_string("${purl}" purl)
      json_string("${version}" version)
      json_string("${license}" expression)
      list(APPEND refs "${purl}")
      list(APPEND components "{\"type\":\"library\",\"bom-ref\":${purl},\"name\":\"${source}\",\
\"version\":${version},\"purl\":${purl},\"supplier\":{\"name\":\"Debian\",\"contact\":[${contact}]},\
\"licenses\":[{\"expression\":${expression},\"acknowledgement\":\"concluded\"}]}")
    endforeach()
    list(APPEND licenses "${license}")
  endforeach()
  set(${out_components} "${components}" PARENT_SCOPE)
  set(${out_refs} "${refs}" PARENT_SCOPE)
  set(${out_licenses} "${licenses}" PARENT_SCOPE)
  set(${out_packages} "${all_packages}" PARENT_SCOPE)
endfunction()

# The packages of the tools and of the libraries the link loaded, as the
# formulation's components.
function(formulation_components library_packages out)
  set(tools ${sbom_tools} ${sbom_packers_${CPACK_GENERATOR}})
  # And what signed it, as signing.cmake did.
  if(CPACK_GENERATOR STREQUAL "RPM" AND eight_queens_SIGNING_KEY)
    list(APPEND tools ${eight_queens_rpmsign} ${eight_queens_gpg})
  elseif(CPACK_GENERATOR MATCHES "^(ZIP|External)$" AND eight_queens_AUTHENTICODE_SIGNATURES)
    list(APPEND tools ${eight_queens_osslsigncode} ${eight_queens_openssl})
  elseif(CPACK_GENERATOR MATCHES "^(ZIP|External)$" AND eight_queens_AUTHENTICODE_CERT)
    list(APPEND tools ${eight_queens_osslsigncode})
  endif()
  eight_queens_debian_owners(${tools})
  set(tool_packages "")
  foreach(tool IN LISTS tools)
    if(NOT owner_${tool})
      sbom_missing("a package that owns ${tool}")
    endif()
    list(APPEND tool_packages ${owner_${tool}})
    file(REAL_PATH ${tool} path)
    list(APPEND paths_of_${owner_${tool}} ${path})
  endforeach()
  debian_packages(${tool_packages} ${library_packages})
  # A tool's package that the link also loaded a library from is named once.
  set(tool_names ${tool_packages})
  list(TRANSFORM tool_names REPLACE ":.*" "")
  set(libraries_alone "")
  foreach(package IN LISTS library_packages)
    string(REGEX REPLACE ":.*" "" name ${package})
    if(NOT name IN_LIST tool_names)
      list(APPEND libraries_alone ${package})
    endif()
  endforeach()
  set(components "")
  foreach(kind application:tool_packages library:libraries_alone)
    string(REPLACE ":" ";" kind ${kind})
    list(GET kind 0 type)
    list(GET kind 1 list)
    set(packages ${${list}})
    list(REMOVE_DUPLICATES packages)
    list(SORT packages)
    foreach(package IN LISTS packages)
      if(NOT package_${package})
        sbom_missing("the version of the package ${package}")
      endif()
      string(REPLACE "|" ";" fields "${package_${package}}")
      list(GET fields 0 name)
      list(GET fields 1 version)
      list(GET fields 2 arch)
      debian_purl(${name} ${version} ${arch} purl)
      json_string("${purl}" purl)
      json_string("${version}" version)
      set(paths ${paths_of_${package}})
      list(TRANSFORM paths PREPEND "path=")
      json_properties(eight-queens properties ${paths})
      list(APPEND components "{\"type\":\"${type}\",\"bom-ref\":${purl},\"name\":\"${name}\",\
\"version\":${version},\"purl\":${purl},\"properties\":${properties}}")
    endforeach()
  endforeach()
  set(${out} "${components}" PARENT_SCOPE)
endfunction()

# eight_queens_write_sbom(ARTIFACT STAGED FOLDER): writes FOLDER/NAME.cdx.json
# for the artifact file ARTIFACT, whose files are staged below STAGED.
function(eight_queens_write_sbom artifact staged folder)
  get_filename_component(name ${artifact} NAME)
  file(SHA256 ${artifact} artifact_sha256)
  json_string("${sbom_version}" version)
  json_string("${sbom_supplier}" supplier_name)
  json_contact("${sbom_contact}" contact)
  set(supplier "{\"name\":${supplier_name},\"contact\":[${contact}]}")

  # The program, as the artifact holds it, and what it carries.
  file(GLOB_RECURSE programs ${staged}/*eight-queens ${staged}/*eight-queens.exe
       ${staged}/*eight-queens.wasm)
  # The Linux program is in a bin folder (the .deb's lintian override shares
  # its name); the others are at the top of the program's folder.
  list(FILTER programs INCLUDE REGEX "/bin/eight-queens$|/eight-queens\\.(exe|wasm)$")
  if(NOT programs)
    sbom_missing("the program staged below ${staged}")
  endif()
  list(GET programs 0 program)
  json_hashes(${program} program_hashes)
  bsi_properties(${program} executable "no archive" unstructured program_properties)
  linked_components(runtimes runtime_refs runtime_licenses library_packages)
  json_array(runtimes ${runtimes})
  set(program_ref "\"program\"")
  get_filename_component(program_name ${program} NAME)
  set(parts "{\"type\":\"application\",\"bom-ref\":${program_ref},\"name\":\"${program_name}\",\
\"version\":${version},\"supplier\":${supplier},\"hashes\":${program_hashes},\
\"licenses\":[{\"license\":{\"id\":\"MIT\",\"acknowledgement\":\"declared\"}}],\
\"properties\":${program_properties},\"components\":${runtimes}}")
  set(part_refs ${program_ref})
  json_array(runtime_dependencies ${runtime_refs})
  set(dependencies "{\"ref\":${program_ref},\"dependsOn\":${runtime_dependencies}}")
  foreach(ref IN LISTS runtime_refs)
    list(APPEND dependencies "{\"ref\":${ref}}")
  endforeach()
  set(licenses MIT ${runtime_licenses})

  # A page beside a module holds it, and the terminal library it inlines.
  file(GLOB pages ${staged}/*/eight-queens.html ${staged}/eight-queens.html)
  if(pages)
    list(GET pages 0 page)
    file(READ ${sbom_lockfile} lock)
    string(JSON terminal_version ERROR_VARIABLE no_version
           GET "${lock}" packages node_modules/@xterm/xterm version)
    string(JSON terminal_license ERROR_VARIABLE no_license
           GET "${lock}" packages node_modules/@xterm/xterm license)
    if(no_version OR no_license)
      sbom_missing("the terminal library's version and licence in ${sbom_lockfile}")
    endif()
    purl_encode("@xterm" scope)
    set(terminal_ref "\"pkg:npm/${scope}/xterm@${terminal_version}\"")
    json_hashes(${page} page_hashes)
    bsi_properties(${page} non-executable "no archive" unstructured page_properties)
    list(APPEND parts "{\"type\":\"file\",\"bom-ref\":\"page\",\"name\":\"eight-queens.html\",\
\"version\":${version},\"supplier\":${supplier},\"hashes\":${page_hashes},\
\"licenses\":[{\"license\":{\"id\":\"MIT\",\"acknowledgement\":\"declared\"}}],\
\"properties\":${page_properties},\"components\":[{\"type\":\"library\",\"bom-ref\":${terminal_ref},\
\"group\":\"@xterm\",\"name\":\"xterm\",\"version\":\"${terminal_version}\",\"purl\":${terminal_ref},\
\"licenses\":[{\"expression\":\"${terminal_license}\",\"acknowledgement\":\"concluded\"}]}]}")
    list(APPEND part_refs "\"page\"")
    list(APPEND dependencies "{\"ref\":\"page\",\"dependsOn\":[${program_ref},${terminal_ref}]}"
         "{\"ref\":${terminal_ref}}")
    list(APPEND licenses ${terminal_license})
  endif()

  # The artifact, its licences concluded from what it holds, each once.
  list(JOIN licenses " AND " licenses)
  string(REPLACE " AND " ";" licenses "${licenses}")
  list(REMOVE_DUPLICATES licenses)
  list(JOIN licenses " AND " artifact_license)
  json_string("${artifact_license}" artifact_license)
  json_string("${name}" artifact_name)
  json_hashes(${artifact} artifact_hashes)
  bsi_properties(${artifact} non-executable archive structured artifact_properties)
  json_array(part_refs_array ${part_refs})
  set(artifact_ref "\"artifact\"")
  list(PREPEND dependencies "{\"ref\":${artifact_ref},\"dependsOn\":${part_refs_array}}")
  json_array(dependencies ${dependencies})
  json_array(parts ${parts})

  # The build record.
  formulation_components("${library_packages}" build_components)
  json_array(build_components ${build_components})
  string(TIMESTAMP timestamp "%Y-%m-%dT%H:%M:%SZ" UTC)
  set(commands "")
  json_string("git checkout ${sbom_commit}" checkout)
  list(APPEND commands "{\"executed\":${checkout}}")
  foreach(command IN LISTS sbom_commands)
    json_string("SOURCE_DATE_EPOCH=$ENV{SOURCE_DATE_EPOCH} ${command}" command)
    list(APPEND commands "{\"executed\":${command}}")
  endforeach()
  json_array(commands ${commands})
  json_properties(eight-queens workflow_properties "commit=${sbom_commit}"
                  "build-architecture=${build_arch}" "archive-time=${timestamp}"
                  "source-date-epoch=$ENV{SOURCE_DATE_EPOCH}" "workflow=${sbom_workflow}")
  json_string("Build, test and pack ${name}" workflow_name)
  string(UUID workflow_uid NAMESPACE 6ba7b811-9dad-11d1-80b4-00c04fd430c8
         NAME "workflow ${name} ${artifact_sha256}" TYPE SHA1)
  set(formulation "[{\"bom-ref\":\"build\",\"components\":${build_components},\
\"workflows\":[{\"bom-ref\":\"workflow\",\"uid\":\"${workflow_uid}\",\"name\":${workflow_name},\
\"taskTypes\":[\"clone\",\"build\",\"test\",\"deliver\"],\
\"steps\":[{\"name\":\"Make the artifact again\",\"commands\":${commands}}],\
\"properties\":${workflow_properties}}]}]")

  string(UUID serial NAMESPACE 6ba7b811-9dad-11d1-80b4-00c04fd430c8
         NAME "${name} ${artifact_sha256}" TYPE SHA1)
  set(bom "{\"bomFormat\":\"CycloneDX\",\"specVersion\":\"1.6\",\"serialNumber\":\"urn:uuid:${serial}\",\
\"version\":1,\"metadata\":{\"timestamp\":\"${timestamp}\",\"lifecycles\":[{\"phase\":\"build\"}],\
\"authors\":[${contact}],\"manufacturer\":${supplier},\"supplier\":${supplier},\
\"component\":{\"type\":\"file\",\"bom-ref\":${artifact_ref},\"name\":${artifact_name},\
\"version\":${version},\"supplier\":${supplier},\"manufacturer\":${supplier},\
\"hashes\":${artifact_hashes},\
\"licenses\":[{\"expression\":${artifact_license},\"acknowledgement\":\"concluded\"}],\
\"properties\":${artifact_properties}}},\"components\":${parts},\"dependencies\":${dependencies},\
\"compositions\":[{\"aggregate\":\"complete\",\"assemblies\":[${artifact_ref}],\
\"dependencies\":[${artifact_ref}]}],\"formulation\":${formulation}}")
  # Written again by CMake's JSON writer, which sorts and indents it.
  string(JSON bom SET "${bom}" version 1)
  file(WRITE ${folder}/${name}.cdx.json "${bom}\n")
endfunction()

if(CPACK_GENERATOR STREQUAL "External")
  return()  # msi.cmake calls eight_queens_write_sbom() itself
endif()
if(CPACK_OUTPUT_FILE_PREFIX)
  set(folder ${CPACK_OUTPUT_FILE_PREFIX})
else()
  set(folder ${CPACK_PACKAGE_DIRECTORY})
endif()
file(MAKE_DIRECTORY ${folder})
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  eight_queens_write_sbom(${package} ${CPACK_TOPLEVEL_DIRECTORY} ${folder})
endforeach()
