// Move encoding and move text, both ways.
#include <gtest/gtest.h>

#include "board/board_support.h"

TEST(MoveText, ReadsCoordinateMovesOnTheBoard) {
  auto start = board_make(StartFen);
  EXPECT_EQ(move_from_text("e2e4", start.get()), 796);
  EXPECT_EQ(move_from_text("e2e4 e7e5", start.get()), 796);  // the token ends at the blank

  auto promo = board_make("7k/4P3/8/8/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(move_from_text("e7e8q", promo.get()), move_make(SquareE7, SquareE8) | 0xB000);
  EXPECT_EQ(move_from_text("e7e8n", promo.get()), move_make(SquareE7, SquareE8) | 0x8000);
  EXPECT_EQ(move_from_text("e7e8Q", promo.get()), NoMove);
  EXPECT_EQ(move_from_text("e7e8x", promo.get()), NoMove);

  auto castle = board_make("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  EXPECT_EQ(move_from_text("e1g1", castle.get()), move_make(SquareE1, SquareG1) | 0x4000);
  EXPECT_EQ(move_from_text("e8c8", castle.get()), move_make(SquareE8, SquareC8) | 0x4000);
  auto rook = board_make("k7/8/8/8/8/8/8/4R1K1 w - - 0 1");
  EXPECT_EQ(move_from_text("e1g1", rook.get()), move_make(SquareE1, SquareG1));

  auto ep = board_make("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
  EXPECT_EQ(move_from_text("e5d6", ep.get()), move_make(SquareE5, SquareD6) | 0xC000);
}

TEST(MoveText, MalformedTokensGiveNoMoveWithoutReadingPastThem) {
  auto board = board_make("7k/4P3/8/8/8/8/8/4K3 w - - 0 1");
  const char* const bad[] = {
      "",      "e",    "e7",   "e7e",  "e7e8qq", "e7e8q1",
      "E7e8",  "e9e8", "i7e8", "e7e0", "e1e2q",  // promotion letter on a king move
      "e7e6q",  // promotion letter on a pawn move that does not reach the last rank
  };
  for (const char* text : bad) {
    EXPECT_EQ(move_from_text(text, board.get()), NoMove) << '"' << text << '"';
  }
  // A token cut off by the end of a buffer: the conversion stops at the terminator.
  char cut[4] = {'e', '7', 'e', '\0'};
  EXPECT_EQ(move_from_text(cut, board.get()), NoMove);
  EXPECT_EQ(move_text_length("e2e4 x"), 4);
  EXPECT_EQ(move_text_length("e7e8q"), 5);
}

TEST(MoveText, WritesCoordinateMoves) {
  board_test_tables();
  EXPECT_EQ(move_text(move_make(SquareE2, SquareE4)), "e2e4");
  EXPECT_EQ(move_text(move_make(SquareB7, SquareA8) | 0x8000), "b7a8n");
  EXPECT_EQ(move_text(move_make(SquareE1, SquareG1) | 0x4000), "e1g1");
  EXPECT_EQ(move_text(move_make(SquareE5, SquareD6) | 0xC000), "e5d6");
  EXPECT_EQ(move_text(NullMove), "null");
  EXPECT_EQ(move_text(NoMove), "a1a1");
  char small[5] = {'x', 'x', 'x', 'x', 'x'};
  EXPECT_FALSE(move_to_string(move_make(SquareE2, SquareE4), small, 5));
  EXPECT_EQ(small[0], 'x');
}

TEST(MoveEncoding, FieldsAndKinds) {
  board_test_tables();
  const int move = move_make(SquareB7, SquareA8) | MovePromoteRook;
  EXPECT_EQ(move_from(move), SquareB7);
  EXPECT_EQ(move_to(move), SquareA8);
  EXPECT_TRUE(move_is_promote(move));
  EXPECT_TRUE(move_is_under_promote(move));
  EXPECT_EQ(move_promote(move), PieceWR);
  EXPECT_EQ(move_promote(move_make(SquareB2, SquareA1) | MovePromoteQueen), PieceBQ);
  EXPECT_FALSE(move_is_under_promote(move_make(SquareB7, SquareA8) | MovePromoteQueen));
  EXPECT_FALSE(move_is_special(move_make(SquareH8, SquareH7)));
}

TEST(MoveText960, CastlesAreTheKingTakingItsOwnRook) {
  board_test_tables();
  auto read = [](const char* fen) {
    std::unique_ptr<board_t> board(new board_t);
    board_from_fen(board.get(), fen, true);
    move_text_set_chess960(true, board.get());
    return board;
  };
  // King f1 between rooks e1 and g1: the king-side castle swaps king and rook.
  auto swap = read("nqbbrkrn/pppppppp/8/8/8/8/PPPPPPPP/NQBBRKRN w GEge - 0 1");
  EXPECT_EQ(move_from_text("f1g1", swap.get()), move_make(SquareF1, SquareG1) | 0x4000);
  EXPECT_EQ(move_from_text("f1e1", swap.get()), move_make(SquareF1, SquareC1) | 0x4000);
  EXPECT_EQ(move_text(move_make(SquareF1, SquareG1) | 0x4000), "f1g1");
  EXPECT_EQ(move_text(move_make(SquareF1, SquareC1) | 0x4000), "f1e1");
  EXPECT_EQ(move_text(move_make(SquareF8, SquareC8) | 0x4000), "f8e8");
  // Landing on its own rook's square, the castle captures nothing.
  EXPECT_FALSE(move_is_capture(move_make(SquareF1, SquareG1) | 0x4000, swap.get()));

  // The standard start: e1h1 and e8a8 castle, the king's two-file move is no castle.
  auto start = read(StartFen);
  EXPECT_EQ(move_from_text("e1h1", start.get()), move_make(SquareE1, SquareG1) | 0x4000);
  EXPECT_EQ(move_from_text("e1a1", start.get()), move_make(SquareE1, SquareC1) | 0x4000);
  EXPECT_EQ(move_from_text("e1g1", start.get()), move_make(SquareE1, SquareG1));
  EXPECT_EQ(move_text(move_make(SquareE1, SquareG1) | 0x4000), "e1h1");
  EXPECT_EQ(move_text(move_make(SquareE8, SquareC8) | 0x4000), "e8a8");
  EXPECT_EQ(move_text(move_make(SquareE1, SquareF1)), "e1f1");

  // The king on its castling square already; the rook of a right that is gone.
  auto moved = read("1r4kr/8/8/8/8/8/8/1R4KR b Hb - 0 1");
  EXPECT_EQ(move_from_text("g8b8", moved.get()), move_make(SquareG8, SquareC8) | 0x4000);
  EXPECT_EQ(move_from_text("g8h8", moved.get()), move_make(SquareG8, SquareH8));
  EXPECT_TRUE(move_text_is_chess960());

  move_text_set_chess960(false, start.get());
  EXPECT_EQ(move_text(move_make(SquareE1, SquareG1) | 0x4000), "e1g1");
  EXPECT_EQ(move_from_text("e1g1", start.get()), move_make(SquareE1, SquareG1) | 0x4000);
}
