// The engine: start-up in a fixed order, then the command loop forever.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "board/fen.h"
#include "board/hash.h"
#include "board/move_do.h"
#include "board/piece.h"
#include "board/square.h"
#include "book/book.h"
#include "eval/pawn.h"
#include "movegen/attack.h"
#include "search/search.h"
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

  option_defaults_apply();  // every option from its default text
  // The fixed tables, each after the ones it is built from.
  square_init();    // SquareTo64, SquareIsPromote
  piece_init();     // PieceTo12, PieceOrder, PieceInc
  pawn_init_bit();  // pawn rank-set tables BitEQ .. BitRev
  value_init();     // ValuePiece
  attack_init();    // Distance, DeltaIncLine, DeltaIncAll, DeltaMask, IncMask, PieceCode, ...
  move_do_init();   // castling-right masks CastleMask
  hash_init();      // castling-rights keys Castle64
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
