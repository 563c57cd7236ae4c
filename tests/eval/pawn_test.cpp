// Pawn structure: the rank-set tables, the skeleton scores and the facts later rules read.
#include <gtest/gtest.h>

#include "eval_support.h"

namespace {

pawn_info_t pawn_of(const char* fen) {
  static board_t board;
  board_from_fen(&board, fen);
  pawn_info_t info;
  pawn_compute(&info, &board);
  return info;
}

TEST(PawnBits, TableEntries) {
  eval_test_startup();
  EXPECT_EQ(BitFirst[0], 11);
  EXPECT_EQ(BitLast[0], 4);
  EXPECT_EQ(BitRev[1], 128);
  EXPECT_EQ(BitRev[0x0F], 0xF0);
  EXPECT_EQ(BitCount[255], 8);
  EXPECT_EQ(BitCount[0x51], 3);
  EXPECT_EQ(BitRank3[10], BitEQ[11]);
  EXPECT_EQ(BitRank2[11], 0);
  EXPECT_EQ(BitRank3[5], BitEQ[6] | BitEQ[7] | BitEQ[8]);
  EXPECT_EQ(BitEQ[3], 0);
  EXPECT_EQ(BitEQ[12], 0);
  EXPECT_EQ(BitEQ[4], 1);
  EXPECT_EQ(BitEQ[11], 128);
  EXPECT_EQ(BitLT[4], 0);
  EXPECT_EQ(BitLT[7], 0x07);
  EXPECT_EQ(BitLE[7], 0x0F);
  EXPECT_EQ(BitGT[7], 0xF0);
  EXPECT_EQ(BitGE[7], 0xF8);
  EXPECT_EQ(BitGT[11], 0);
  EXPECT_EQ(BitFirst[0x50], 8);
  EXPECT_EQ(BitLast[0x50], 10);
}

struct pawn_case_t {
  const char* fen;
  int opening;
  int endgame;
};

// Skeleton scores at "Pawn Structure" 100, White minus Black.
TEST(PawnCompute, SkeletonScores) {
  eval_test_weights();
  const pawn_case_t cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0, 0},
      // Alone on d4: isolated and open.
      {"4k3/8/8/8/3P4/8/8/4K3 w - - 0 1", -20, -20},
      // c2 and c3: c3 doubled; both isolated, only c3 open.
      {"4k3/8/8/8/8/2P5/2P5/4K3 w - - 0 1", -40, -60},
      // e5 a fifth-rank candidate (+20/+40), Black's f7 a second-rank one (+5/+10).
      {"4k3/5pp1/8/4P3/3P4/8/8/4K3 w - - 0 1", 15, 30},
      // e6 a sixth-rank candidate (+35/+70).
      {"4k3/5pp1/4P3/3P4/8/8/8/4K3 w - - 0 1", 35, 70},
      // d3 backward and open (-16/-10) under the black e5 pawn, which is isolated (-20/-20).
      {"4k3/8/8/4p3/2P5/3P4/8/4K3 w - - 0 1", 4, 10},
      // d3 backward under its own e4 because Black's d4 blocks it (-8/-10, not open);
      // Black's d4 isolated (-10/-20).
      {"4k3/8/8/8/3pP3/3P4/8/4K3 w - - 0 1", 2, 10},
      // c2 can join d4 by a double step: not backward.
      {"4k3/8/8/8/3P4/8/2P5/4K3 w - - 0 1", 0, 0},
      // ... unless an enemy pawn guards the way (c2 -16/-10, b4 isolated -20/-20).
      {"4k3/8/8/8/1p1P4/8/2P5/4K3 w - - 0 1", 4, 10},
      // ... or a pawn stands on the way, on c4 or c3 (c2 -8/-10, not open; the black
      // pawn isolated, -10/-20).
      {"4k3/8/8/8/2pP4/8/2P5/4K3 w - - 0 1", 2, 10},
      {"4k3/8/8/8/3P4/2p5/2P5/4K3 w - - 0 1", 2, 10},
  };
  for (const pawn_case_t& c : cases) {
    pawn_info_t info = pawn_of(c.fen);
    EXPECT_EQ(info.opening, c.opening) << c.fen;
    EXPECT_EQ(info.endgame, c.endgame) << c.fen;
    // The colour-mirrored skeleton scores the negated values.
    pawn_info_t mirror = pawn_of(fen_mirror(c.fen).c_str());
    EXPECT_EQ(mirror.opening, -c.opening) << c.fen;
    EXPECT_EQ(mirror.endgame, -c.endgame) << c.fen;
  }
}

