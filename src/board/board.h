// The board record: square array, piece and pawn lists, counters, pawn file bits, side to
// move, castling rights, en-passant square, half-move clock, piece-square sums, the three
// hash keys, the piece and colour bitboards and the key stack of earlier positions.
#pragma once

#include <cstdint>

#include "board/colour.h"
#include "board/piece.h"
#include "board/square.h"

enum {
  Opening = 0,  // stage index of the piece-square tables and of the evaluation's value pairs
  Endgame = 1,
  StageNb = 2,
};

// Piece-square tables: [12-index of the piece][64-index of the square][stage], from White's
// point of view: black entries are the negated, vertically mirrored white entries, so the
// sum over all men on the board is White's positional advantage. The board keeps that sum
// as men move; the evaluation fills the tables (eval/pst.h).
extern int16_t Pst[12][64][StageNb];

enum {
  RightWhiteKingside = 1,
  RightWhiteQueenside = 2,
  RightBlackKingside = 4,
  RightBlackQueenside = 8,
  RightNone = 0,
  RightAll = 15,
};

// How a FEN text gave the castling rights, so that board_to_fen writes them the same way:
// K, Q, k, q for the outermost rook on that side of the king and a file letter for any
// other (standard chess, and X-FEN for Chess960), or file letters only (Shredder-FEN).
enum {
  CastleNotationKQkq = 0,
  CastleNotationFiles = 1,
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
  int total_count;            // all pieces and pawns, kings included
  int type_count[16];         // per 12-index
  int pawn_file_bits[2][16];  // per side and file part: bit (relative rank - 4) per pawn
  int turn;
  int castle_rights;
  int ep_square;  // kept only when a pawn of the side to move can capture there
  int halfmove_clock;
  int key_stack_size;
  int capture_square;  // destination of the last move if it captured or promoted
  int pst_opening;     // sums of Pst over every man on the board, White minus Black
  int pst_endgame;
  uint64_t key;  // position key (also the opening book's key)
  uint64_t pawn_key;
  uint64_t material_key;
  // The same men as square sets (a1 = bit 0), kept by the three square operations of the
  // move maker: per 12-index, and per colour.
  uint64_t piece_bb[12];
  uint64_t colour_bb[2];
  // Castling geometry, set when the FEN is read and the same for the whole game; after
  // the fields that every move touches.
  int castle_rook[4];   // per right (bit index): its rook's square, h1 a1 h8 a8 normally
  int castle_notation;  // CastleNotationKQkq or CastleNotationFiles
  // False while every right held has its king on the e file and its rook in the corner:
  // moves then read the rights they keep from the shared table CastleMask, which is
  // quicker than this board's own copy. True (Chess960) when castle_mask must be read.
  int castle_custom;
  uint8_t castle_mask[SquareNb];  // rights kept after anything moves from or to a square
  // Per right, 0-terminated: the squares its castle needs empty (all between the king,
  // the rook and their destinations) and the squares the king passes on the way.
  uint8_t castle_empty[4][8];
  uint8_t castle_pass[4][8];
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
// The men of `side` that attack `square` (the square's own content does not matter), as a
// bitboard.
uint64_t board_attackers(const board_t* board, int side, int square);

// Index (0-3) of a castling right in castle_rook: the right's bit is 1 << index.
inline int castle_index(int side, bool queenside) { return 2 * side + (queenside ? 1 : 0); }
// The index of the right a castle uses, from the king's destination (c or g file).
inline int castle_index_of(int king_to) {
  return castle_index(square_rank(king_to) == Rank8 ? SideBlack : SideWhite,
                      square_file(king_to) == FileC);
}
// The outermost rook of `side` on its first rank beyond `king` toward the h file (or the
// a file when `queenside`), or NoSquare.
int board_outer_rook(const board_t* board, int side, int king, bool queenside);
