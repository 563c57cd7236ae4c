// Difference tables, king-zone tables, the check record and the pin test.
#include <gtest/gtest.h>

#include "board/bitboard.h"
#include "board/board_support.h"
#include "movegen/attack.h"
#include "test_support.h"

// Checks the movegen lookup tables against hand-worked values, then the check record, the pin
// tests and square_attacked on small positions. The tables are indexed by the difference of two
// squares plus DeltaBias, ranks lying 16 apart, so one step up and right is +17. The later tests
// build boards from FEN, and two of them compare one routine with another: attack_is_check with
// board_is_check, and pinned_bitboard with piece_pinned asked square by square.
TEST(AttackTables, DifferenceTablesAreIndexedWithTheirBias) {
  board_test_tables();
  EXPECT_EQ(square_distance(SquareA1, SquareH8), 7);
  EXPECT_EQ(Distance[DeltaBias + 119], 7);
  EXPECT_EQ(Distance[DeltaBias - 119], 7);
  EXPECT_EQ(Distance[DeltaBias + 17], 1);
  // No two board squares differ by 8: it would take eight files, or one rank up and eight files
  // back. Such gaps hold -1, not a distance.
  EXPECT_EQ(Distance[DeltaBias + 8], -1);
  EXPECT_EQ(delta_mask(+17), KindWhitePawn | KindBishop | KindKing);
  EXPECT_EQ(delta_mask(-17), KindBlackPawn | KindBishop | KindKing);
  EXPECT_EQ(delta_mask(+33), KindKnight);
  EXPECT_EQ(delta_mask(+32), KindRook);
  EXPECT_EQ(delta_mask(0), 0);
  // A knight's jump is its own increment in the "all" table but 0 in the "line" table, which
  // covers sliding lines only. For +112, seven ranks, both give the single step +16.
  EXPECT_EQ(delta_inc_all(+33), 33);
  EXPECT_EQ(delta_inc_line(+33), 0);
  EXPECT_EQ(delta_inc_all(+112), 16);
  EXPECT_EQ(delta_inc_line(+112), 16);
  EXPECT_EQ(delta_inc_line(-7), -1);
  EXPECT_EQ(inc_mask(-15), KindBishop);
  EXPECT_EQ(inc_mask(+16), KindRook);
  EXPECT_EQ(inc_mask(+2), 0);
  // Every difference of two board squares is inside the tables, at both ends.
  EXPECT_EQ(SquareH8 - SquareA1, DeltaBias);
}

TEST(AttackTables, KingZoneEntries) {
  board_test_tables();
  struct entry_t {
    int code;
    int delta;
    std::vector<int> list;
  };
  // Each listed step leaves a remainder of one king step. For code 3 and delta -2, step -1 leaves
  // -1 and step +15 leaves -17.
  const entry_t entries[] = {
      {3, -2, {-1, +15}},   {3, +2, {+1, +17}},   {3, -32, {-16, -15}}, {3, +34, {+17}},
      {0, -34, {-33, -18}}, {0, +34, {+18, +33}}, {2, +2, {+1}},        {1, -32, {-15, -17}},
  };
  for (const entry_t& e : entries) {
    const int i = DeltaBias + e.delta;
    std::vector<int> list(PieceDeltaDelta[e.code][i],
                          PieceDeltaDelta[e.code][i] + PieceDeltaSize[e.code][i]);
    EXPECT_EQ(list, e.list) << e.code << " " << e.delta;
    // A zero ends the list, so a loop can stop there without reading PieceDeltaSize.
    EXPECT_EQ(PieceDeltaDelta[e.code][i][PieceDeltaSize[e.code][i]], 0);
  }
  // Totals over the whole table catch wrong entries that the eight samples above miss.
  const int non_empty[4] = {44, 125, 81, 177};
  const int two[4] = {20, 9, 9, 29};
  for (int p = 0; p < 4; p++) {
    int filled = 0, full = 0;
    for (int i = 0; i < 256; i++) {
      filled += PieceDeltaSize[p][i] > 0;
      full += PieceDeltaSize[p][i] == 2;
    }
    EXPECT_EQ(filled, non_empty[p]) << p;
    EXPECT_EQ(full, two[p]) << p;
  }
  EXPECT_EQ(PieceCode[PieceBQ], 3);
  EXPECT_EQ(PieceCode[PieceWK], -1);
}

