// Squares: indices into a 16 x 16 array with the 8 x 8 board in the middle (a1 = 68,
// h8 = 187) and a border four slots wide, so that every step and knight jump from a board
// square stays inside the array. The 64-index numbers the board squares a1 = 0 .. h8 = 63.
//
// Start-up: square_init() fills SquareTo64 and SquareIsPromote.
#pragma once

#include <cstdint>

enum {
  SquareNb = 256,
  NoSquare = 0,  // a border slot; also ends every square list
  FileA = 4,
  FileB,
  FileC,
  FileD,
  FileE,
  FileF,
  FileG,
  FileH,  // file parts (square & 15)
  Rank1 = 4,
  Rank2,
  Rank3,
  Rank4,
  Rank5,
  Rank6,
  Rank7,
  Rank8,  // rank parts (square >> 4)
};

enum {
  SquareA1 = 0x44,
  SquareB1,
  SquareC1,
  SquareD1,
  SquareE1,
  SquareF1,
  SquareG1,
  SquareH1,
  SquareA2 = 0x54,
  SquareB2,
  SquareC2,
  SquareD2,
  SquareE2,
  SquareF2,
  SquareG2,
  SquareH2,
  SquareA3 = 0x64,
  SquareB3,
  SquareC3,
  SquareD3,
  SquareE3,
  SquareF3,
  SquareG3,
  SquareH3,
  SquareA4 = 0x74,
  SquareB4,
  SquareC4,
  SquareD4,
  SquareE4,
  SquareF4,
  SquareG4,
  SquareH4,
  SquareA5 = 0x84,
  SquareB5,
  SquareC5,
  SquareD5,
  SquareE5,
  SquareF5,
  SquareG5,
  SquareH5,
  SquareA6 = 0x94,
  SquareB6,
  SquareC6,
  SquareD6,
  SquareE6,
  SquareF6,
  SquareG6,
  SquareH6,
  SquareA7 = 0xA4,
  SquareB7,
  SquareC7,
  SquareD7,
  SquareE7,
  SquareF7,
  SquareG7,
  SquareH7,
  SquareA8 = 0xB4,
  SquareB8,
  SquareC8,
  SquareD8,
  SquareE8,
  SquareF8,
  SquareG8,
  SquareH8,
};

extern const int SquareFrom64[64];         // 64-index -> square
extern int SquareTo64[SquareNb];           // square -> 64-index, -1 on border slots
extern uint8_t SquareIsPromote[SquareNb];  // 1 on the 16 squares of ranks 1 and 8
extern const int RankMask[2];     // {0, 15}: rank part ^ RankMask[side] is the relative rank
extern const int PromoteRank[2];  // {176, 64}: square & 0xF0 of the side's promotion rank

void square_init();

inline bool square_is_ok(int square) { return ((square - 0x44) & ~0x77) == 0; }
inline int square_file(int square) { return square & 15; }
inline int square_rank(int square) { return square >> 4; }
inline int square_make(int file, int rank) { return (rank << 4) | file; }
// Rank part seen from side: 4 for its own first rank up to 11 for its last rank.
inline int square_rank_relative(int square, int side) { return (square >> 4) ^ RankMask[side]; }
// Same file, mirrored rank.
inline int square_flip(int square) { return square ^ 0xF0; }
