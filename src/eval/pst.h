// Piece-square tables: an opening and an endgame value for every piece on every square.
#pragma once

#include <cstdint>

enum {
  Opening = 0,  // stage index of the tables and of the evaluation's value pairs
  Endgame = 1,
  StageNb = 2,
};

// [12-index of the piece][64-index of the square][stage], from White's point of view:
// black entries are the negated, vertically mirrored white entries, so the sum over all
// men on the board is White's positional advantage.
extern int16_t Pst[12][64][StageNb];

// Fills Pst from the weights "Pawn Structure", "Piece Activity" and "King Safety" (weight_get).
void pst_build();

// Fills Pst with the given weights (256 = 100 %).
void pst_build_weights(int pawn_structure_weight, int piece_activity_weight,
                       int king_safety_weight);
