// Quiescence search: captures and promotions, quiet checks in its first plies and every
// evasion when in check, until the position is quiet; with stand pat, delta pruning,
// capture pruning and draw detection. Also the draw test and mate-distance pruning that
// the tree search shares.
#pragma once

#include <cstdint>

#include "board/board.h"

// Parameters set from the options at every search start.
extern bool UseDelta;
extern int DeltaMargin;
extern int CheckDepth;  // quiet checks at quiescence depths >= CheckDepth
extern bool UseQCP;

// Score of the node for the side to move; `pv` (PlyLimit moves) receives its line, ended
// by NoMove. `static_hint` estimates the node's static value from its own side.
int full_quiescence(board_t* board, int alpha, int beta, int depth, int height, uint16_t* pv,
                    int static_hint);

// The tree search's hand-over at depth 0: the same, with this position's own evaluation
// as the hint.
int full_quiescence_entry(board_t* board, int alpha, int beta, int height, uint16_t* pv);

// Fifty-move rule, repetition, recognised drawn endings.
bool node_draw_test(board_t* board);
// Narrows the window to the mate scores still possible at this height; true with the
// score in `*score` when the node can return at once.
bool mate_distance_pruning(board_t* board, int* alpha, int* beta, int height, int* score);
// Material and piece-square value blended by phase, for the side to move.
int lazy_estimate(const board_t* board);
// The side to move has only its king, in a corner, and no safe square to go to.
bool lone_king_stalemate(const board_t* board);
// The side to move is in check and has no legal evasion.
bool board_is_mate(board_t* board);
