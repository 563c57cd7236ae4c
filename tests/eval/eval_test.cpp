// The evaluation driver: colour symmetry over many positions, the scale rules, the blend,
// the clamp and the early exit.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "eval/eval.h"
#include "eval/eval_cache.h"
#include "eval/nnue.h"
#include "eval_support.h"
#include "movegen/list.h"
#include "movegen/move_gen.h"
#include "nnue/nnue_support.h"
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
      "8/8/8/8/8/4K3/pk6/7Q b - - 0 1",      "7k/8/1PK5/8/8/8/8/7r w - - 0 1",
      "k7/8/8/7b/4P3/8/8/4K3 w - - 0 1",     "2n1k3/8/8/8/P7/8/8/4K3 w - - 0 1",
      "1k6/8/8/1P6/1K6/8/8/R5r1 w - - 0 1",  "7k/8/8/b1P5/8/3B4/8/4K3 w - - 0 1",
      "6k1/8/8/7P/8/8/8/3BK3 w - - 0 1",     "4k3/4n3/8/8/4P3/8/8/3BK3 w - - 0 1",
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

// The special scale rules, each case with White's working scale after the rules, the
// recognizers and the lowering to the material scale; the mirrored position gives Black's.
TEST(Eval, SpecialScaleRules) {
  eval_test_weights();
  struct case_t {
    const char* fen;
    int scale;
    const char* why;
  };
  const case_t cases[] = {
      // Rook pawns with a bishop that cannot reach the promotion corner (h8 is dark).
      {"6k1/8/8/7P/7P/8/8/3BK3 w - - 0 1", 0, "light bishop, king g8 next to h8"},
      {"8/6k1/8/7P/7P/8/8/3BK3 w - - 0 1", 0, "king g7, distance 1"},
      {"5k2/8/8/7P/7P/8/8/3BK3 w - - 0 1", 16, "king f8, distance 2: no rule"},
      {"8/5k2/8/7P/7P/8/8/3BK3 w - - 0 1", 16, "king f7, distance 2: no rule"},
      {"6k1/8/8/7P/7P/8/8/2B1K3 w - - 0 1", 16, "the dark bishop reaches h8"},
      {"8/8/3k4/7P/7P/8/8/3BK3 w - - 0 1", 16, "the defending king away from the corner"},
      // The lone-bishop rule comes after the corner rule and replaces its 0: king h8 stands
      // on the pawn's file in front of it, on a square the light bishop cannot reach.
      {"7k/8/8/7P/8/8/5n2/3BK3 w - - 0 1", 1, "corner rule 0, then the lone-bishop rule 1"},
      {"8/7k/8/7P/8/8/5n2/3BK3 w - - 0 1", 0, "king h7: the bishop covers its colour, 0 stays"},
      {"6k1/8/8/7P/8/8/5n2/3BK3 w - - 0 1", 0, "king g8: not on the file, 0 stays"},
      // The lone-bishop rule on its own: bishop and e-pawn against a knight (scale 4).
      {"8/4k3/8/8/4P3/8/7n/3BK3 w - - 0 1", 1, "king e7 in front, on the bishop's other colour"},
      {"8/4k3/8/8/4P3/8/7n/2B1K3 w - - 0 1", 4, "the bishop covers e7's colour"},
      {"8/8/8/8/4P3/4k3/7n/3BK3 w - - 0 1", 4, "the king behind the pawn"},
      // Knight and pawn with the defending king in front.
      {"8/8/2k5/8/2P5/8/8/1N2K1b1 w - - 0 1", 1, "king c6 in front of c4"},
      {"8/8/3k4/8/2P5/8/8/1N2K1b1 w - - 0 1", 4, "king on another file"},
      {"2k5/2P5/8/8/8/8/8/1N2K1b1 b - - 0 1", 4, "the pawn on its seventh"},
      // A recognised draw caps both scales at 1, then each is lowered to the material
      // scale: the lone bishop's 0 stays 0 (bishop b2 stops the a-pawn).
      {"4k3/8/8/8/8/8/pB6/4K3 w - - 0 1", 0, "bishop against a stopped pawn"},
  };
  for (const case_t& c : cases) {
    eval_detail_t d = detail_of(c.fen);
    EXPECT_EQ(d.scale[SideWhite], c.scale) << c.why << ": " << c.fen;
    d = detail_of(fen_mirror(c.fen));
    EXPECT_EQ(d.scale[SideBlack], c.scale) << "mirrored: " << c.why << ": " << c.fen;
  }
  // The stopped pawn's side keeps the recognizer's 1, below its material scale of 8, and
  // the bishop side's value (it is ahead in the blend) is scaled to 0.
  eval_detail_t d = detail_of("4k3/8/8/8/8/8/pB6/4K3 w - - 0 1");
  EXPECT_EQ(d.scale[SideBlack], 1);
  EXPECT_GT(d.blend, 0);
  EXPECT_EQ(d.value, 0);
  // The corner rule's 0 scales a winning blend to 0.
  d = detail_of("6k1/8/8/7P/7P/8/8/3BK3 w - - 0 1");
  EXPECT_GT(d.blend, 0);
  EXPECT_EQ(d.value, 0);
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
  // Rook a1 against bishop g1, each term worked out by hand:
  //   material 500 - 375 = 125 / 500 - 350 = 150; phase (21 x 256 + 12) / 24 = 224;
  //   piece-square: rook -6 / 0, the black bishop +8 / +12, the kings cancel: 2 / 12;
  //   rook mobility 10 (2 x 3 / 4 x 3) and its open file (+10): 16 / 22, against the
  //   bishop's 7 squares (5 / 5): 11 / 17.
  // Totals 138 / 179, blend (32 x 138 + 224 x 179) / 256 = 173; White's scale is 2, so the
  // value is 173 x 2 / 16 = 21, truncated.
  eval_detail_t d = detail_of("4k3/8/8/8/8/8/8/R3K1b1 w - - 0 1");
  EXPECT_EQ(d.total[Opening], 138);
  EXPECT_EQ(d.total[Endgame], 179);
  EXPECT_EQ(d.phase, 224);
  EXPECT_EQ(d.scale[SideWhite], 2);
  EXPECT_EQ(d.blend, 173);
  EXPECT_EQ(d.value, 21);
  EXPECT_EQ(eval_of("4k3/8/8/8/8/8/8/R3K1b1 b - - 0 1"), -21);
  // Black's scale is 0 (a lone bishop), but it only applies to values in Black's favour.
  EXPECT_EQ(d.scale[SideBlack], 0);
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
                                    d.patterns[Opening])
        << fen;
    EXPECT_EQ(d.total[Endgame], d.material[Endgame] + d.pst[Endgame] + d.pawns[Endgame] +
                                    d.pieces[Endgame] + d.passed[Endgame] + d.patterns[Endgame])
        << fen;
    EXPECT_EQ(d.blend, ((256 - d.phase) * d.total[Opening] + d.phase * d.total[Endgame]) / 256)
        << fen;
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

