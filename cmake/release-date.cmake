# The latest release's date, read from the changelog's first entry.
# Included from the packaging file, cmake/EightQueensCPack.cmake, once that has
# named the changelog (eight_queens_changelog): the manual page is dated by it,
# and an archive packed from a source tree without git takes its time.

# The first entry's closing line ends in a date such as
# "Tue, 22 Dec 2026 12:00:00 +0000": it is given as YYYY-MM-DD in out_day, and
# in seconds since 1970 in out_epoch.
function(eight_queens_release_date out_day out_epoch)
  file(STRINGS ${eight_queens_changelog} trailer REGEX "^ -- " LIMIT_COUNT 1)
  set(date "([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+)")
  set(time "([0-9]+):([0-9]+):([0-9]+) ([-+])([0-9][0-9])([0-9][0-9])")
  if(NOT trailer MATCHES ">  [A-Z][a-z][a-z], ${date} ${time}$")
    message(FATAL_ERROR "${eight_queens_changelog}: the first entry's closing line has no date")
  endif()
  math(EXPR day "${CMAKE_MATCH_1}")
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(FIND months ${CMAKE_MATCH_2} month)
  math(EXPR month "${month} + 1")
  math(EXPR year "${CMAKE_MATCH_3}")
  math(EXPR time_of_day "${CMAKE_MATCH_4} * 3600 + ${CMAKE_MATCH_5} * 60 + ${CMAKE_MATCH_6}")
  math(EXPR offset "${CMAKE_MATCH_7}(${CMAKE_MATCH_8} * 3600 + ${CMAKE_MATCH_9} * 60)")

  # Days since 1970-01-01 in the Gregorian calendar, with years counted from
  # March so that a leap day falls at the end of its year.
  set(march_year ${year})
  if(month LESS_EQUAL 2)
    math(EXPR march_year "${year} - 1")
  endif()
  math(EXPR era "${march_year} / 400")
  math(EXPR year_of_era "${march_year} - ${era} * 400")
  math(EXPR day_of_year "(153 * ((${month} + 9) % 12) + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era
       "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
  math(EXPR epoch "${days} * 86400 + ${time_of_day} - ${offset}")

  foreach(part month day)
    if(${part} LESS 10)
      set(${part} 0${${part}})
    endif()
  endforeach()
  set(${out_day} ${year}-${month}-${day} PARENT_SCOPE)
  set(${out_epoch} ${epoch} PARENT_SCOPE)
endfunction()
