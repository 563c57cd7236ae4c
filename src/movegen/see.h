// Static exchange evaluation: the material outcome of the exchange that a move starts on
// its destination square, from the mover's side (a pawn is 100).
#pragma once

#include "board/board.h"

// `move` is a pseudo-legal move of the side to move; the board is only read.
int see_move(int move, const board_t* board);
