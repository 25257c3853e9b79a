# The Windows program's version resource and time stamp, and its install:
# the .exe, the README and the licence side by side, as a portable
# program's are, which the .zip and the installer hold (the packing program
# adds the notices of the runtimes a static program carries). Included from
# cmake/EightQueensCPack.cmake on Windows, once it has read the licence and
# worked out the archive time, which the program's time stamp takes.

# Windows shows these in the program's file properties.
configure_file(${PROJECT_SOURCE_DIR}/src/app/version.rc.in version.rc @ONLY)
target_sources(eight-queens PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/version.rc)
if(MINGW)
  # GNU ld stamps a Windows program with the time it was linked, unless
  # SOURCE_DATE_EPOCH says otherwise.
  set_target_properties(eight-queens PROPERTIES CXX_LINKER_LAUNCHER
    "${CMAKE_COMMAND};-E;env;SOURCE_DATE_EPOCH=${eight_queens_source_date_epoch}")
endif()

install(TARGETS eight-queens RUNTIME DESTINATION .)
install(FILES README.md LICENSE DESTINATION .)
