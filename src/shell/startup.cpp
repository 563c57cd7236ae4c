#include "shell/startup.h"

#include "board/hash.h"
#include "board/move_do.h"
#include "board/piece.h"
#include "board/square.h"
#include "eval/pawn.h"
#include "movegen/attack.h"

void startup_fill_tables() {
  square_init();    // SquareTo64, SquareIsPromote
  piece_init();     // PieceTo12, PieceOrder, PieceInc
  pawn_init_bit();  // pawn rank-set tables BitEQ .. BitRev
  value_init();     // ValuePiece
  attack_init();    // Distance, DeltaIncLine, DeltaIncAll, DeltaMask, IncMask, PieceCode, ...
  move_do_init();   // castling-right masks CastleMask
  hash_init();      // castling-rights keys Castle64
}
