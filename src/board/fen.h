// Reading and writing positions as FEN text.
#pragma once

#include "board/board.h"

// Sets the board to the FEN position, or ends the process: "board_from_fen(): bad FEN
// (pos=%d)" with the index of the offending character, or "board_init_list(): illegal
// position". The half-move clock is bounded by HalfmoveClockMax.
//
// With `chess960` the castling field may also name rooks by their files (Shredder-FEN:
// "HAha"; X-FEN: K, Q, k, q for the outermost rook on that side of the king, a file letter
// for another), and kings and rooks may stand on any files; a file letter whose king or
// rook is missing ends the process with "board_from_fen(): illegal position: castling
// right ...". Without it the field is the standard one: K, Q, k, q in this order, each
// set only when its king and rook are on their usual squares.
void board_from_fen(board_t* board, const char* fen, bool chess960 = false);
// The same without ending the process: false for a text or a position that board_from_fen
// refuses, with `error_pos` the index of the offending character, or -1 when the text is
// read but the position is illegal. After false the board must not be used.
bool board_from_fen_checked(board_t* board, const char* fen, int* error_pos, bool chess960 = false);
// Why board_from_fen refuses `fen`, in a user's words ("the FEN has 5 ranks, not 8", "the
// kings stand next to each other"), written into `reason` (`size` bytes); false, writing
// nothing, when the text and its position are accepted.
bool fen_refusal(const char* fen, bool chess960, char* reason, int size);
// Writes the position as FEN text (placement, side, castling, en passant, half-move clock,
// full-move number 1), with the castling rights in the notation they were read in; false
// without writing when `size` is too small (100 is always enough).
bool board_to_fen(const board_t* board, char* fen, int size);
