# eight_queens_field_body(TEXT OUT): TEXT as the body of a field in Debian's
# control-file syntax, which the copyright file is written in: each line
# indented by one space, each blank line a full stop. Included by
# debian.cmake for the project's licence, and by copyright.cmake for the
# runtimes' notices and licences.
function(eight_queens_field_body text out)
  string(REGEX REPLACE "\n+$" "" text "${text}")
  string(REGEX REPLACE "[ \t]+\n" "\n" text "${text}")
  string(REPLACE "\n" "\n " text " ${text}")
  while(text MATCHES "\n \n")
    string(REPLACE "\n \n" "\n .\n" text "${text}")
  endwhile()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
