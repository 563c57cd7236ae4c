// The engine: start-up in a fixed order, then the command loop forever.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "eval/pawn.h"
#include "search/trans.h"
#include "shell/loop.h"
#include "shell/option.h"

int main() {
  // No user-space buffering: the input poll asks descriptor 0 itself whether a line is
  // waiting, and every output line must reach the GUI the moment it is written.
  setvbuf(stdin, nullptr, _IONBF, 0);
  setvbuf(stdout, nullptr, _IONBF, 0);
  srand(static_cast<unsigned>(time(nullptr)));  // the book's random choice
  printf("Quillfin based on Tamsack 2.1 by Orlavin\n");

  option_defaults_apply();
  pawn_init_bit();  // pawn rank-set tables BitEQ .. BitRev
  trans_startup();  // empty transposition table: no slots until init
  Init = false;
  Searching = false;
  Infinite = false;
  Delay = false;

  for (;;) loop_step();
}
