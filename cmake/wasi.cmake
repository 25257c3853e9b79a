# The WebAssembly program: eight-queens.wasm, a WASI preview 1 command for
# any WASI runtime, and eight-queens.html, one self-contained page that runs
# that same module in a browser, installed side by side with the README and
# the licence, as the .tar.gz holds them (the packing program adds the
# notices of what the two carry, and reads the terminal library's own from
# eight_queens_terminal). Included from cmake/EightQueensCPack.cmake on WASI;
# the tests' page fixture takes the module's finishing step and the page's
# build from here.
#
# A browser cannot block a WebAssembly program in a read, as the program's
# wait needs. binaryen's Asyncify lets the page unwind the program out of its
# read of standard input and rewind it once a key arrives, and out of each
# write until the page has drawn it; a WASI runtime, which blocks in the read
# and finishes each write before it returns, never unwinds it, so the one
# module serves both.

find_program(EIGHT_QUEENS_WASM_OPT wasm-opt)
find_program(EIGHT_QUEENS_NODE node)
find_program(EIGHT_QUEENS_NPM npm)
set(missing "")
foreach(tool WASM_OPT:binaryen NODE:nodejs NPM:npm)
  string(REPLACE ":" ";" tool ${tool})
  list(GET tool 0 variable)
  if(NOT EIGHT_QUEENS_${variable})
    list(GET tool 1 package)
    list(APPEND missing ${package})
  endif()
endforeach()
if(missing)
  list(JOIN missing " " missing)
  message(FATAL_ERROR "The WebAssembly build needs binaryen's wasm-opt, Node.js and npm: "
                      "install ${missing} (Debian, Ubuntu)")
endif()

# eight_queens_wasi_command(TARGET): the program TARGET links is optimised for
# size, stripped of its names and debugging sections, and made able to unwind
# out of its reads and writes, in place, so that what runs, what is
# packed and what a page holds are the same bytes.
function(eight_queens_wasi_command target)
  add_custom_command(
    TARGET ${target} POST_BUILD
    COMMAND ${EIGHT_QUEENS_WASM_OPT} $<TARGET_FILE:${target}>
            --asyncify --pass-arg=asyncify-imports@wasi_snapshot_preview1.fd_read,wasi_snapshot_preview1.fd_write
            -Oz --strip-debug --strip-producers -o $<TARGET_FILE:${target}>
    COMMENT "Finishing $<TARGET_FILE_NAME:${target}> for WASI runtimes and browsers" VERBATIM)
endfunction()
eight_queens_wasi_command(eight-queens)

# The terminal library, as the lockfile pins it, installed by npm ci into the
# build folder from the machine's own npm settings (a copy of package.json and
# its lockfile: npm ci runs in the folder that holds them).
set(eight_queens_web ${PROJECT_SOURCE_DIR}/web)
set(web_build ${CMAKE_CURRENT_BINARY_DIR}/web)
set(eight_queens_terminal ${web_build}/node_modules/@xterm/xterm)
add_custom_command(
  OUTPUT ${web_build}/node_modules/.package-lock.json
  COMMAND ${CMAKE_COMMAND} -E copy ${eight_queens_web}/package.json
          ${eight_queens_web}/package-lock.json ${web_build}
  COMMAND ${EIGHT_QUEENS_NPM} ci --no-audit --no-fund --no-update-notifier --loglevel=error
  WORKING_DIRECTORY ${web_build}
  DEPENDS ${eight_queens_web}/package.json ${eight_queens_web}/package-lock.json
  COMMENT "Installing the page's terminal library with npm ci" VERBATIM)
add_custom_target(terminal-library DEPENDS ${web_build}/node_modules/.package-lock.json)

# eight_queens_page(TARGET PAGE): writes PAGE, the page that runs the module
# TARGET links, once it is finished.
function(eight_queens_page target page)
  set(sources page.html page.css page.js build-page.mjs)
  list(TRANSFORM sources PREPEND ${eight_queens_web}/)
  add_custom_command(
    OUTPUT ${page}
    COMMAND ${EIGHT_QUEENS_NODE} ${eight_queens_web}/build-page.mjs
            --module=$<TARGET_FILE:${target}> --version=${PROJECT_VERSION}
            --terminal=${eight_queens_terminal} --output=${page}
    DEPENDS ${target} terminal-library ${web_build}/node_modules/.package-lock.json ${sources}
    COMMENT "Writing ${page}" VERBATIM)
endfunction()
set(eight_queens_html ${CMAKE_CURRENT_BINARY_DIR}/eight-queens.html)
eight_queens_page(eight-queens ${eight_queens_html})
add_custom_target(page ALL DEPENDS ${eight_queens_html})

# The module as it was finished (install(FILES) strips nothing), side by side
# with the page, at the top of the .tar.gz.
install(FILES $<TARGET_FILE:eight-queens> ${eight_queens_html} README.md LICENSE DESTINATION .)
