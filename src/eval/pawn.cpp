/*
 * Scores the pawn skeleton of both sides and caches the result by pawn key. Pawns are read as one
 * rank set per file, counted from their own side, so questions about a pawn become an AND with a
 * table from pawn_init_bit, which must therefore run first. pawn_probe looks in the calling
 * thread's table and on a miss lets pawn_compute build the record it stores. Passed pawns are
 * recorded by file but earn no score here.
 */
#include "eval/pawn.h"

#include <cstring>

#include "base/system.h"
#include "base/util.h"
#include "board/piece.h"
#include "board/square.h"
#include "eval/eval_cache.h"
#include "eval/weight.h"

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

// A new thread starts with a null table, so it has to call pawn_table_clear before its first
// probe.
thread_local pawn_table_t Pawn;
int PawnStructureWeight = 256;
int Bonus[16];

namespace {

int16_t clamp16(int value) {
  if (value < INT16_MIN) return INT16_MIN;
  if (value > INT16_MAX) return INT16_MAX;
  return static_cast<int16_t>(value);
}

}  // namespace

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
    // Runs downwards so that the last write is the lowest rank; the loop after it runs upwards to
    // leave the highest in `last`.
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

void pawn_init() { pawn_init_weight(weight_get(WeightPawnStructure)); }

void pawn_init_weight(int weight) {
  PawnStructureWeight = weight;
  for (int r = 0; r < 16; r++) Bonus[r] = 0;
  Bonus[7] = 26;    // fourth rank
  Bonus[8] = 77;    // fifth
  Bonus[9] = 154;   // sixth
  Bonus[10] = 256;  // seventh
  // Stored records hold scores already multiplied by the weight, so both this table and the
  // evaluation cache must be emptied when it changes.
  pawn_table_clear();
  eval_cache_clear();
}

void pawn_table_clear() {
  Pawn.size = PawnTableSize;
  // The mask works because the size is a power of two: 16384 gives a 14-bit index.
  Pawn.mask = PawnTableSize - 1;
  if (Pawn.table == nullptr)
    Pawn.table =
        static_cast<pawn_info_t*>(my_malloc(static_cast<int>(Pawn.size * sizeof(pawn_info_t))));
  std::memset(Pawn.table, 0, Pawn.size * sizeof(pawn_info_t));
}

void pawn_probe(pawn_info_t* info, const board_t* board) {
  ASSERT(Pawn.table != nullptr);
  uint32_t check = static_cast<uint32_t>(board->pawn_key >> 32);
  // The low half of the key picks the slot and the high half, kept in hash_check, confirms it. A
  // mismatch simply replaces the old entry.
  pawn_info_t* entry = &Pawn.table[static_cast<uint32_t>(board->pawn_key) & Pawn.mask];
  if (entry->hash_check == check) {
    *info = *entry;
    return;
  }
  pawn_compute(info, board);
  info->hash_check = check;
  *entry = *info;
}

