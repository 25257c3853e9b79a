# Run by the build as a script, to install what a lockfile pins:
#
#   cmake -DNPM=NPM -DFROM=FOLDER -DTO=FOLDER -DWHAT=TEXT -DLEAVE_OUT=TEXT
#         [-DFILES=NAME;...] -P cmake/npm-ci.cmake
#
# copies package.json, package-lock.json and FILES from FROM into TO and runs
# `npm ci` there, with the machine's own npm settings and no browser of
# puppeteer's own; where npm fails (offline, or without the registry), it
# stops with one message that says what the packages are for and how to
# leave them out (LEAVE_OUT).
foreach(name package.json package-lock.json ${FILES})
  file(COPY_FILE ${FROM}/${name} ${TO}/${name} ONLY_IF_DIFFERENT)
endforeach()
set(ENV{PUPPETEER_SKIP_DOWNLOAD} 1)
execute_process(COMMAND ${NPM} ci --no-audit --no-fund --no-update-notifier --loglevel=error
                WORKING_DIRECTORY ${TO} RESULT_VARIABLE status ERROR_VARIABLE said)
if(NOT status EQUAL 0)
  string(STRIP "${said}" said)
  message(FATAL_ERROR "npm ci could not install ${WHAT} from ${FROM}/package-lock.json (is the "
                      "npm registry out of reach?): ${LEAVE_OUT}\n${said}")
endif()
file(TOUCH ${TO}/node_modules/.package-lock.json)
