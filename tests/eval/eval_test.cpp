// The evaluation driver: colour symmetry over many positions, the scale rules, the blend,
// the clamp and the early exit.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "eval_support.h"
#include "eval/eval.h"
#include "movegen/list.h"
#include "movegen/move_gen.h"
#include "test_support.h"

namespace {

board_t Board;
board_t Mirror;

int eval_of(const std::string& fen) {
  board_from_fen(&Board, fen.c_str());
  return eval(&Board);
}

eval_detail_t detail_of(const std::string& fen) {
  board_from_fen(&Board, fen.c_str());
  eval_detail_t detail;
  eval_detail(&Board, &detail);
  return detail;
}

struct symmetry_count_t {
  int seen = 0;
  int attack_asymmetric = 0;  // positions whose king-attack count differs from the mirror's
};

// Compares the board with its colour-mirrored copy, term by term, then the value.
//
// The king-attack count is the one term that is not colour-symmetric by construction: its
// offset lists keep the first two moves met in a scan from a1 upwards, so near the edge a
// piece can reach the white king's zone by an offset whose mirror image leaves the board
// (a queen on d1 beside the king on e1 counts through d2; on d8 beside e8 it does not).
// Where that count differs the king term and the value may differ; every other term, and
// the value of every other position, must mirror exactly.
void check_mirror(board_t* board, int depth, symmetry_count_t* count) {
  char fen[256];
  ASSERT_TRUE(board_to_fen(board, fen, sizeof fen));
  std::string mirrored = fen_mirror(fen);
  board_from_fen(&Mirror, mirrored.c_str());
  eval_detail_t a, b;
  int value = eval_detail(board, &a);
  eval_detail(&Mirror, &b);
  count->seen++;

  ASSERT_EQ(value, eval(board)) << fen;
  ASSERT_GE(value, -EvalMax);
  ASSERT_LE(value, EvalMax);
  for (int stage = 0; stage < StageNb; stage++) {
    ASSERT_EQ(a.material[stage], -b.material[stage]) << fen << "  /  " << mirrored;
    ASSERT_EQ(a.pst[stage], -b.pst[stage]) << fen << "  /  " << mirrored;
    ASSERT_EQ(a.pawns[stage], -b.pawns[stage]) << fen << "  /  " << mirrored;
    ASSERT_EQ(a.pieces[stage], -b.pieces[stage]) << fen << "  /  " << mirrored;
    ASSERT_EQ(a.passed[stage], -b.passed[stage]) << fen << "  /  " << mirrored;
    ASSERT_EQ(a.patterns[stage], -b.patterns[stage]) << fen << "  /  " << mirrored;
  }
  ASSERT_EQ(a.phase, b.phase) << fen;
  ASSERT_EQ(a.scale[SideWhite], b.scale[SideBlack]) << fen << "  /  " << mirrored;
  ASSERT_EQ(a.scale[SideBlack], b.scale[SideWhite]) << fen << "  /  " << mirrored;
  for (int side = 0; side < 2; side++)
    ASSERT_EQ(king_shelter_penalty(board, side), king_shelter_penalty(&Mirror, side ^ 1))
        << fen << "  /  " << mirrored;
  bool attack_symmetric = true;
  for (int side = 0; side < 2; side++)
    if (king_attack_penalty(board, side) != king_attack_penalty(&Mirror, side ^ 1))
      attack_symmetric = false;
  if (attack_symmetric) {
    ASSERT_EQ(a.king_safety, -b.king_safety) << fen << "  /  " << mirrored;
    ASSERT_EQ(value, b.value) << fen << "  /  " << mirrored;
  } else {
    count->attack_asymmetric++;
  }

  if (depth == 0) return;
  list_t list;
  gen_legal_moves(&list, board);
  for (int i = 0; i < list.count; i++) {
    undo_t undo;
    int move = list.moves[i];
    move_do(board, move, &undo);
    check_mirror(board, depth - 1, count);
    move_undo(board, move, &undo);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

void check_symmetry_at_weights() {
  std::vector<std::string> fens = perft_fens();
  ASSERT_GE(fens.size(), 20u);
  symmetry_count_t count;
  for (const std::string& fen : fens) {
    board_from_fen(&Board, fen.c_str());
    check_mirror(&Board, 2, &count);
    if (::testing::Test::HasFatalFailure()) return;
  }
  EXPECT_GT(count.seen, 10000);
  // The exception above stays rare, so the exact comparison covers nearly every position.
  EXPECT_LT(count.attack_asymmetric * 100, count.seen) << count.attack_asymmetric;
}

TEST(EvalSymmetry, MirroredPositionsEvaluateAlike) {
  eval_test_weights();
  check_symmetry_at_weights();
}

TEST(EvalSymmetry, MirroredPositionsEvaluateAlikeAtOddWeights) {
  eval_test_weights(33, 150, 77, 250, 310);
  check_symmetry_at_weights();
}

TEST(EvalSymmetry, SmallEndingsEvaluateAlike) {
  eval_test_weights();
  // Endings that exercise the scale and recognizer rules, from both sides.
  const char* fens[] = {
      "8/8/8/8/8/4K3/pk6/7Q b - - 0 1", "7k/8/1PK5/8/8/8/8/7r w - - 0 1",
      "k7/8/8/7b/4P3/8/8/4K3 w - - 0 1", "2n1k3/8/8/8/P7/8/8/4K3 w - - 0 1",
      "1k6/8/8/1P6/1K6/8/8/R5r1 w - - 0 1", "7k/8/8/b1P5/8/3B4/8/4K3 w - - 0 1",
      "6k1/8/8/7P/8/8/8/3BK3 w - - 0 1", "4k3/4n3/8/8/4P3/8/8/3BK3 w - - 0 1",
      "8/8/2k5/8/2P5/8/8/1N2K1b1 w - - 0 1", "2b1k3/p7/8/8/8/8/PP6/2B1K3 w - - 0 1",
  };
  symmetry_count_t count;
  for (const char* fen : fens) {
    board_from_fen(&Board, fen);
    check_mirror(&Board, 1, &count);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(Eval, InitialPositionIsZeroForEitherSide) {
  eval_test_weights();
  EXPECT_EQ(eval_of("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"), 0);
  EXPECT_EQ(eval_of("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1"), 0);
}

TEST(Eval, SideToMoveFlipsTheSign) {
  eval_test_weights();
  int white = eval_of("4k3/8/8/8/8/8/PPP5/3QK3 w - - 0 1");
  EXPECT_GT(white, 0);
  EXPECT_EQ(eval_of("4k3/8/8/8/8/8/PPP5/3QK3 b - - 0 1"), -white);
}

TEST(Eval, RookAgainstRookIsZeroAtOnce) {
  eval_test_weights();
  EXPECT_NE(eval_of("r3k3/8/8/8/8/8/8/R3K1R1 b - - 0 1"), 0);  // two rooks against one
  eval_detail_t d = detail_of("r3k3/8/8/8/8/8/8/4K2R w - - 0 1");
  EXPECT_EQ(d.scale[SideWhite], 0);
  EXPECT_EQ(d.scale[SideBlack], 0);
  EXPECT_EQ(d.value, 0);
  EXPECT_EQ(eval_of("r3k3/8/8/8/8/8/8/4K2R w - - 0 1"), 0);
}

TEST(Eval, WrongBishopRookPawnIsZero) {
  eval_test_weights();
  // h-pawns with a light bishop, the black king next to h8: White's scale becomes 0.
  eval_detail_t d = detail_of("6k1/8/8/7P/7P/8/8/3BK3 w - - 0 1");
  EXPECT_EQ(d.scale[SideWhite], 0);
  EXPECT_GT(d.blend, 0);
  EXPECT_EQ(d.value, 0);
  // The dark bishop reaches h8: the full score stays.
  d = detail_of("6k1/8/8/7P/7P/8/8/2B1K3 w - - 0 1");
  EXPECT_EQ(d.scale[SideWhite], 16);
  EXPECT_EQ(d.value, d.blend);
  // The defending king away from the corner: no rule.
  d = detail_of("8/8/3k4/7P/7P/8/8/3BK3 w - - 0 1");
  EXPECT_EQ(d.scale[SideWhite], 16);
}

TEST(Eval, LoneBishopPawnsWithTheKingInFront) {
  eval_test_weights();
  // White bishop and e-pawn against knight; Black's king on e7 (a dark square) in front.
  eval_detail_t d = detail_of("8/4k3/8/8/4P3/8/7n/3BK3 w - - 0 1");
  EXPECT_EQ(d.scale[SideWhite], 1);
  d = detail_of("8/4k3/8/8/4P3/8/7n/2B1K3 w - - 0 1");  // the bishop covers e7's colour
  EXPECT_EQ(d.scale[SideWhite], 4);
  d = detail_of("8/8/8/8/4P3/4k3/7n/3BK3 w - - 0 1");  // the king behind the pawn
  EXPECT_EQ(d.scale[SideWhite], 4);
}

TEST(Eval, KnightPawnWithTheKingInFront) {
  eval_test_weights();
  eval_detail_t d = detail_of("8/8/2k5/8/2P5/8/8/1N2K1b1 w - - 0 1");
  EXPECT_EQ(d.scale[SideWhite], 1);
  d = detail_of("8/8/3k4/8/2P5/8/8/1N2K1b1 w - - 0 1");
  EXPECT_EQ(d.scale[SideWhite], 4);
  d = detail_of("2k5/2P5/8/8/8/8/8/1N2K1b1 b - - 0 1");  // the pawn on its seventh
  EXPECT_EQ(d.scale[SideWhite], 4);
}

TEST(Eval, OppositeBishopsHalveFullScales) {
  eval_test_weights();
  eval_detail_t d = detail_of("2b1k3/p7/8/8/8/8/PP6/2B1K3 w - - 0 1");
  EXPECT_EQ(d.scale[SideWhite], 8);
  EXPECT_EQ(d.scale[SideBlack], 4);
  d = detail_of("4kb2/p7/8/8/8/8/PP6/2B1K3 w - - 0 1");
  EXPECT_EQ(d.scale[SideWhite], 16);
}

TEST(Eval, ScaleTwoShrinksTheBlend) {
  eval_test_weights();
  // Rook against bishop: White's scale is 2, so the value is an eighth of the blend.
  eval_detail_t d = detail_of("4k3/8/8/8/8/8/8/R3K1b1 w - - 0 1");
  EXPECT_EQ(d.scale[SideWhite], 2);
  EXPECT_GT(d.blend, 0);
  EXPECT_EQ(d.value, d.blend * 2 / 16);
  // A +300 blend becomes +37, truncated.
  EXPECT_EQ(300 * d.scale[SideWhite] / 16, 37);
}

TEST(Eval, RecognisedEndingScalesToASixteenth) {
  eval_test_weights();
  // Queen against the a-pawn on its seventh with its king beside it, the queen's king far.
  eval_detail_t d = detail_of("8/8/8/8/8/4K3/pk6/7Q b - - 0 1");
  EXPECT_EQ(d.scale[SideWhite], 1);
  EXPECT_EQ(d.scale[SideBlack], 1);
  EXPECT_GT(d.blend, 16);
  EXPECT_EQ(d.value, -(d.blend / 16));  // Black to move
  // The queen's king one square nearer: full scale.
  d = detail_of("8/8/8/8/8/3K4/pk6/7Q b - - 0 1");
  EXPECT_EQ(d.scale[SideWhite], 16);
  EXPECT_EQ(d.value, -d.blend);
}

TEST(Eval, HugeValuesAreClamped) {
  eval_test_weights(400);
  EXPECT_EQ(eval_of("4k3/8/8/8/8/8/QQQQQQQQ/R2QK2R b - - 0 1"), -EvalMax);
  EXPECT_EQ(eval_of(fen_mirror("4k3/8/8/8/8/8/QQQQQQQQ/R2QK2R b - - 0 1")), -EvalMax);
  eval_test_weights();
}

TEST(Eval, TermsAddUpToTheTotals) {
  eval_test_weights();
  for (const std::string& fen : perft_fens()) {
    eval_detail_t d = detail_of(fen);
    EXPECT_EQ(d.total[Opening], d.material[Opening] + d.pst[Opening] + d.pawns[Opening] +
                                    d.pieces[Opening] + d.king_safety + d.passed[Opening] +
                                    d.patterns[Opening]) << fen;
    EXPECT_EQ(d.total[Endgame], d.material[Endgame] + d.pst[Endgame] + d.pawns[Endgame] +
                                    d.pieces[Endgame] + d.passed[Endgame] + d.patterns[Endgame]) << fen;
    EXPECT_EQ(d.blend, ((256 - d.phase) * d.total[Opening] + d.phase * d.total[Endgame]) / 256) << fen;
  }
}

}  // namespace

// eval keeps recent values by position key: each weight change must drop them, or the
// search would go on reading values of the old weights.
TEST(EvalCache, EveryWeightChangeDropsTheKeptValues) {
  // Queens on (king safety counts), a passed pawn on d5, pieces to move.
  const char* fen = "r2q1rk1/pp3ppp/2n1b3/3P4/2B5/5N2/PP3PPP/R2QR1K1 w - - 0 14";
  struct change_t {
    const char* what;
    void (*apply)();
  };
  static int Half;
  Half = weight_from_percent(50);
  const change_t changes[] = {
      {"material", [] { material_init_weight(Half); }},
      {"pawn structure", [] { pawn_init_weight(Half); }},
      {"piece-square tables", [] { pst_build_weights(Half, Half, Half); }},
      {"activity, king safety, passed pawns", [] { score_init_weights(Half, Half, Half); }},
  };
  for (const change_t& change : changes) {
    SCOPED_TRACE(change.what);
    eval_test_weights();
    board_from_fen(&Board, fen);
    const int before = eval(&Board);
    EXPECT_EQ(eval(&Board), before);  // the kept value
    change.apply();
    board_from_fen(&Board, fen);  // piece-square sums of the new tables
    eval_detail_t detail;
    const int fresh = eval_detail(&Board, &detail);
    EXPECT_NE(fresh, before);  // the change matters for this position
    EXPECT_EQ(eval(&Board), fresh);
  }
  eval_test_weights();
}
