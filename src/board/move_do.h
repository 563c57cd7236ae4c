// Making and unmaking moves and the null move, with every redundant board field kept
// up to date incrementally.
//
// Start-up: move_do_init() fills CastleMask.
#pragma once

#include <cstdint>

#include "board/board.h"

struct undo_t {
  bool captured;
  int captured_square;
  int captured_piece;
  int captured_index;
  int pawn_index;  // list index of a promoting pawn
  int turn;
  int castle_rights;
  int ep_square;
  int halfmove_clock;
  int capture_square;
  int pst_opening;
  int pst_endgame;
  uint64_t key;
  uint64_t pawn_key;
  uint64_t material_key;
};

// Rights kept after anything moves from or to a square in standard chess: 15 but on a1,
// e1, h1, a8, e8, h8. A board keeps its own copy (board_t.castle_mask), which the FEN
// reader builds from the king and rook squares instead for Chess960.
extern int CastleMask[SquareNb];

void move_do_init();

// Makes a pseudo-legal move (no legality test); `undo` must come back unchanged to
// move_undo, in last-in first-out order. A castle moves the king to the c or g file and
// its rook (board_t.castle_rook) to the d or f file, wherever they started.
void move_do(board_t* board, int move, undo_t* undo);
void move_undo(board_t* board, int move, const undo_t* undo);

void null_move_make(board_t* board, undo_t* undo);
void null_move_unmake(board_t* board, const undo_t* undo);

// Plays a legal game move for good (the "position" move list): no undo is kept, and the
// key stack is trimmed (board_trim_history) so that any number of game moves leaves
// KeyStackReserve entries free for the search. The caller tests legality first
// (move_is_legal in movegen/move_legal.h).
void move_do_game(board_t* board, int move);
