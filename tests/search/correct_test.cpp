// The pawn-structure correction of the static evaluation: it learns what searches find
// beyond the evaluation, per pawn structure and side to move, within its limits.
#include <gtest/gtest.h>

#include "base/score.h"
#include "board/board.h"
#include "board/fen.h"
#include "search/correct.h"
#include "search_support.h"

namespace {

board_t board_of(const char* fen) {
  search_test_startup();  // the key tables
  board_t board;
  board_from_fen(&board, fen);
  return board;
}

// Repeated deep updates bring the correction to what the searches found, for those pawns
// and that side to move only; a reset forgets it.
TEST(Correction, LearnsPerPawnStructureAndSideToMove) {
  correction_reset();
  board_t white = board_of("4k3/pp3ppp/8/8/8/8/PP3PPP/4K3 w - - 0 1");
  board_t black = board_of("4k3/pp3ppp/8/8/8/8/PP3PPP/4K3 b - - 0 1");
  board_t moved_king = board_of("3k4/pp3ppp/8/8/8/8/PP3PPP/3K4 w - - 0 1");  // same pawns
  board_t other_pawns = board_of("4k3/pp3ppp/8/8/8/7P/PP3PP1/4K3 w - - 0 1");
  EXPECT_EQ(correction_apply(&white, 25), 25);

  for (int i = 0; i < 200; i++) correction_update(&white, 20, 40);
  EXPECT_NEAR(correction_apply(&white, 25), 65, 1);
  EXPECT_NEAR(correction_apply(&moved_king, -10), 30, 1);  // the key is the pawns'
  EXPECT_EQ(correction_apply(&black, 25), 25);
  EXPECT_EQ(correction_apply(&other_pawns, 25), 25);

  for (int i = 0; i < 400; i++) correction_update(&white, 20, -30);
  EXPECT_NEAR(correction_apply(&white, 0), -30, 1);

  correction_reset();
  EXPECT_EQ(correction_apply(&white, 25), 25);
}

// A shallow search moves the entry less than a deep one: the weight is depth + 1 in 256,
// at most 16.
TEST(Correction, DeeperSearchesWeighMore) {
  board_t board = board_of("4k3/pp3ppp/8/8/8/8/PP3PPP/4K3 w - - 0 1");
  struct case_t {
    int depth, updates, expected;
  };
  // After n updates of 100 with weight w the entry is 100 (1 - (1 - w/256)^n), truncated
  // along the way.
  const case_t cases[] = {{0, 1, 0}, {15, 1, 6}, {40, 1, 6}, {0, 50, 17}, {15, 50, 96}};
  for (const case_t& c : cases) {
    correction_reset();
    for (int i = 0; i < c.updates; i++) correction_update(&board, c.depth, 100);
    EXPECT_EQ(correction_apply(&board, 0), c.expected) << c.depth << " " << c.updates;
  }
}

// One search's surprise counts for at most CorrectionLimit, and the corrected value stays a
// value of the evaluation, never a mate score.
TEST(Correction, StaysWithinItsLimitAndTheEvaluationsRange) {
  correction_reset();
  board_t board = board_of("4k3/pp3ppp/8/8/8/8/PP3PPP/4K3 w - - 0 1");
  for (int i = 0; i < 500; i++) correction_update(&board, 30, 5000);
  EXPECT_NEAR(correction_apply(&board, 0), CorrectionLimit, 1);
  EXPECT_EQ(correction_apply(&board, ScoreEvalMax - 10), ScoreEvalMax);
  for (int i = 0; i < 500; i++) correction_update(&board, 30, -5000);
  EXPECT_EQ(correction_apply(&board, -ScoreEvalMax + 10), -ScoreEvalMax);
  correction_reset();
}

}  // namespace
