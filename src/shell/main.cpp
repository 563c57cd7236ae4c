// The engine: start-up in a fixed order, then the command loop forever.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "board/fen.h"
#include "book/book.h"
#include "search/search.h"
#include "search/trans.h"
#include "shell/loop.h"
#include "shell/option.h"
#include "shell/startup.h"

int main() {
  // No user-space buffering: the input poll asks descriptor 0 itself whether a line is
  // waiting, and every output line must reach the GUI the moment it is written.
  setvbuf(stdin, nullptr, _IONBF, 0);
  setvbuf(stdout, nullptr, _IONBF, 0);
  srand(static_cast<unsigned>(time(nullptr)));  // the book's random choice
  printf("Quillfin based on Tamsack 2.1 by Orlavin\n");

  option_defaults_apply();  // every option from its default text
  startup_fill_tables();  // the fixed tables, each after the ones it is built from
  trans_startup();  // empty transposition table: no slots until init
  book_startup();   // no book file open, size 0
  Init = false;
  Searching = false;
  Infinite = false;
  Delay = false;
  search_clear();
  // Set up before init builds Pst: the start position's sums are 0 either way.
  board_from_fen(&SearchInput.position, StartFen);

  for (;;) loop_step();
}