void pawn_compute(pawn_info_t* info, const board_t* board) {
  int opening[2] = {0, 0}, endgame[2] = {0, 0};
  int flags[2] = {0, 0};
  int file_set[2] = {0, 0};    // bit of the file part of every file holding a pawn
  int passed_set[2] = {0, 0};  // bit (file - FileA) of every file holding a passed pawn

  for (int me = 0; me < 2; me++) {
    int opp = me ^ 1;
    const int* own = board->pawn_file_bits[me];
    const int* enemy = board->pawn_file_bits[opp];
    for (const int* list = board->pawn_list[me]; *list != NoSquare; list++) {
      int sq = *list;
      int f = square_file(sq);
      int r = square_rank_relative(sq, me);
      ASSERT(r >= 5 && r <= 10);

      file_set[me] |= 1 << f;
      if (r == 5) flags[me] |= PawnOnSecondRank;

      // A pawn on the a- or h-file reads the border entries f - 1 = 3 or f + 1 = 12, which must be
      // empty sets.
      int own_f = own[f], own_l = own[f - 1], own_r = own[f + 1];
      // Enemy sets count ranks from the enemy's side, so they are reversed before being compared
      // with r: an enemy pawn on its own second rank (5) becomes rank 10 here.
      int enemy_l = BitRev[enemy[f - 1]], enemy_r = BitRev[enemy[f + 1]];
      int enemy_lr = enemy_l | enemy_r;
      int both_f = own_f | BitRev[enemy[f]];
      int beside = own_l | own_r;

      // True for a pawn with an own pawn behind it, so two pawns on a file pay the penalty once
      // and three pay it twice.
      bool doubled = (own_f & BitLT[r]) != 0;
      bool isolated = beside == 0;
      bool backward = false;
      // A neighbour level with the pawn or behind it can still support its advance, which rules
      // out backward.
      if (!isolated && (beside & BitLE[r]) == 0) {
        if ((beside & BitRank1[r]) != 0) {
          // A neighbour one rank ahead: backward when the pawn cannot step up to it.
          backward = (both_f & BitRank1[r]) != 0 || (enemy_lr & BitRank2[r]) != 0;
        } else if (r == 5 && (beside & BitEQ[7]) != 0) {
          // From its second rank the pawn can join a neighbour on the fourth by a double step.
          backward = (both_f & BitRank2[5]) != 0 || (enemy_lr & BitRank3[5]) != 0;
        } else {
          // The neighbours are all too far ahead to be joined in one move.
          backward = true;
        }
      }

      bool open = false, candidate = false;
      // No pawn of either colour stands ahead on the file. The rear pawn of a doubled pair fails
      // this, so at most one pawn per file can be passed or a candidate.
      if ((both_f & BitGT[r]) == 0) {
        open = true;
        if ((enemy_lr & BitGT[r]) == 0) {
          passed_set[me] |= 1 << (f - FileA);
        } else {
          // A candidate needs at least as many helpers level or behind on the neighbouring files
          // as enemy sentries ahead, and at least as many pawns defending it now as attacking it.
          // One neighbour beside it against one distant sentry gives 1 - 1 and 0 - 0, which is
          // enough.
          int helpers = BitCount[own_l & BitLE[r]] + BitCount[own_r & BitLE[r]];
          int sentries = BitCount[enemy_l & BitGT[r]] + BitCount[enemy_r & BitGT[r]];
          int beside_now = BitCount[own_l & BitEQ[r - 1]] + BitCount[own_r & BitEQ[r - 1]];
          int facing_now = BitCount[enemy_l & BitEQ[r + 1]] + BitCount[enemy_r & BitEQ[r + 1]];
          candidate = helpers - sentries >= 0 && beside_now - facing_now >= 0;
        }
      }

      if (doubled) {
        opening[me] -= 10;
        endgame[me] -= 20;
      }
      if (isolated) {
        opening[me] -= open ? 20 : 10;
        endgame[me] -= 20;
      }
      if (backward) {
        opening[me] -= open ? 16 : 8;
        endgame[me] -= 10;
      }
      if (candidate) {
        // Adding 128 rounds the shift to the nearest unit. On the sixth rank Bonus is 154, giving
        // 30 + 5 = 35 in the opening and 60 + 10 = 70 in the endgame.
        opening[me] += ((Bonus[r] * 50 + 128) >> 8) + 5;
        endgame[me] += ((Bonus[r] * 100 + 128) >> 8) + 10;
      }
    }
  }

  // The division truncates toward zero, so swapped colours give exactly the negated score: at
  // weight 128 a balance of -15 becomes -7 and 15 becomes 7.
  info->opening = clamp16(PawnStructureWeight * (opening[SideWhite] - opening[SideBlack]) / 256);
  info->endgame = clamp16(PawnStructureWeight * (endgame[SideWhite] - endgame[SideBlack]) / 256);

  for (int me = 0; me < 2; me++) {
    int opp = me ^ 1;
    int value = 0;
    int files = file_set[me];
    // Clearing the lowest set bit leaves zero when there was just one.
    if (files != 0 && (files & (files - 1)) == 0) {  // exactly one file
      int f = FileA;
      while ((files & (1 << f)) == 0) f++;
      int s = board->pawn_file_bits[me][f];
      int enemy =
          (BitRev[board->pawn_file_bits[opp][f - 1]] | BitRev[board->pawn_file_bits[opp][f + 1]]) &
          BitGT[BitFirst[s]];
      // The file part is at least 4, so a real entry cannot be mistaken for 0. Pawns on the a-file
      // with the foremost on rank index 9 give 4 | 0x90 = 0x94.
      if (enemy == 0) value = f | (BitLast[s] << 4);
    }
    info->single_file_square[me] = static_cast<uint8_t>(value);
    info->passed_files[me] = static_cast<uint8_t>(passed_set[me]);
    info->pawn_flags[me] = static_cast<uint8_t>(flags[me]);
  }
}
