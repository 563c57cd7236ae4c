// Pawn structure: the rank-set tables, and the pawn hash table of skeleton scores.
#pragma once

#include <cstdint>

// Rank sets: bit (r - 4) stands for relative rank index r (4 = own first rank .. 11).
extern int BitEQ[16];     // the rank r itself
extern int BitLT[16];     // ranks below r
extern int BitLE[16];     // ranks up to r
extern int BitGT[16];     // ranks above r
extern int BitGE[16];     // ranks from r up
extern int BitRank1[16];  // the rank one above r
extern int BitRank2[16];  // the two ranks above r
extern int BitRank3[16];  // the three ranks above r
extern int BitFirst[256]; // lowest rank of a set (11 for the empty set)
extern int BitLast[256];  // highest rank of a set (4 for the empty set)
extern int BitCount[256]; // number of ranks in a set
extern int BitRev[256];   // the set seen from the other side's relative ranks

// Fills the rank-set tables; run once at start-up before any board is set up.
void pawn_init_bit();
