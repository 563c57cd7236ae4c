// The FEN reader that reports instead of ending the process (used by the fuzz targets):
// it refuses exactly what board_from_fen refuses, at the same character, and builds the
// same board for what it accepts.
#include <gtest/gtest.h>

#include "board_support.h"

namespace {

TEST(FenChecked, RefusesAtTheSameCharacterAndBuildsTheSameBoard) {
  struct checked_case_t {
    const char* fen;
    bool accepted;
    int error_pos;  // -1: the text reads, the position is illegal
  };
  const checked_case_t cases[] = {
      {"", false, 0},
      {"rnbqkbnr/ppppppp2/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, 16},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN w KQkq - 0 1", false, 42},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w QK - 0 1", false, 47},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq", false, 50},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e3 0 1", false, 52},
      {"8/8/8/8/8/8/8/8 w - -", false, -1},
      {"4k3/4R3/8/8/8/8/8/4K3 w - -", false, -1},
      {"4r2k/8/8/8/1b6/8/8/r3K3 w - - 0 1", false, -1},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", true, -1},
      {"4k3/8/8/8/4pP2/8/8/4K3 b - f3 77 1", true, -1},
      {"4k3/8/8/8/8/8/8/4K2R w K - 100000 1", true, -1},
  };
  board_test_tables();
  for (const checked_case_t& c : cases) {
    board_t checked;
    int error_pos = 12345;
    EXPECT_EQ(board_from_fen_checked(&checked, c.fen, &error_pos), c.accepted) << c.fen;
    EXPECT_EQ(error_pos, c.error_pos) << c.fen;
    if (!c.accepted) continue;
    EXPECT_TRUE(board_is_ok(&checked)) << c.fen;
    EXPECT_TRUE(board_equal(&checked, board_make(c.fen).get())) << c.fen;
  }
}

}  // namespace