// The network's values share the table with the hand-written evaluation's: a value kept by
// one evaluation, or by another network, must never answer for the one in use.
TEST(EvalCache, SwitchingTheEvaluationOrTheNetworkTakesNoKeptValue) {
  eval_test_weights();
  board_from_fen(&Board, "r2q1rk1/pp3ppp/2n1b3/3P4/2B5/5N2/PP3PPP/R2QR1K1 w - - 0 14");
  char message[NnueMessageSize];
  auto fresh = [] {  // the value of the evaluation in use, nothing kept
    eval_cache_empty();
    const int value = eval(&Board);
    EXPECT_EQ(eval(&Board), value);  // and kept
    return value;
  };
  auto use = [&](bool network, const char* file) {
    if (file != nullptr) {
      ASSERT_TRUE(nnue_set_eval_file(file, message)) << message;
    }
    nnue_set_use(network);
    ASSERT_EQ(UseNnue, network);
  };
  use(false, network_builtin_name());
  const int hand = fresh();
  use(true, nullptr);
  const int builtin = fresh();
  ASSERT_TRUE(nnue_use_random_network(64, 3));
  const int random = fresh();
  ASSERT_NE(hand, builtin);
  ASSERT_NE(builtin, random);
  ASSERT_NE(hand, random);

  // Each switch finds the position's slot filled by the evaluation before it.
  struct step_t {
    bool network;
    const char* file;  // nullptr: the network stays
    int expected;
  };
  const step_t steps[] = {
      {false, nullptr, hand},  {true, nullptr, random}, {true, network_builtin_name(), builtin},
      {false, nullptr, hand},  {true, nullptr, builtin},
  };
  for (const step_t& step : steps) {
    use(step.network, step.file);
    EXPECT_EQ(eval(&Board), step.expected) << "network " << step.network;
  }
  use(false, network_builtin_name());
}
