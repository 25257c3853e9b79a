/* The least program that behaves like eight-queens: eight writes of the
 * printout, then a read one byte at a time until a byte other than whitespace
 * or the end of input. Linked statically, it is the floor for start-up time. */
#include <unistd.h>

int main(void) {
  static const char lines[8][2] = {{'0', '\n'}, {'4', '\n'}, {'7', '\n'}, {'5', '\n'},
                                   {'2', '\n'}, {'6', '\n'}, {'1', '\n'}, {'3', '\n'}};
  for (int row = 0; row < 8; ++row) {
    if (write(STDOUT_FILENO, lines[row], sizeof lines[row]) != (ssize_t)sizeof lines[row]) {
      return 1;
    }
  }
  char byte;
  while (read(STDIN_FILENO, &byte, 1) == 1) {
    if (byte != ' ' && (byte < '\t' || byte > '\r')) break;
  }
  return 0;
}
