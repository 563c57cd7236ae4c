// Piece-square tables: an opening and an endgame value for every piece on every square.
#pragma once

#include <cstdint>

#include "board/board.h"  // Pst itself, whose sums the board keeps up to date

// Fills Pst from the weights "Pawn Structure", "Piece Activity" and "King Safety" (weight_get).
void pst_build();

// Fills Pst with the given weights (256 = 100 %).
void pst_build_weights(int pawn_structure_weight, int piece_activity_weight,
                       int king_safety_weight);
