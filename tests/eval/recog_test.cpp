// Draw recognizers: positions each rule must call drawn, and near misses it must not.
#include <gtest/gtest.h>

#include "eval/recog.h"
#include "eval_support.h"

namespace {

board_t Board;

bool draw_of(const char* fen) {
  board_from_fen(&Board, fen);
  return recog_draw(&Board);
}

bool scale_of(const char* fen) {
  board_from_fen(&Board, fen);
  material_info_t info;
  material_get_info(&info, &Board);
  return recog_scale(&Board, &info);
}

struct recog_case_t {
  const char* fen;
  bool draw;
  const char* why;
};

TEST(RecogDraw, Rules) {
  eval_test_weights();
  const recog_case_t cases[] = {
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", true, "bare kings"},
      {"4k3/8/8/8/8/8/8/2B1K3 b - - 0 1", true, "lone bishop"},
      {"1n2k3/8/8/8/8/8/8/4K3 w - - 0 1", true, "lone knight"},
      {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", false, "a queen wins"},
      // King and pawn.
      {"8/8/8/8/8/4k3/4P3/4K3 w - - 0 1", true, "king in front of the e-pawn (mirrored to d)"},
      {"8/8/8/8/8/3k4/3P4/3K4 b - - 0 1", true, "king in front of the d-pawn"},
      {"3k4/3P4/3K4/8/8/8/8/8 b - - 0 1", true, "seventh rank, defender to move, stalemate"},
      {"3k4/3P4/4K3/8/8/8/8/8 b - - 0 1", false,
       "seventh rank, defender to move, king diagonally behind"},
      {"3k4/3P4/4K3/8/8/8/8/8 w - - 0 1", true,
       "seventh rank, attacker to move, king diagonally behind"},
      {"3k4/3P4/3K4/8/8/8/8/8 w - - 0 1", false,
       "seventh rank, attacker to move, king straight behind"},
      {"8/3k4/8/3P4/2K5/8/8/8 w - - 0 1", true, "two squares in front, below the sixth"},
      {"3k4/8/2KP4/8/8/8/8/8 w - - 0 1", false, "two in front on the sixth, king beside"},
      {"3k4/8/2KP4/8/8/8/8/8 b - - 0 1", true, "two in front on the sixth, defender to move"},
      {"8/8/3k4/8/3K4/3P4/8/8 w - - 0 1", true, "opposition in front, pawn below the fifth"},
      {"8/8/8/3k4/8/3K4/3P4/8 w - - 0 1", true,
       "opposition, king in front of the pawn on the third"},
      {"8/8/8/3k4/8/3K4/3P4/8 b - - 0 1", false, "opposition, defender to move"},
      {"8/8/3K4/4P3/8/8/8/k7 w - - 0 1", false, "the king leads the pawn home"},
      {"8/K1k5/P7/8/8/8/8/8 w - - 0 1", true, "rook pawn, defender on the c-file above the pawn"},
      {"8/K2k4/P7/8/8/8/8/8 w - - 0 1", false, "rook pawn, defender on the d-file"},
      {"1k6/8/8/P7/8/8/2K5/8 w - - 0 1", true, "rook pawn, defender next to the corner"},
      {"8/8/4k3/4p3/4K3/8/8/8 w - - 0 1", true, "black pawn, king in front"},
      {"4k3/4p3/4K3/8/8/8/8/8 b - - 0 1", true, "black pawn, opposite king in front"},
      {"8/8/8/8/8/8/4pk2/7K b - - 0 1", false, "black pawn escorted home"},
      // Bishop and rook pawn.
      {"1k6/8/8/P7/8/8/8/2B1K3 w - - 0 1", true, "a-pawn, bishop cannot reach a8"},
      {"1k6/8/8/P7/8/8/8/3BK3 w - - 0 1", false, "a-pawn, bishop covers a8"},
      {"2k5/8/8/P7/8/8/8/2B1K3 w - - 0 1", false, "a-pawn, defender too far from a8"},
      {"6k1/8/8/7P/8/8/8/3BK3 w - - 0 1", true, "h-pawn, light bishop cannot reach h8"},
      {"1k6/8/8/1P6/8/8/8/2B1K3 w - - 0 1", false, "b-pawn is no rook pawn"},
      {"4k3/8/8/2b5/8/7p/8/6K1 w - - 0 1", true, "black h-pawn, dark bishop cannot reach h1"},
      {"4k3/8/8/3b4/8/7p/8/6K1 w - - 0 1", false, "black h-pawn, light bishop covers h1"},
      // Bishop against bishop.
      {"4kb2/8/8/8/8/8/8/2B1K3 w - - 0 1", true, "bishops on squares of one colour"},
      {"2b1k3/8/8/8/8/8/8/2B1K3 w - - 0 1", false, "opposite-coloured bishops"},
      // Five men never.
      {"2b1k3/8/8/8/8/8/8/1BB1K3 w - - 0 1", false, "five men"},
  };
  for (const recog_case_t& c : cases) EXPECT_EQ(draw_of(c.fen), c.draw) << c.why << ": " << c.fen;
}

TEST(RecogScale, Rules) {
  eval_test_weights();
  const recog_case_t cases[] = {
      // Queen against a pawn on the seventh (Black's a2 and c2 pawns).
      {"8/8/8/8/8/4K3/pk6/7Q b - - 0 1", true,
       "a-pawn, its king b7, pawn side to move, queen king 4 away"},
      {"8/8/8/8/8/3K4/pk6/7Q b - - 0 1", false, "queen side's king 3 away"},
      {"8/8/8/8/8/4K3/pk6/7Q w - - 0 1", false, "queen side to move needs 5"},
      {"8/8/8/8/8/5K2/pk6/7Q w - - 0 1", true, "queen side to move, king 5 away"},
      {"7Q/8/8/8/8/8/1kp5/4K3 b - - 0 1", false, "c-pawn, its king b7, queen king too near"},
      {"7Q/8/8/K7/8/8/1kp5/8 b - - 0 1", true, "c-pawn, its king b7, queen king far"},
      {"8/8/8/8/8/8/1p6/1k2K2Q b - - 0 1", false, "b-pawn never"},
      {"Q7/8/8/8/8/8/4p3/3k2K1 b - - 0 1", false, "e-pawn mirrors to d: only a7 and c7 count"},
      // Rook against a pawn.
      {"7k/8/1PK5/8/8/8/8/7r w - - 0 1", true, "b6 pawn with its king, enemy king far"},
      {"3k4/8/1PK5/8/8/8/8/7r w - - 0 1", false, "enemy king near the queening square"},
      {"7k/8/1P6/8/8/8/5K2/7r w - - 0 1", false, "the pawn's king too far"},
      // Bishop against a pawn.
      {"k7/8/8/7b/4P3/8/8/4K3 w - - 0 1", true, "bishop h5 watches e8"},
      {"8/5k2/8/7b/4P3/8/8/4K3 w - - 0 1", false, "its own king on f7 blocks it"},
      {"k7/8/6K1/7b/4P3/8/8/8 w - - 0 1", true, "the pawn side's king is not looked at"},
      {"k7/8/8/8/4P3/8/8/4K2b w - - 0 1", false, "bishop h1 watches none of e5..e8"},
      // Knight against a pawn.
      {"2n1k3/8/8/8/P7/8/8/4K3 w - - 0 1", true, "knight c8 covers a7"},
      {"4k3/8/1n6/8/P7/8/8/4K3 w - - 0 1", false, "knight b6 covers only a8"},
      {"4k3/8/8/8/4P3/8/8/4K1n1 w - - 0 1", false, "knight g1 far from the e-file"},
      {"4k3/8/5n2/8/4P3/8/8/4K3 w - - 0 1", true, "knight f6 covers e8"},
      // Knight and rook pawn.
      {"1k6/P7/8/8/8/8/8/1N2K3 b - - 0 1", true, "a7 pawn, king b8"},
      {"8/P1k5/8/8/8/8/8/1N2K3 w - - 0 1", false, "a7 pawn, king c7"},
      {"1k6/8/P7/8/8/8/8/1N2K3 w - - 0 1", false, "pawn still on a6"},
      // Rook and pawn against rook.
      {"1k6/8/8/1P6/1K6/8/8/R5r1 w - - 0 1", true, "defender on b8, rook on the long side"},
      {"rk6/8/8/1P6/1K6/8/8/7R w - - 0 1", false, "defender on b8, rook on the short side"},
      {"8/1k6/8/1P6/1K6/8/8/R5r1 w - - 0 1", true, "defender in front of the pawn"},
      {"6k1/8/8/1P6/1K6/8/8/R5r1 w - - 0 1", false, "defender cut off"},
      // Bishop and pawn against bishop.
      {"7k/8/8/b1P5/8/3B4/8/4K3 w - - 0 1", true, "opposite bishops, a5 watches c7"},
      {"7k/8/8/b1P5/8/4B3/8/4K3 w - - 0 1", false, "bishops of one colour"},
      {"7k/8/8/2P5/8/3B4/8/b3K3 w - - 0 1", false, "a1 watches nothing of c6..c8"},
      // Endings outside the rules.
      {"1k6/8/8/8/8/8/4P3/R3K2r w - - 0 1", false, "rook and pawn, no rule applies"},
      {"1k6/8/8/8/8/8/8/R3K1b1 w - - 0 1", false, "rook against bishop has no rule"},
  };
  for (const recog_case_t& c : cases) {
    EXPECT_EQ(scale_of(c.fen), c.draw) << c.why << ": " << c.fen;
    EXPECT_EQ(scale_of(fen_mirror(c.fen).c_str()), c.draw)
        << "mirrored: " << c.why << ": " << c.fen;
  }
}

// The rules on normalised lists (the pawn side plays upwards on the a- to d-file), each at
// the edge of its distance test: one square less or one more changes the verdict.
struct list_case_t {
  int list[6];
  bool opp_to_move;
  bool draw;
  const char* why;
};

TEST(RecogRules, QueenAgainstPawnOnC7) {
  eval_test_weights();
  const list_case_t cases[] = {
      // Ks d7, the queen h1 off every line through c7: c = 4, less 1 with Ks to move.
      {{SquareD7, SquareC7, SquareH8, SquareH1, 0}, true, true, "c 4 < 5"},
      {{SquareD7, SquareC7, SquareG8, SquareH1, 0}, true, false, "c 4, distance 4"},
      {{SquareD7, SquareC7, SquareG8, SquareH1, 0}, false, true, "c 3 < 4"},
      {{SquareD7, SquareC7, SquareF8, SquareH1, 0}, false, false, "c 3, distance 3"},
      // Ks d8 stands behind c7 seen from the queen b6: c = 5.
      {{SquareD8, SquareC7, SquareH2, SquareB6, 0}, true, true, "c 5 < 6"},
      {{SquareD8, SquareC7, SquareH8, SquareB6, 0}, true, false, "c 5, distance 5"},
      // Ks c8: 5 with Ko to move, else 4.
      {{SquareC8, SquareC7, SquareH2, SquareH1, 0}, true, true, "c 5 < 6"},
      {{SquareC8, SquareC7, SquareH8, SquareH1, 0}, true, false, "c 5, distance 5"},
      {{SquareC8, SquareC7, SquareH8, SquareH1, 0}, false, true, "c 4 < 5"},
  };
  for (const list_case_t& c : cases) EXPECT_EQ(draw_kpkq(c.list, c.opp_to_move), c.draw) << c.why;
}

TEST(RecogRules, RookAgainstPawn) {
  eval_test_weights();
  const list_case_t cases[] = {
      // Ks b6 in front of b5: n = 2 + 3 + 1 (the extra tempo); the rook is idle (-1).
      {{SquareB6, SquareB5, SquareH2, SquareH1, 0}, true, true, "n 5 < 6"},
      {{SquareB6, SquareB5, SquareG3, SquareH1, 0}, true, false, "n 5, distance 5"},
      {{SquareB6, SquareB5, SquareG3, SquareH1, 0}, false, true, "n 4 < 5 with Ks to move"},
      {{SquareB6, SquareB5, SquareH2, SquareH8, 0},
       true,
       false,
       "the rook on the eighth is not idle"},
      {{SquareA6, SquareA5, SquareH1, SquareH2, 0}, true, false, "in front of a rook pawn: never"},
      // Ks two files beside the pawn: with Ko to move the rook must stand on the file
      // between them; n = 3 + 3, less 1 for the idle rook.
      {{SquareD5, SquareB5, SquareH1, SquareC1, 0}, true, true, "rook on the c-file between"},
      {{SquareD5, SquareB5, SquareH1, SquareH2, 0}, true, false, "rook elsewhere, Ko to move"},
      {{SquareD5, SquareB5, SquareH1, SquareH2, 0}, false, true, "rook elsewhere, Ks to move"},
      {{SquareD3, SquareB5, SquareH1, SquareC1, 0}, true, false, "two ranks apart"},
  };
  for (const list_case_t& c : cases) EXPECT_EQ(draw_kpkr(c.list, c.opp_to_move), c.draw) << c.why;
}

TEST(RecogRules, RookAndPawnAgainstRookThirdRule) {
  eval_test_weights();
  // Rs a8 in front of a7, Ko g7, Ro on the a-file: Ks must be 2 away from the pawn with
  // Ro below the fourth rank, 3 away with Ro on the fourth or higher.
  const list_case_t cases[] = {
      {{SquareC5, SquareA8, SquareA7, SquareG7, SquareA1, 0}, false, true, "Ro a1, distance 2"},
      {{SquareB6, SquareA8, SquareA7, SquareG7, SquareA1, 0}, false, false, "Ro a1, distance 1"},
      {{SquareC5, SquareA8, SquareA7, SquareG7, SquareA3, 0}, false, true, "Ro a3, distance 2"},
      {{SquareC5, SquareA8, SquareA7, SquareG7, SquareA4, 0}, false, false, "Ro a4, distance 2"},
      {{SquareD4, SquareA8, SquareA7, SquareG7, SquareA4, 0}, false, true, "Ro a4, distance 3"},
      {{SquareD4, SquareA8, SquareA7, SquareF7, SquareA4, 0}, false, false, "Ko f7"},
      {{SquareD4, SquareA8, SquareA7, SquareG7, SquareB4, 0},
       false,
       false,
       "Ro off the pawn's file"},
  };
  for (const list_case_t& c : cases) EXPECT_EQ(draw_krpkr(c.list), c.draw) << c.why;
}

TEST(DrawInitList, NormalisesToWhiteOnTheQueenSide) {
  eval_test_weights();
  // Black pawn g2, king f3; White rook a1, king h8.
  board_from_fen(&Board, "7K/8/8/8/8/5k2/6p1/R7 w - - 0 1");
  int list[RecogListSize];
  draw_init_list(list, SideBlack, &Board);
  // Black's king, pawn, then White's king, rook; mirrored left-right and top-bottom.
  EXPECT_EQ(list[0], SquareF3 ^ 15 ^ 240);
  EXPECT_EQ(list[1], SquareG2 ^ 15 ^ 240);
  EXPECT_EQ(list[2], SquareH8 ^ 15 ^ 240);
  EXPECT_EQ(list[3], SquareA1 ^ 15 ^ 240);
  EXPECT_EQ(list[4], 0);
  EXPECT_EQ(list[1], SquareB7);
}

}  // namespace
