// Principal variation search: the root search of one iteration and the tree search below
// it, with the transposition table, null move and its verification search, internal
// iterative deepening, history reductions and pruning, futility pruning and extensions.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "movegen/move_legal.h"

enum {
  PvNode = 0,    // full window, no table cut-offs, no null move, no futility pruning
  CutNode = 1,   // expected to fail high
  AllNode = -1,  // expected to fail low
};

// Searches SearchRoot.moves on SearchCurrent.work_board; `exact_all` gives every move a
// true score (first iteration).
int full_root(int alpha, int beta, int depth, bool exact_all);
// The root search when SearchMulti.width > 1: the best `width` moves each get an exact score
// from the full window; the others only need to fall below the weakest of them. Fills
// SearchMulti with the lines of the completed iteration.
int full_root_multi(int depth);
// Score of a node; `pv` (PlyLimit moves) receives its line, ended by NoMove.
int full_search(board_t* board, int alpha, int beta, int depth, int height, uint16_t* pv, int type);
// Depth of the child after `move`: extensions for a single reply, recaptures and pawn
// pushes to the seventh on the principal variation, and checks.
int full_new_depth(int depth, int move, board_t* board, bool single_reply, bool in_pv,
                   const check_info_t* checks);
// Writes the moves of a line into the table, deepest position first.
void pv_fill(const uint16_t* pv, board_t* board);
// Plain alpha-beta over the node's moves at reduced depth, confirming a null-move cut-off.
int null_verify_search(board_t* board, int alpha, int beta, int depth, int height, int hash_move,
                       int* best_move, uint16_t* pv);
