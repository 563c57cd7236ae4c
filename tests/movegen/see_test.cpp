// Static exchange values of chosen exchanges.
#include <gtest/gtest.h>

#include "board/board_support.h"
#include "movegen/see.h"

// Plays one move per table row through see_move and compares the material balance of the exchange
// on its destination square, covering recaptures, uncovered sliders, en passant, promotions and
// king captures.
TEST(See, ExchangeValues) {
  struct case_t {
    const char* fen;
    const char* move;
    // Balance for the side making the move, negative when it loses material; the rows work out
    // with pawn 100, knight and bishop 325, rook 500, queen 1000, king 10000.
    int value;
    const char* what;
  };
  // Neither side may stop early: e4d5 with the queen on a2 gives 325 - 100 + 500 - 1000 = -275. A
  // promotion adds queen less pawn, so b1b8 gives 325 - 500 + 500 + 900 = 1225.
  const case_t cases[] = {
      {StartFen, "e2e4", 0, "quiet move to an unattacked square"},
      {"4k3/8/8/3r4/8/4N3/8/4K3 w - - 0 1", "e3d5", 500, "undefended rook"},
      {"4k3/8/2p5/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", 0, "pawn for pawn"},
      {"4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", -900, "queen for a defended pawn"},
      {"4k3/8/2p5/R2p4/8/8/8/3QK3 w - - 0 1", "d1d5", -800, "and a rook bears on it"},
      {"6k1/8/2p2n2/3q4/4PN2/8/8/3R2K1 w - - 0 1", "f4d5", 1000, "all recaptures cancel"},
      {"3r4/8/4k3/q2n4/4P3/8/Q7/7K w - - 0 1", "e4d5", -275, "played out to the end"},
      {"3r2k1/8/8/3p4/8/8/3R4/3R2K1 w - - 0 1", "d2d5", 100, "rook behind the capturing rook"},
      // Nxd5 Bxd5 Rxd5 Qxd5, the queen uncovered behind the recapturing bishop; the loop
      // plays the captures out to the end: 100 - 325 + 325 - 500.
      {"q5k1/1b6/8/3p4/5N2/8/8/3R2K1 w - - 0 1", "f4d5", -400, "queen behind a recapturer"},
      {"3r2k1/8/8/3pP3/8/8/8/3R2K1 w - d6 0 1", "e5d6", 500, "en passant, rook behind the pawn"},
      {"r6k/1P6/8/8/8/8/8/K7 w - - 0 1", "b7a8q", 1400, "promotion capturing a rook"},
      {"7k/1P6/8/8/8/8/8/K7 w - - 0 1", "b7b8n", 225, "quiet promotion to a knight"},
      {"1nr3k1/P7/8/8/8/8/8/1R4K1 w - - 0 1", "b1b8", 1225, "pawn recaptures and promotes"},
      {"3r2k1/8/8/8/8/8/3n4/4K3 w - - 0 1", "e1d2", 325 - 10000, "king onto a defended square"},
      {"3r2k1/8/8/8/8/8/3n4/3RK3 w - - 0 1", "e1d2", 325 - 10000,
       "the exchange ends with the king"},
      {"4k3/8/8/8/3p4/8/8/3RK3 b - - 0 1", "d4d3", -100, "black pawn steps onto the rook's file"},
  };
  for (const case_t& c : cases) {
    auto board = board_make(c.fen);
    const int move = move_from_text(c.move, board.get());
    // A move text that fails to resolve ends the whole test here, before see_move gets it; a wrong
    // value below lets later rows run.
    ASSERT_NE(move, NoMove) << c.what;
    EXPECT_EQ(see_move(move, board.get()), c.value) << c.what << ": " << c.fen << " " << c.move;
  }
}