TEST(PawnCompute, InitialPositionFacts) {
  eval_test_weights();
  pawn_info_t info = pawn_of("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  for (int side = 0; side < 2; side++) {
    EXPECT_EQ(info.pawn_flags[side], PawnOnSecondRank);
    EXPECT_EQ(info.passed_files[side], 0);
    EXPECT_EQ(info.single_file_square[side], 0);
  }
}

TEST(PawnCompute, PassedFilesAndSingleFileSquare) {
  eval_test_weights();
  pawn_info_t info = pawn_of("4k3/8/8/8/3P4/8/8/4K3 w - - 0 1");
  EXPECT_EQ(info.passed_files[SideWhite], 1 << 3);
  EXPECT_EQ(info.single_file_square[SideWhite], FileD | (7 << 4));
  EXPECT_EQ(info.pawn_flags[SideWhite], 0);

  // Black's h-pawns on h6 and h4: the most advanced (h4, relative rank 8) is recorded.
  info = pawn_of("4k3/8/7p/8/7p/8/8/4K3 b - - 0 1");
  EXPECT_EQ(info.single_file_square[SideBlack], FileH | (8 << 4));
  EXPECT_EQ(info.passed_files[SideBlack], 1 << 7);

  // An enemy pawn on a neighbouring file in front of the rearmost pawn cancels it.
  info = pawn_of("4k3/8/6p1/8/8/8/7P/4K3 w - - 0 1");
  EXPECT_EQ(info.single_file_square[SideWhite], 0);
  // One beside the rearmost pawn (not in front) does not.
  info = pawn_of("4k3/8/8/8/8/8/6pP/4K3 w - - 0 1");
  EXPECT_EQ(info.single_file_square[SideWhite], FileH | (5 << 4));
  // Pawns on two files: none.
  info = pawn_of("4k3/8/8/8/8/8/P6P/4K3 w - - 0 1");
  EXPECT_EQ(info.single_file_square[SideWhite], 0);
  EXPECT_EQ(info.passed_files[SideWhite], (1 << 0) | (1 << 7));
}

TEST(PawnCompute, ZeroWeightKeepsTheFacts) {
  eval_test_weights(100, 100, 100, 0);
  pawn_info_t info = pawn_of("4k3/8/8/8/8/2P5/2P5/4K3 w - - 0 1");
  EXPECT_EQ(info.opening, 0);
  EXPECT_EQ(info.endgame, 0);
  EXPECT_EQ(info.passed_files[SideWhite], 1 << 2);
  EXPECT_EQ(info.pawn_flags[SideWhite], PawnOnSecondRank);
  EXPECT_EQ(info.single_file_square[SideWhite], FileC | (6 << 4));
}

TEST(PawnProbe, CachesByPawnKey) {
  eval_test_weights();
  static board_t board;
  board_from_fen(&board, "4k3/8/8/8/3P4/8/8/4K3 w - - 0 1");
  pawn_info_t first, second;
  pawn_probe(&first, &board);
  EXPECT_EQ(first.hash_check, static_cast<uint32_t>(board.pawn_key >> 32));
  EXPECT_EQ(first.opening, -20);
  // A stale entry under the same key is returned as it stands: the probe does not recompute.
  Pawn.table[static_cast<uint32_t>(board.pawn_key) & Pawn.mask].opening = 123;
  pawn_probe(&second, &board);
  EXPECT_EQ(second.opening, 123);
}

}  // namespace
