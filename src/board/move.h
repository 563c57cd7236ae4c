// Moves: 16-bit values, to-square (64-index) in bits 0-5, from-square in bits 6-11, the
// promotion index in bits 12-13 and the move kind in bits 14-15.
#pragma once

#include "board/board.h"
#include "board/square.h"

enum {
  NoMove = 0,
  NullMove = 11,  // a1 to d2, which no piece can play
  MoveKindNormal = 0,
  MoveKindCastle = 1 << 14,
  MoveKindPromote = 2 << 14,
  MoveKindEnPassant = 3 << 14,
  MoveKindMask = 3 << 14,
  MovePromoteKnight = MoveKindPromote | (0 << 12),
  MovePromoteBishop = MoveKindPromote | (1 << 12),
  MovePromoteRook = MoveKindPromote | (2 << 12),
  MovePromoteQueen = MoveKindPromote | (3 << 12),
  MoveFlagsMask = 0xF000,
  MoveStringSize = 6,  // room for "e7e8q" and its terminator
};

extern const char NullMoveString[];  // "null"

// Builds a move from two squares (not 64-indices) and its kind and promotion bits.
inline int move_make(int from, int to, int flags = MoveKindNormal) {
  return (SquareTo64[from] << 6) | SquareTo64[to] | flags;
}
inline int move_from(int move) { return SquareFrom64[(move >> 6) & 63]; }
inline int move_to(int move) { return SquareFrom64[move & 63]; }
// The same squares as 64-indices, for the bitboards.
inline int move_from64(int move) { return (move >> 6) & 63; }
inline int move_to64(int move) { return move & 63; }
inline int move_kind(int move) { return move & MoveKindMask; }
inline bool move_is_special(int move) { return move > 0x3FFF; }
inline bool move_is_promote(int move) { return (move & MoveKindMask) == MoveKindPromote; }
inline bool move_is_en_passant(int move) { return (move & MoveKindMask) == MoveKindEnPassant; }
inline bool move_is_castle(int move) { return (move & MoveKindMask) == MoveKindCastle; }
inline bool move_is_under_promote(int move) {
  return move_is_promote(move) && (move & MoveFlagsMask) != MovePromoteQueen;
}
// Colourless kind bits of the promoted piece (KindKnight .. KindQueen).
inline int move_promote_kind(int move) { return PromotePiece[(move >> 12) & 3]; }
// The promoted piece with its colour: White's when to is on rank 8.
inline int move_promote(int move) {
  return move_promote_kind(move) | ((move & 0x38) == 0x38 ? WhiteBit : BlackBit);
}
// True when the move captures on the board (en passant included).
bool move_is_capture(int move, const board_t* board);

// How castles are written and read. Off (standard chess): as the king's own move, "e1g1".
// On (Chess960): as the king taking its own rook, "e1h1" or "b1a1", with the rook squares
// of `board`, the position the game is played from (its moves never change them); the
// king's two-file move is then no castle. The position command sets it from
// "UCI_Chess960"; it is off at start-up.
void move_text_set_chess960(bool on, const board_t* board);
bool move_text_is_chess960();

// Writes the coordinate text ("e2e4", "e7e8q", "null"); false without writing when `size`
// is below 6.
bool move_to_string(int move, char string[], int size);
// Reads one move token at the start of `text` (it ends at a blank or at the end of the
// text) and returns its move on `board`, or NoMove for a malformed token: a length other
// than 4 or 5, bad squares, or a promotion letter that is not n, b, r or q on a pawn's
// move to its last rank. Never reads past the token. Does not test legality.
int move_from_text(const char* text, const board_t* board);
// Length of the token at the start of `text`: characters up to a blank or the end.
int move_text_length(const char* text);