TEST(AttackSet, ListsTheCheckersInOrder) {
  struct case_t {
    const char* fen;
    std::vector<int> squares;
    std::vector<int> incs;
  };
  // The increment runs from the king towards the checker: e1 to b4 is +45, three steps of +15.
  // Knights and pawns give 0, as nothing can be interposed.
  const case_t cases[] = {
      // A rook behind the checking queen is not a checker.
      {"k3r3/8/8/4q3/8/8/8/4K3 w - - 0 1", {SquareE5}, {+16}},
      // Double check: the rook uncovered by the knight, then the knight.
      {"k3r3/8/8/8/8/5n2/8/4K3 w - - 0 1", {SquareE8, SquareF3}, {+16, 0}},
      // Two pawns: the one on the higher file first.
      {"k7/8/8/3p1p2/4K3/8/8/8 w - - 0 1", {SquareF5, SquareD5}, {0, 0}},
      {"8/8/8/8/4k3/3P4/8/7K b - - 0 1", {SquareD3}, {0}},
      {"k7/8/8/8/1b6/8/8/4K3 w - - 0 1", {SquareB4}, {+15}},
      {StartFen, {}, {}},
  };
  for (const case_t& c : cases) {
    auto board = board_make(c.fen);
    attack_t attack;
    attack_set(&attack, board.get());
    ASSERT_EQ(attack.checker_count, static_cast<int>(c.squares.size())) << c.fen;
    for (int i = 0; i < attack.checker_count; i++) {
      EXPECT_EQ(attack.checker_square[i], c.squares[i]) << c.fen;
      EXPECT_EQ(attack.checker_inc[i], c.incs[i]) << c.fen;
    }
    // The end markers must follow the last checker even when there is none, as in the start
    // position.
    EXPECT_EQ(attack.checker_square[attack.checker_count], NoSquare);
    EXPECT_EQ(attack.checker_inc[attack.checker_count], 0);
    EXPECT_EQ(attack_is_check(&attack), board_is_check(board.get()));
  }
}

TEST(PiecePinned, OnlyTheSoleBlockerBeforeAMatchingSlider) {
  auto pinned = board_make("4k3/8/8/8/8/8/8/r1B1K3 w - - 0 1");
  EXPECT_TRUE(piece_pinned(pinned.get(), SquareC1, SideWhite));
  // With men on both b1 and c1, removing either still leaves the other shielding e1, so neither is
  // pinned.
  auto two = board_make("4k3/8/8/8/8/8/8/rNB1K3 w - - 0 1");
  EXPECT_FALSE(piece_pinned(two.get(), SquareC1, SideWhite));
  EXPECT_FALSE(piece_pinned(two.get(), SquareB1, SideWhite));
  // A bishop on a1 stands on the king's rank but cannot move along it.
  auto wrong_slider = board_make("4k3/8/8/8/8/8/8/b1B1K3 w - - 0 1");
  EXPECT_FALSE(piece_pinned(wrong_slider.get(), SquareC1, SideWhite));
  auto diagonal = board_make("4k3/8/8/b7/8/2N5/8/4K3 w - - 0 1");
  EXPECT_TRUE(piece_pinned(diagonal.get(), SquareC3, SideWhite));
  auto own = board_make("4k3/8/8/B7/8/2N5/8/4K3 w - - 0 1");
  EXPECT_FALSE(piece_pinned(own.get(), SquareC3, SideWhite));
}

TEST(PinnedBitboard, HoldsExactlyThePiecesThatPiecePinnedFinds) {
  std::vector<std::string> fens = perft_fens();
  // Pins on every line, a blocker of each side, and a second blocker that breaks the pin.
  fens.push_back("3rk3/8/4r3/q7/1P2N3/3B4/2PKP2r/8 w - - 0 1");
  // Only f1 is pinned here, by the rook on e1. On the long diagonal f3 and g2 both stand between
  // d5 and h1.
  fens.push_back("q3k3/1P6/8/3b4/8/5N2/6P1/4rB1K w - - 0 1");
  int pins = 0;
  for (const std::string& fen : fens) {
    auto board = board_make(fen);
    for (int side = 0; side < 2; side++) {
      uint64_t expected = 0;
      for (int i = 0; i < 64; i++) {
        const int sq = SquareFrom64[i];
        // The king is left out because a pin is defined by the king behind the piece.
        if (piece_is_side(board->square[sq], side) && !piece_is_king(board->square[sq]) &&
            piece_pinned(board.get(), sq, side)) {
          expected |= bitboard_of(sq);
        }
      }
      EXPECT_EQ(pinned_bitboard(board.get(), side), expected) << fen << " side " << side;
      pins += bitboard_count(expected);
    }
  }
  // Without a minimum, the comparison would also pass if both routines found no pins at all.
  EXPECT_GE(pins, 4);  // the two extra positions hold four pins of their own
}

TEST(SquareAttacked, OwnMenBlockAndTheTargetMayBeOccupied) {
  auto board = board_make("4k3/8/8/8/8/8/4P3/R3K3 w - - 0 1");
  EXPECT_TRUE(square_attacked(board.get(), SideWhite, SquareD1));  // rook
  // The king does not attack its own square, so only the rook's ray can make this true.
  EXPECT_TRUE(square_attacked(board.get(), SideWhite, SquareE1));  // occupied: the rook sees it
  EXPECT_FALSE(square_attacked(board.get(), SideWhite, SquareF4));
  EXPECT_TRUE(square_attacked(board.get(), SideWhite, SquareF3));   // pawn
  EXPECT_FALSE(square_attacked(board.get(), SideWhite, SquareE3));  // pawns do not attack ahead
  EXPECT_FALSE(
      square_attacked(board.get(), SideWhite, SquareG1));          // the king on e1 blocks the rook
  EXPECT_TRUE(square_attacked(board.get(), SideWhite, SquareF1));  // king
  EXPECT_TRUE(square_attacked(board.get(), SideBlack, SquareD8));
  EXPECT_FALSE(square_attacked(board.get(), SideWhite, SquareE8));
}
