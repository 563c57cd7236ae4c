// Pawn structure: the rank-set tables, and the pawn hash table of skeleton scores.
#pragma once

#include <cstdint>

#include "board/board.h"

// Rank sets: bit (r - 4) stands for relative rank index r (4 = own first rank .. 11).
extern int BitEQ[16];      // the rank r itself
extern int BitLT[16];      // ranks below r
extern int BitLE[16];      // ranks up to r
extern int BitGT[16];      // ranks above r
extern int BitGE[16];      // ranks from r up
extern int BitRank1[16];   // the rank one above r
extern int BitRank2[16];   // the two ranks above r
extern int BitRank3[16];   // the three ranks above r
extern int BitFirst[256];  // lowest rank of a set (11 for the empty set)
extern int BitLast[256];   // highest rank of a set (4 for the empty set)
extern int BitCount[256];  // number of ranks in a set
extern int BitRev[256];    // the set seen from the other side's relative ranks

// Fills the rank-set tables; run once at start-up before any board is set up.
void pawn_init_bit();

enum {
  PawnOnSecondRank = 1,  // pawn_flags: the colour has a pawn on its own second rank
  PawnTableSize = 16384,
};

struct pawn_info_t {
  uint32_t hash_check;  // high 32 bits of the pawn key
  int16_t opening;      // weighted skeleton score, White's view
  int16_t endgame;
  uint8_t pawn_flags[2];
  uint8_t passed_files[2];  // bit f (0 = a-file .. 7 = h-file): a passed pawn there
  // When all of the colour's pawns stand on one file with no enemy pawn on a neighbouring
  // file in front of the rearmost: the file part (low 4 bits) and the relative rank of
  // the most advanced of them (high 4 bits); 0 otherwise.
  uint8_t single_file_square[2];
};

struct pawn_table_t {
  pawn_info_t* table;
  uint32_t size;
  uint32_t mask;
};

// One table per search thread, like the material table.
extern thread_local pawn_table_t Pawn;
extern int PawnStructureWeight;
extern int Bonus[16];  // passed and candidate pawn bonus by relative rank, 256 on the seventh

// One-time initialisation: the weight from "Pawn Structure", Bonus, and the table
// allocated and cleared.
void pawn_init();
// The same with a given weight (256 = 100 %).
void pawn_init_weight(int weight);
// Allocates the calling thread's table when it has none, then empties it.
void pawn_table_clear();

// The record of the board's pawns, from the table or computed and stored.
void pawn_probe(pawn_info_t* info, const board_t* board);
// Every field but hash_check, from the pawn-file rank sets.
void pawn_compute(pawn_info_t* info, const board_t* board);
