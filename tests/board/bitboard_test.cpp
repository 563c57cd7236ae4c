// Bitboard tables against the square-difference geometry and line walks over the square
// array, and the board's kept bitboards against its square array. (The make/unmake walk over
// the reference trees checks the kept bitboards after every move through board_is_ok and
// board_equal.)
#include <gtest/gtest.h>

#include "board/bitboard.h"
#include "board/board_support.h"
#include "movegen/attack.h"

namespace {

uint64_t random_next(uint64_t* state) {
  *state ^= *state << 13;
  *state ^= *state >> 7;
  *state ^= *state << 17;
  return *state;
}

// Occupancy of a 64-index set as a board: every set bit holds a white pawn (its code
// does not matter to the walk), the rest is empty.
void fill_squares(int square[SquareNb], uint64_t occupied) {
  for (int sq = 0; sq < SquareNb; sq++) square[sq] = square_is_ok(sq) ? PieceEmpty : PieceBorder;
  for (int i = 0; i < 64; i++) {
    if ((occupied >> i & 1) != 0) square[SquareFrom64[i]] = PieceWP;
  }
}

// What a slider of the given steps attacks on the square array, walked as the generators do.
uint64_t walk_attacks(const int square[SquareNb], int from, const int* incs) {
  uint64_t attacks = 0;
  for (; *incs != 0; incs++) {
    int to = from + *incs;
    for (; square[to] == PieceEmpty; to += *incs) attacks |= bitboard_of(to);
    if (square[to] != PieceBorder) attacks |= bitboard_of(to);
  }
  return attacks;
}

}  // namespace

TEST(Bitboard, SliderTablesMatchLineWalksOnRandomOccupancies) {
  board_test_tables();
  uint64_t state = 0x1234567887654321ull;
  int square[SquareNb];
  for (int round = 0; round < 2000; round++) {
    // Sparse and dense boards alike.
    uint64_t occupied = random_next(&state);
    if (round % 3 == 1) occupied &= random_next(&state);
    if (round % 3 == 2) occupied |= random_next(&state);
    fill_squares(square, occupied);
    for (int i = 0; i < 64; i++) {
      const int from = SquareFrom64[i];
      ASSERT_EQ(bitboard_bishop_attacks(i, occupied), walk_attacks(square, from, BishopInc))
          << "bishop on " << i << " over " << std::hex << occupied;
      ASSERT_EQ(bitboard_rook_attacks(i, occupied), walk_attacks(square, from, RookInc))
          << "rook on " << i << " over " << std::hex << occupied;
    }
  }
}

TEST(Bitboard, StepTablesAndLinesMatchTheDifferenceTables) {
  board_test_tables();
  for (int a = 0; a < 64; a++) {
    const int from = SquareFrom64[a];
    for (int b = 0; b < 64; b++) {
      const int to = SquareFrom64[b];
      const uint64_t bit = uint64_t(1) << b;
      const int mask = delta_mask(to - from);
      EXPECT_EQ((BitboardKnight[a] & bit) != 0, (mask & KindKnight) != 0) << a << " " << b;
      EXPECT_EQ((BitboardKing[a] & bit) != 0, (mask & KindKing) != 0) << a << " " << b;
      EXPECT_EQ((BitboardPawn[SideWhite][a] & bit) != 0, (mask & KindWhitePawn) != 0);
      EXPECT_EQ((BitboardPawn[SideBlack][a] & bit) != 0, (mask & KindBlackPawn) != 0);
      // Beyond b on the line from a: the squares b + k * inc that are on the board.
      uint64_t beyond = 0;
      const int inc = delta_inc_line(to - from);
      if (inc != 0) {
        for (int sq = to + inc; square_is_ok(sq); sq += inc) beyond |= bitboard_of(sq);
      }
      EXPECT_EQ(BitboardBeyond[a][b], beyond) << a << " " << b;
      // Between a and b: a + k * inc up to b, b left out.
      uint64_t between = 0;
      if (inc != 0) {
        for (int sq = from + inc; sq != to; sq += inc) between |= bitboard_of(sq);
      }
      EXPECT_EQ(BitboardBetween[a][b], between) << a << " " << b;
    }
  }
}

// The processor's count and the portable one, on random sets of every density.
TEST(Bitboard, CountWithAndWithoutThePopcntInstruction) {
  board_test_tables();
  const bool detected = BitboardHasPopcnt;
  uint64_t state = 0x0123456789ABCDEFull;
  for (int round = 0; round < 3000; round++) {
    uint64_t b = random_next(&state);
    if (round % 3 == 1) b &= random_next(&state) & random_next(&state);
    if (round % 3 == 2) b |= random_next(&state) | random_next(&state);
    int expected = 0;
    for (int i = 0; i < 64; i++) expected += int(b >> i & 1);
    ASSERT_EQ(bitboard_count_portable(b), expected) << std::hex << b;
    BitboardHasPopcnt = false;
    ASSERT_EQ(bitboard_count(b), expected) << std::hex << b;
    BitboardHasPopcnt = detected;
    ASSERT_EQ(bitboard_count(b), expected) << std::hex << b;
  }
}

TEST(Bitboard, CountAndFirstBit) {
  const struct {
    uint64_t bits;
    int count;
    int first;
  } cases[] = {
      {1, 1, 0},
      {uint64_t(1) << 63, 1, 63},
      {0x8000000100000000ull, 2, 32},
      {0xFFFFFFFFFFFFFFFFull, 64, 0},
      {0x00FF00000000FF00ull, 16, 8},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bitboard_count(c.bits), c.count) << std::hex << c.bits;
    EXPECT_EQ(bitboard_first(c.bits), c.first) << std::hex << c.bits;
  }
  EXPECT_EQ(bitboard_count(0), 0);
}

TEST(BoardBitboards, FollowTheSquareArrayFromFen) {
  auto board = board_make(StartFen);
  EXPECT_EQ(board->colour_bb[SideWhite], 0x000000000000FFFFull);
  EXPECT_EQ(board->colour_bb[SideBlack], 0xFFFF000000000000ull);
  EXPECT_EQ(board->piece_bb[WhitePawn12], 0x000000000000FF00ull);
  EXPECT_EQ(board->piece_bb[BlackKnight12], 0x4200000000000000ull);
  EXPECT_EQ(board->piece_bb[WhiteKing12], 0x0000000000000010ull);
  EXPECT_EQ(board_occupied(board.get()), 0xFFFF00000000FFFFull);
}

TEST(BoardBitboards, ConsistencyCheckSeesAStaleBit) {
  auto board = board_make("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  ASSERT_TRUE(board_is_ok(board.get()));
  board_t stale = *board;
  stale.piece_bb[WhiteQueen12] ^= bitboard_of(SquareF3);  // the queen's bit lost
  EXPECT_FALSE(board_is_ok(&stale));
  stale = *board;
  stale.colour_bb[SideBlack] |= bitboard_of(SquareE4);  // a white pawn counted as black
  EXPECT_FALSE(board_is_ok(&stale));
  stale = *board;
  stale.piece_bb[BlackPawn12] ^= bitboard_of(SquareH3);
  EXPECT_FALSE(board_equal(&stale, board.get()));
}
