// Piece-square tables: the entries that show each rule, the black mirror, and the weights.
#include <gtest/gtest.h>

#include "eval_support.h"

namespace {

// Checks the piece-square values that eval_test_weights leaves in the shared Pst table, so that
// call has to come before any entry is read. White's entries are pinned by number, Black's by
// their relation to White's, and further tests change one weight at a time or clear two to show
// which entries each weight governs. Squares are given by name and turned into 0 to 63 with a1 as
// 0, so e4 is 3 * 8 + 4 = 28; the name is not checked.
int sq64(const char* name) { return (name[1] - '1') * 8 + (name[0] - 'a'); }

struct pst_case_t {
  int kind;  // 12-index
  const char* square;
  int opening;
  int endgame;
};

TEST(Pst, WhiteEntriesAtNormalWeights) {
  eval_test_weights();
  const pst_case_t cases[] = {
      {WhitePawn12, "a4", -15, 0},      {WhitePawn12, "b7", -5, 0},
      {WhitePawn12, "c2", 0, 0},        {WhitePawn12, "d2", 5, 0},
      {WhitePawn12, "h6", -15, 0},      {WhitePawn12, "d3", 15, 0},
      {WhitePawn12, "e3", 15, 0},       {WhitePawn12, "d4", 25, 0},
      {WhitePawn12, "e4", 25, 0},       {WhitePawn12, "d5", 15, 0},
      {WhitePawn12, "e5", 15, 0},       {WhitePawn12, "e6", 5, 0},
      {WhiteKnight12, "a1", -50, -40},  {WhiteKnight12, "e4", 15, 10},
      {WhiteKnight12, "a8", -135, -40}, {WhiteKnight12, "h8", -135, -40},
      {WhiteKnight12, "e6", 20, 5},     {WhiteBishop12, "a1", -18, -18},
      {WhiteBishop12, "d1", -14, -6},   {WhiteBishop12, "e4", 8, 6},
      {WhiteBishop12, "b2", 0, -6},     {WhiteRook12, "a5", -6, 0},
      {WhiteRook12, "b1", -3, 0},       {WhiteRook12, "c8", 0, 0},
      {WhiteRook12, "d3", 3, 0},        {WhiteRook12, "e7", 3, 0},
      {WhiteRook12, "h2", -6, 0},       {WhiteQueen12, "g1", -5, -16},
      {WhiteQueen12, "d3", 0, 4},       {WhiteQueen12, "a1", -5, -24},
      {WhiteQueen12, "d4", 0, 8},       {WhiteKing12, "a1", 40, -72},
      {WhiteKing12, "b1", 50, -48},     {WhiteKing12, "c1", 30, -36},
      {WhiteKing12, "d1", 10, -24},     {WhiteKing12, "g1", 50, -48},
      {WhiteKing12, "a2", 30, -48},     {WhiteKing12, "e4", -30, 24},
      {WhiteKing12, "e8", -70, -24},    {WhiteKing12, "e1", 10, -24},
  };
  for (const pst_case_t& c : cases) {
    // The string is built with length 1, so a failure names just the piece letter and the square.
    SCOPED_TRACE(std::string(PieceString + c.kind, 1) + " " + c.square);
    EXPECT_EQ(Pst[c.kind][sq64(c.square)][Opening], c.opening);
    EXPECT_EQ(Pst[c.kind][sq64(c.square)][Endgame], c.endgame);
  }
}

TEST(Pst, BlackEntriesAreNegatedMirrors) {
  eval_test_weights();
  // Fixed numbers come first because the loop below would also pass on a table full of zeros.
  // Black's a1 mirrors White's a8, where the knight has -135 and -40.
  EXPECT_EQ(Pst[BlackKnight12][sq64("a1")][Opening], 135);
  EXPECT_EQ(Pst[BlackKnight12][sq64("a1")][Endgame], 40);
  // White kinds are even and the black twin follows each. XOR with 56 flips the rank and keeps the
  // file, so a1 (0) pairs with a8 (56).
  for (int white = 0; white < 12; white += 2)
    for (int sq = 0; sq < 64; sq++)
      for (int stage = 0; stage < StageNb; stage++)
        ASSERT_EQ(Pst[white + 1][sq][stage], -Pst[white][sq ^ 56][stage]) << white << " " << sq;
}

TEST(Pst, HalfActivityTruncatesTowardZeroAndSparesKingOpeningAndPawns) {
  eval_test_weights(100, 50);
  // The exact half is -67.5; an arithmetic right shift would round down to -68, so this entry
  // tells the two apart.
  EXPECT_EQ(Pst[WhiteKnight12][sq64("a8")][Opening], -67);  // -135 * 128 / 256
  EXPECT_EQ(Pst[WhiteKnight12][sq64("a1")][Opening], -25);
  EXPECT_EQ(Pst[WhiteBishop12][sq64("d1")][Opening], -7);
  EXPECT_EQ(Pst[WhiteRook12][sq64("a1")][Opening], -3);
  EXPECT_EQ(Pst[WhiteQueen12][sq64("a1")][Endgame], -12);
  EXPECT_EQ(Pst[WhiteKing12][sq64("a1")][Endgame], -36);
  // The king's opening entry and the pawn entry follow the third and fourth weights, which are
  // still 100 here, so they keep their full values.
  EXPECT_EQ(Pst[WhiteKing12][sq64("a1")][Opening], 40);
  EXPECT_EQ(Pst[WhitePawn12][sq64("d4")][Opening], 25);
  // -15 halved truncates to -7, not -8.
  eval_test_weights(100, 100, 100, 50);
  EXPECT_EQ(Pst[WhitePawn12][sq64("a4")][Opening], -7);
}

TEST(Pst, ZeroWeightsClearTheirEntries) {
  eval_test_weights(100, 100, 0, 0);
  for (int sq = 0; sq < 64; sq++) {
    EXPECT_EQ(Pst[WhiteKing12][sq][Opening], 0);
    EXPECT_EQ(Pst[WhitePawn12][sq][Opening], 0);
    EXPECT_EQ(Pst[BlackPawn12][sq][Opening], 0);
  }
  // The king's endgame entry follows the activity weight, so clearing the third weight leaves it
  // whole.
  EXPECT_EQ(Pst[WhiteKing12][sq64("a1")][Endgame], -72);
}

// A weight is a fraction of 256, held between 0 and 1024: 33 percent is 84.48 and becomes 84,
// while 401 gives the same result as 400.
TEST(Weight, PercentConversionAndClamping) {
  const int cases[][2] = {{100, 256},  {50, 128},   {33, 84},       {150, 384}, {0, 0},
                          {400, 1024}, {401, 1024}, {100000, 1024}, {-5, 0}};
  for (const auto& c : cases) EXPECT_EQ(weight_from_percent(c[0]), c[1]) << c[0];
}

}  // namespace
