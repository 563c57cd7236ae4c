// Quiescence search: captures and promotions, quiet checks in its first plies and every
// evasion when in check, until the position is quiet; with stand pat, delta pruning and
// capture pruning.
#pragma once

#include <cstdint>

#include "board/board.h"

// Score of the node for the side to move; `pv` (PlyLimit moves) receives its line, ended
// by NoMove. `static_hint` estimates the node's static value from its own side.
int full_quiescence(board_t* board, int alpha, int beta, int depth, int height, uint16_t* pv,
                    int static_hint);

// The tree search's hand-over at depth 0: the same, with this position's own evaluation
// as the hint.
int full_quiescence_entry(board_t* board, int alpha, int beta, int height, uint16_t* pv);
