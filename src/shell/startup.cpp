#include "shell/startup.h"

#include "board/fen.h"
#include "board/hash.h"
#include "board/move.h"
#include "board/move_do.h"
#include "board/piece.h"
#include "board/square.h"
#include "book/book.h"
#include "eval/pawn.h"
#include "movegen/attack.h"
#include "eval/nnue.h"
#include "search/report.h"
#include "search/search.h"
#include "search/trans.h"
#include "shell/loop.h"

void startup_fill_tables() {
  square_init();    // SquareTo64, SquareIsPromote
  piece_init();     // PieceTo12, PieceOrder, PieceInc
  pawn_init_bit();  // pawn rank-set tables BitEQ .. BitRev
  value_init();     // ValuePiece
  attack_init();    // Distance, DeltaIncLine, DeltaIncAll, DeltaMask, IncMask, PieceCode, ...
  move_do_init();   // castling-right masks CastleMask
  hash_init();      // castling-rights keys Castle64
  nnue_init();      // the network's kernels for this processor, the built-in network
}

void startup_reset_state() {
  trans_startup();  // empty transposition table: no slots until init
  book_startup();   // no book file open, size 0
  Init = false;
  Searching = false;
  Infinite = false;
  Delay = false;
  search_clear();
  search_set_input_poll(loop_serve_input);  // the search serves the input through the loop
  // Set up before init builds Pst: the start position's sums are 0 either way.
  board_from_fen(&SearchInput.position, StartFen);
  move_text_set_chess960(false, &SearchInput.position);  // castles as e1g1 until "UCI_Chess960"
}
