// Tests on one move: whether it gives check, and whether a move from elsewhere
// (transposition table, killers, the GUI) fits the position; the legality of a
// pseudo-legal move is the attack module's pseudo_is_legal.
// Boards passed non-const come back unchanged.
#pragma once

#include "board/board.h"
#include "movegen/attack.h"  // pseudo_is_legal, which the generators use too
// The pseudo-legal move gives check.
bool move_is_check(int move, board_t* board);
// What the side to move needs to give check, found once for a node: the squares from which
// each kind of man attacks the enemy king over the board as it stands, and the men that
// alone stand between that king and one of the side's sliders on its line.
struct check_info_t {
  uint64_t reach[6];  // by kind: pawn, knight, bishop, rook, queen, king
  uint64_t shields;
};
void check_info_set(check_info_t* info, const board_t* board);
// move_is_check with the node's check_info_set: the same answer for every pseudo-legal move.
bool move_is_check_info(int move, board_t* board, const check_info_t* info);
// The move is in the full generated list of pseudo-legal moves (reference test).
bool move_is_pseudo_debug(int move, board_t* board);
// Fast pseudo-legality of a stored move (the transposition-table move).
bool move_pseudo_ok(int move, board_t* board);
// Fast test that a stored quiet move (a killer) is a pseudo-legal non-capture.
bool quiet_pseudo_ok(int move, board_t* board);
// The move is one of the legal moves of the position (any value, NoMove included, is
// safe to test): the gate for moves that come from outside the engine.
bool move_is_legal(int move, board_t* board);
