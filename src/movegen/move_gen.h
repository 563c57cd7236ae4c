// Move generators. Each emits its moves in a fixed order (piece-list order, then the
// directions of each piece's step list, nearest squares first; promotions as queen,
// knight, rook, bishop): the move ordering's stable sort keeps that order between equals.
// Unless stated otherwise the moves are pseudo-legal.
#pragma once

#include "board/board.h"
#include "movegen/attack.h"
#include "movegen/list.h"

// Every pseudo-legal move except castling and en-passant captures (appends).
void add_moves(list_t* list, const board_t* board);
// Captures by pieces and pawns and every promotion; no en-passant capture (appends).
void add_captures(list_t* list, const board_t* board);
// En-passant captures (appends).
void add_ep_captures(list_t* list, const board_t* board);
// Castles with their rights, empty squares between and an unattacked passed square.
void add_castle_moves(list_t* list, const board_t* board);
// Moves of the side's non-king pieces to `to`; `legal` skips pinned pieces; `stop`
// returns true at the first one found instead of emitting it.
bool add_piece_moves(list_t* list, int to, const board_t* board, bool legal, bool stop);

// Clears the list, then add_captures and add_ep_captures.
void gen_capture_list(list_t* list, const board_t* board);
// Clears the list, then every quiet non-promoting move except castling.
void gen_non_captures(list_t* list, const board_t* board);
// Clears the list, then the check evasions; `legal` and `stop` as in add_piece_moves.
bool gen_evasions(list_t* list, const board_t* board, const attack_t* attack, bool legal,
                  bool stop);
// Clears the list, then every legal move.
void gen_legal_moves(list_t* list, board_t* board);
// The number of legal moves, as gen_legal_moves would list them, counted from the attack
// sets without listing the moves one by one.
int count_legal_moves(board_t* board);
// Clears the list, then quiet moves that give or may discover check, and checking castles
// (the side to move is not in check).
void gen_checking_moves(list_t* list, board_t* board);
