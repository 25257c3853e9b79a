// A stand-in for the program in the page's tests, which writes its lines
// otherwise than the program does: another placement, each line in two
// writes (the number, then the newline), each after a line on standard error
// that names another column. The page must draw this placement, from standard
// output alone. It then waits as the program does, and exits with status 3.

#include <cctype>
#include <cstdio>

int main() {
  const int columns[] = {5, 2, 4, 7, 0, 3, 1, 6};
  for (const int column : columns) {
    std::fprintf(stderr, "%d\n", (column + 1) % 8);
    std::printf("%d", column);
    std::fflush(stdout);
    std::printf("\n");
    std::fflush(stdout);
  }
  int key = 0;
  while ((key = std::getchar()) != EOF && std::isspace(key)) {
  }
  return 3;
}
