// The steps at the head of every node that the tree search and the quiescence search share:
// the node count with its periodic control check, the draw test, mate-distance pruning, the
// mate test, the cheap material estimate and the cornered lone king.
#pragma once

#include "board/board.h"
#include "search/report.h"
#include "search/search.h"

// Counts the node and its height, and runs the control check every check_interval nodes
// (it may abandon the search).
inline void node_enter(int height) {
  SearchCurrent.nodes++;
  SearchInfo.check_countdown--;
  if (height > SearchCurrent.sel_depth) SearchCurrent.sel_depth = height;
  if (SearchInfo.check_countdown <= 0) {
    SearchInfo.check_countdown += SearchInfo.check_interval;
    search_check();
  }
}

// Fifty-move rule, repetition, recognised drawn endings.
bool node_draw_test(board_t* board);
// Narrows the window to the mate scores still possible at this height; true with the
// score in `*score` when the node can return at once.
bool mate_distance_pruning(board_t* board, int* alpha, int* beta, int height, int* score);
// The side to move is in check and has no legal evasion.
bool node_is_mate(board_t* board);
// Material and piece-square value blended by phase, for the side to move.
int lazy_estimate(const board_t* board);
// The side to move has only its king, in a corner, and no safe square to go to.
bool lone_king_stalemate(const board_t* board);
