// eight-queens: print the first solution of the eight-queens puzzle, one
// column per row, then wait for a character other than whitespace.

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "board_search.hpp"

namespace {

// errnoValue is what errno held when the write first failed; 0 means unknown.
// The line is built whole so that it reaches unbuffered standard error in one
// write.
void reportWriteError(int errnoValue) {
  std::string line = "eight-queens: write error";
  if (errnoValue != 0) {
    line += ": ";
    line += std::strerror(errnoValue);
  }
  line += '\n';
  std::cerr << line;
}

}  // namespace

int main() {
#ifdef SIGPIPE
  // A reader that has gone away makes a failed write, reported like any other.
  std::signal(SIGPIPE, SIG_IGN);
#endif

  bool solved = false;  // From an empty board the search always succeeds.
  placeRow(0, &solved);

  // Once standard output has failed it skips every later line by itself.
  std::optional<int> writeError;
  for (const std::int32_t column : queenColumn) {
    errno = 0;
    std::cout << column << '\n' << std::flush;
    if (!writeError && std::cout.fail()) writeError = errno;
  }
  if (writeError) reportWriteError(*writeError);

  // Standard input is tied to standard output, so nothing is left unflushed
  // while the program waits.
  char ignored = 0;
  std::cin >> ignored;

  return writeError ? EXIT_FAILURE : EXIT_SUCCESS;
}
