// The evaluation weights come from the options when the engine's one-time initialisation
// runs: a value set before it takes effect (clamped to the announced range, the stored
// text unchanged), a value set after it does not.
#include <cstring>

#include <gtest/gtest.h>

#include "eval/eval.h"
#include "eval_support.h"
#include "shell/loop.h"

namespace {

void command(const char* text) {
  char line[256];
  std::strcpy(line, text);
  loop_command(line);
}

int sq64(const char* name) { return (name[1] - '1') * 8 + (name[0] - 'a'); }

// One extra white pawn on e2 and a knight each: material and piece-square terms only move
// with their own weights.
const char TestFen[] = "1n2k3/8/8/8/8/8/4P3/1N2K3 w - - 0 1";

TEST(EvalWeights, SetBeforeInitTakeEffectSetAfterDoNot) {
  eval_test_startup();
  ASSERT_FALSE(Init) << "this test needs the one-time initialisation still to come";

  command("setoption name Material value 50");
  command("setoption name Piece Activity value 1000");  // above the announced 400
  command("setoption name King Safety value -20");      // below the announced 0
  command("setoption name Pawn Structure value 200");
  command("setoption name Passed Pawns value 0");
  command("isready");
  ASSERT_TRUE(Init);

  EXPECT_EQ(MaterialWeight, 128);
  EXPECT_EQ(PieceActivityWeight, 1024);
  EXPECT_EQ(KingSafetyWeight, 0);
  EXPECT_EQ(PawnStructureWeight, 512);
  EXPECT_EQ(PassedPawnWeight, 0);
  // The stored texts stay as they were set, so "uci" still announces them.
  EXPECT_STREQ(option_get("Piece Activity"), "1000");
  EXPECT_STREQ(option_get("King Safety"), "-20");

  EXPECT_EQ(Pst[WhiteKnight12][sq64("a8")][Opening], -135 * 4);
  EXPECT_EQ(Pst[WhiteKing12][sq64("g1")][Opening], 0);
  EXPECT_EQ(Pst[WhitePawn12][sq64("a4")][Opening], -30);
  EXPECT_EQ(Pst[WhiteKing12][sq64("a1")][Endgame], -72 * 4);

  static board_t board;
  board_from_fen(&board, TestFen);
  material_info_t mat;
  material_get_info(&mat, &board);
  EXPECT_EQ(mat.opening, 35);
  EXPECT_EQ(mat.endgame, 45);
  eval_detail_t before;
  int value = eval_detail(&board, &before);
  EXPECT_EQ(before.passed[Opening], 0);
  EXPECT_EQ(before.passed[Endgame], 0);

  // After the initialisation the same commands change the texts but not the evaluation.
  command("setoption name Material value 300");
  command("setoption name Piece Activity value 10");
  command("setoption name King Safety value 100");
  command("setoption name Pawn Structure value 100");
  command("setoption name Passed Pawns value 100");
  command("isready");
  EXPECT_STREQ(option_get("Material"), "300");
  EXPECT_EQ(MaterialWeight, 128);
  EXPECT_EQ(PieceActivityWeight, 1024);
  EXPECT_EQ(KingSafetyWeight, 0);
  EXPECT_EQ(PawnStructureWeight, 512);
  EXPECT_EQ(PassedPawnWeight, 0);
  EXPECT_EQ(Pst[WhiteKnight12][sq64("a8")][Opening], -135 * 4);
  board_from_fen(&board, TestFen);
  EXPECT_EQ(eval(&board), value);
}

}  // namespace
