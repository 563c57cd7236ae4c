// The board record: square array, piece and pawn lists, counters, pawn file bits, side to
// move, castling rights, en-passant square, half-move clock, piece-square sums, the three
// hash keys, the piece and colour bitboards and the key stack of earlier positions.
#pragma once

#include <cstdint>

#include "board/colour.h"
#include "board/piece.h"
#include "board/square.h"

enum {
  RightWhiteKingside = 1,
  RightWhiteQueenside = 2,
  RightBlackKingside = 4,
  RightBlackQueenside = 8,
  RightNone = 0,
  RightAll = 15,
};

enum {
  KeyStackCapacity = 4096,
  // Entries kept free for the search (at most 256 plies, null moves included) and the
  // driver above it. Outside a search the stack never holds more than KeyStackGameLimit.
  KeyStackReserve = 512,
  KeyStackGameLimit = KeyStackCapacity - KeyStackReserve,
  // A half-move clock never exceeds this: it is bounded when a FEN is read and when game
  // moves are played (any clock from 100 on is a fifty-move draw all the same).
  HalfmoveClockMax = KeyStackGameLimit,
};

struct board_t {
  int square[SquareNb];      // piece code, PieceEmpty, or PieceBorder off the board
  int list_index[SquareNb];  // index of the piece in its side's piece or pawn list; -1 else
  int piece_list[2][32];     // per side: king first, then queens, rooks, bishops, knights
  int piece_count[2];
  int pawn_list[2][16];
  int pawn_count[2];
  int total_count;           // all pieces and pawns, kings included
  int type_count[16];        // per 12-index
  int pawn_file_bits[2][16]; // per side and file part: bit (relative rank - 4) per pawn
  int turn;
  int castle_rights;
  int ep_square;             // kept only when a pawn of the side to move can capture there
  int halfmove_clock;
  int key_stack_size;
  int capture_square;        // destination of the last move if it captured or promoted
  int pst_opening;           // sums of Pst over every man on the board, White minus Black
  int pst_endgame;
  uint64_t key;              // position key (also the opening book's key)
  uint64_t pawn_key;
  uint64_t material_key;
  // The same men as square sets (a1 = bit 0), kept by the three square operations of the
  // move maker: per 12-index, and per colour.
  uint64_t piece_bb[12];
  uint64_t colour_bb[2];
  uint64_t key_stack[KeyStackCapacity];  // keys of the earlier positions, oldest first
};

extern const char StartFen[];

// Builds lists, counters, sums, key stack and keys from the square array and the four
// state fields, and validates the position; fatal "board_init_list(): illegal position".
void board_init_list(board_t* board);
// The same without ending the process: false for a position that board_init_list refuses
// (the board is then left half-built and must not be used).
bool board_init_list_checked(board_t* board);
// Thorough consistency check of every redundant field (for assertions and tests).
bool board_is_ok(const board_t* board);
// Field-by-field equality of two boards (lists up to their terminators, the key stack up
// to its size).
bool board_equal(const board_t* a, const board_t* b);

// True when the position occurred before with the same side to move since the last
// irreversible move (one earlier occurrence is enough).
bool board_repeated(const board_t* board);

// Drops the oldest key-stack entries that the repetition test can no longer read (older
// than the half-move clock), and bounds the clock by HalfmoveClockMax, so that at least
// KeyStackReserve entries stay free. move_do_game calls it after every game move.
void board_trim_history(board_t* board);

inline int board_king(const board_t* board, int side) { return board->piece_list[side][0]; }
inline uint64_t board_occupied(const board_t* board) {
  return board->colour_bb[SideWhite] | board->colour_bb[SideBlack];
}
