// The three keys: known values, the castling keys, and agreement of the incremental keys
// with keys computed from scratch.
#include <gtest/gtest.h>

#include "board/board_support.h"
#include "board/hash.h"

TEST(HashKeys, TableEntriesAndCastleKeys) {
  board_test_tables();
  EXPECT_EQ(Random64[0], 0x9D39247E33776D41ULL);
  EXPECT_EQ(Random64[7], 0xE83A908FF2FB60CAULL);
  EXPECT_EQ(Random64[768], 0x31D71DCE64B2C310ULL);
  EXPECT_EQ(Random64[771], 0x1EF6E6DBB1961EC9ULL);
  EXPECT_EQ(Random64[772], 0x70CC73D90BC26E24ULL);
  EXPECT_EQ(Random64[780], 0xF8D626AAAF278509ULL);
  EXPECT_EQ(Castle64[0], 0u);
  EXPECT_EQ(Castle64[15], Random64[768] ^ Random64[769] ^ Random64[770] ^ Random64[771]);
  for (int a = 0; a < 16; a++) {
    for (int b = 0; b < 16; b++) EXPECT_EQ(Castle64[a ^ b], Castle64[a] ^ Castle64[b]);
  }
}

TEST(HashKeys, KnownPositionKeys) {
  // Start position, after 1. e4 (no en-passant term: no black pawn beside e4), and after
  // 1. e4 d5 2. e5 f5 (the en-passant term of file f).
  auto board = board_make(StartFen);
  EXPECT_EQ(board->key, 0x463B96181691FC9CULL);
  board_play(board.get(), {"e2e4"});
  EXPECT_EQ(board->key, 0x823C9B50FD114196ULL);
  EXPECT_EQ(board->ep_square, NoSquare);
  board_play(board.get(), {"d7d5", "e4e5", "f7f5"});
  EXPECT_EQ(board->ep_square, SquareF6);
  EXPECT_EQ(board->key, 0x22A48B5A8E47FF78ULL);
  EXPECT_TRUE(board_is_ok(board.get()));
}

TEST(HashKeys, SideToMoveDiffersBySideKey) {
  auto white = board_make("4k3/8/8/3n4/8/8/8/R3K3 w Q - 0 1");
  auto black = board_make("4k3/8/8/3n4/8/8/8/R3K3 b Q - 0 1");
  EXPECT_EQ(white->key ^ black->key, Random64[780]);
  EXPECT_EQ(white->pawn_key, black->pawn_key);
  EXPECT_EQ(white->material_key, black->material_key);
}

TEST(HashKeys, MaterialKeyIgnoresOrderOfAddition) {
  // The two knights arrive in a different order (capture then promotion, or the other
  // way): the material key counts kinds, not squares.
  auto a = board_make("4k3/8/8/8/8/8/8/1N2K1N1 w - - 0 1");
  auto b = board_make("4k3/1P6/8/8/8/8/8/4K1N1 w - - 0 1");
  board_play(b.get(), {"b7b8n"});
  EXPECT_EQ(a->material_key, b->material_key);
  EXPECT_NE(a->key, b->key);
  EXPECT_TRUE(board_is_ok(b.get()));
}
