// The engine: start-up in a fixed order, then the command loop forever.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "shell/loop.h"
#include "shell/setoption.h"
#include "shell/startup.h"

int main() {
  // No user-space buffering: the input poll asks descriptor 0 itself whether a line is
  // waiting, and every output line must reach the GUI the moment it is written.
  setvbuf(stdin, nullptr, _IONBF, 0);
  setvbuf(stdout, nullptr, _IONBF, 0);
  srand(static_cast<unsigned>(time(nullptr)));  // the book's random choice
  printf("Quillfin based on Tamsack 2.1 by Orlavin\n");

  setoption_defaults();   // every option from its default text, handed down
  startup_fill_tables();  // the fixed tables, each after the ones it is built from
  startup_reset_state();  // empty tables, no book, flags cleared, the start position

  for (;;) loop_step();
}
