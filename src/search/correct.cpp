/*
 * Keeps a running average of search differences for each thread, which correction_apply adds to
 * evaluations; a thread sees only its own updates.
 */
#include "search/correct.h"

#include <algorithm>

#include "base/score.h"

static thread_local int PawnCorrection[2][CorrectionSize];

static int* correction_entry(const board_t* board) {
  return &PawnCorrection[board->turn & 1][board->pawn_key & (CorrectionSize - 1)];
}

void correction_reset() {
  for (int side = 0; side < 2; side++) {
    for (int i = 0; i < CorrectionSize; i++) PawnCorrection[side][i] = 0;
  }
}

int correction_apply(const board_t* board, int value) {
  const int corrected = value + *correction_entry(board) / CorrectionGrain;
  return std::clamp<int>(corrected, -ScoreEvalMax, ScoreEvalMax);
}

void correction_update(const board_t* board, int depth, int diff) {
  int* entry = correction_entry(board);
  // At depth 7 the weight is 8: from zero, a diff of 32 gives 8192 * 8 / 256 = 256, one centipawn.
  const int weight = std::min(depth + 1, 16);
  const int target = std::clamp<int>(diff, -CorrectionLimit, CorrectionLimit) * CorrectionGrain;
  *entry = (*entry * (256 - weight) + target * weight) / 256;
}
