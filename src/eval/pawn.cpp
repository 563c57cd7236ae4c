#include "eval/pawn.h"

int BitEQ[16];
int BitLT[16];
int BitLE[16];
int BitGT[16];
int BitGE[16];
int BitRank1[16];
int BitRank2[16];
int BitRank3[16];
int BitFirst[256];
int BitLast[256];
int BitCount[256];
int BitRev[256];

void pawn_init_bit() {
  for (int r = 0; r < 16; r++) {
    BitEQ[r] = BitLT[r] = BitLE[r] = BitGT[r] = BitGE[r] = 0;
    BitRank1[r] = BitRank2[r] = BitRank3[r] = 0;
  }
  for (int r = 4; r <= 11; r++) BitEQ[r] = 1 << (r - 4);
  for (int r = 4; r <= 11; r++) {
    for (int other = 4; other <= 11; other++) {
      if (other < r) BitLT[r] |= BitEQ[other];
      if (other <= r) BitLE[r] |= BitEQ[other];
      if (other > r) BitGT[r] |= BitEQ[other];
      if (other >= r) BitGE[r] |= BitEQ[other];
    }
    // BitEQ beyond the eighth rank is 0, so ranks past it drop out.
    BitRank1[r] = BitEQ[r + 1];
    BitRank2[r] = BitEQ[r + 1] | BitEQ[r + 2];
    BitRank3[r] = BitEQ[r + 1] | BitEQ[r + 2] | BitEQ[r + 3];
  }
  for (int b = 0; b < 256; b++) {
    int first = 11, last = 4, count = 0, rev = 0;
    for (int i = 7; i >= 0; i--)
      if (b & (1 << i)) first = 4 + i;
    for (int i = 0; i < 8; i++) {
      if (b & (1 << i)) {
        last = 4 + i;
        count++;
        rev |= 1 << (7 - i);
      }
    }
    BitFirst[b] = first;
    BitLast[b] = last;
    BitCount[b] = count;
    BitRev[b] = rev;
  }
}
