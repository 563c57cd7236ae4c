// Square, piece and colour codings and their tables.
#include <gtest/gtest.h>

#include "board/board_support.h"
#include "board/piece.h"
#include "board/square.h"

TEST(SquareTables, ConvertBetweenBoardAnd64Index) {
  board_test_tables();
  EXPECT_EQ(SquareTo64[0], -1);
  EXPECT_EQ(SquareTo64[SquareA1], 0);
  EXPECT_EQ(SquareFrom64[63], SquareH8);
  int on_board = 0;
  // Each on-board slot must survive the round trip to its 64-index and back, so no two slots can
  // share an index; together with the count of 64 below, this makes the two tables exact inverses.
  for (int sq = 0; sq < SquareNb; sq++) {
    if (SquareTo64[sq] < 0) continue;
    on_board++;
    EXPECT_EQ(SquareFrom64[SquareTo64[sq]], sq);
    EXPECT_TRUE(square_is_ok(sq));
  }
  EXPECT_EQ(on_board, 64);
}

TEST(SquareTables, PromotionSquaresAreRanksOneAndEightOnly) {
  board_test_tables();
  int count = 0;
  for (int sq = 0; sq < SquareNb; sq++) {
    if (!SquareIsPromote[sq]) continue;
    count++;
    EXPECT_TRUE(square_rank(sq) == Rank1 || square_rank(sq) == Rank8) << sq;
  }
  // Two ranks of eight files give 16. The rank check in the loop would also pass a flagged border
  // slot, since such a slot can carry the same rank part, so the total is needed too.
  EXPECT_EQ(count, 16);
  EXPECT_EQ(SquareIsPromote[SquareA1 - 1], 0);  // border slot left of a1, same rank part
  EXPECT_EQ(SquareIsPromote[SquareH8 + 1], 0);
}

TEST(SquareTables, RelativeRanks) {
  board_test_tables();
  // Ranks count from the side's own back rank: e7 is rank 2 for black, and e2 is rank 7.
  EXPECT_EQ(square_rank_relative(SquareE2, SideWhite), Rank2);
  EXPECT_EQ(square_rank_relative(SquareE7, SideBlack), Rank2);
  EXPECT_EQ(square_rank_relative(SquareE2, SideBlack), Rank7);
}

TEST(PieceTables, CodesIndicesOrdersAndValues) {
  board_test_tables();
  struct row_t {
    int piece;
    int index;
    int order;
    int value;
    char letter;
  };
  // The index is twice the order, plus one for black: the black rook has 2 * 3 + 1 = 7. Knight and
  // bishop share the value 325, so only the order tells them apart.
  const row_t rows[] = {
      {PieceWP, 0, 0, 100, 'P'},  {PieceBP, 1, 0, 100, 'p'},    {PieceWN, 2, 1, 325, 'N'},
      {PieceBN, 3, 1, 325, 'n'},  {PieceWB, 4, 2, 325, 'B'},    {PieceBB, 5, 2, 325, 'b'},
      {PieceWR, 6, 3, 500, 'R'},  {PieceBR, 7, 3, 500, 'r'},    {PieceWQ, 8, 4, 1000, 'Q'},
      {PieceBQ, 9, 4, 1000, 'q'}, {PieceWK, 10, 5, 10000, 'K'}, {PieceBK, 11, 5, 10000, 'k'},
  };
  for (const row_t& row : rows) {
    EXPECT_EQ(PieceTo12[row.piece], row.index);
    EXPECT_EQ(PieceFrom12[row.index], row.piece);
    EXPECT_EQ(PieceOrder[row.piece], row.order);
    EXPECT_EQ(ValuePiece[row.piece], row.value);
    EXPECT_EQ(piece_to_char(row.piece), row.letter);
    EXPECT_EQ(piece_from_char(row.letter), row.piece);
    // Pawns alone have no increment list, so code that walks PieceInc must handle them separately.
    EXPECT_EQ(PieceInc[row.piece] == nullptr, piece_is_pawn(row.piece));
  }
  int pieces = 0;
  // Counts the codes with an index, so a stray entry outside the rows above would show.
  for (int code = 0; code < PieceNb; code++) pieces += PieceTo12[code] >= 0;
  EXPECT_EQ(pieces, 12);
  EXPECT_EQ(ValuePiece[PieceEmpty], 0);
  EXPECT_EQ(ValuePiece[PieceBorder], 0);
  // A code that is no piece holds -1, unlike empty and border, which hold 0.
  EXPECT_EQ(ValuePiece[3], -1);
  EXPECT_EQ(PieceTo12[PieceBorder], -1);
}

TEST(PieceTables, BorderBelongsToNoSide) {
  board_test_tables();
  EXPECT_FALSE(piece_is_side(PieceBorder, SideWhite));
  EXPECT_FALSE(piece_is_side(PieceBorder, SideBlack));
  // The border code shares a bit with the knight kind, so a bare mask test would take it for a
  // knight.
  EXPECT_NE(PieceBorder & KindKnight, 0);
  EXPECT_FALSE(piece_is_knight(PieceBorder));
}
