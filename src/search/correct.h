// Correction of the static evaluation by pawn structure: what searches have found, on
// average, beyond the evaluation of positions with the same pawns and side to move. The
// stronger search evaluates with it; the classic search does not read it.
#pragma once

#include "board/board.h"

enum {
  CorrectionSize = 16384,  // entries per side to move, indexed by the pawn key
  CorrectionGrain = 256,   // an entry holds centipawns times this
  CorrectionLimit = 128,   // an entry corrects by at most this many centipawns
};

// Every entry zero (at every search start).
void correction_reset();
// `value`, the evaluation of `board`, corrected; never beyond the evaluation's range.
int correction_apply(const board_t* board, int value);
// A search of `depth` found `diff` centipawns beyond the evaluation of `board`: the entry
// moves towards it, the more the deeper the search.
void correction_update(const board_t* board, int depth, int diff);
