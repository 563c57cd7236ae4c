// Material: recognizer ids, flags, the scale rules, phase and the weighted balance.
#include <gtest/gtest.h>

#include "eval_support.h"

namespace {

// Builds positions from FEN and checks the material record computed for them: the ending id, the
// flags, the scale of each side, the phase and the balance as White minus Black. The helper calls
// material_compute directly, while the last test goes through material_get_info and reads the
// shared table. The weights are state that outlives a test, so each test sets them with
// eval_test_weights before it computes anything. The static board is overwritten by each call, but
// the record comes back by value and stays valid.
material_info_t material_of(const char* fen) {
  static board_t board;
  board_from_fen(&board, fen);
  material_info_t info;
  material_compute(&info, &board);
  return info;
}

TEST(Material, InitialPosition) {
  eval_test_weights();
  material_info_t info = material_of("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  EXPECT_EQ(info.recognizer, EgNone);
  EXPECT_EQ(info.node_flags, 0);
  EXPECT_EQ(info.colour_flags[SideWhite], ColourKingSafety);
  EXPECT_EQ(info.colour_flags[SideBlack], ColourKingSafety);
  EXPECT_EQ(info.scale[SideWhite], 16);
  EXPECT_EQ(info.scale[SideBlack], 16);
  // Phase 0 stands for the full initial material and 256 for bare kings, so it grows as pieces
  // leave the board.
  EXPECT_EQ(info.phase, 0);
  EXPECT_EQ(info.opening, 0);
  EXPECT_EQ(info.endgame, 0);
}

struct id_case_t {
  const char* fen;
  int id;
};

// The ids name White's men first, so each unequal ending needs a row for either colour: a bishop
// on c1 gives EgKBK, the same bishop with Black gives EgKKB.
TEST(Material, RecognizerIds) {
  eval_test_weights();
  const id_case_t cases[] = {
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", EgKK},
      {"4k3/8/8/8/8/8/8/2B1K3 w - - 0 1", EgKBK},
      {"2b1k3/8/8/8/8/8/8/4K3 w - - 0 1", EgKKB},
      {"4k3/8/8/8/8/8/8/1N2K3 w - - 0 1", EgKNK},
      {"1n2k3/8/8/8/8/8/8/4K3 w - - 0 1", EgKKN},
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", EgKPK},
      {"4k3/4p3/8/8/8/8/8/4K3 w - - 0 1", EgKKP},
      {"3qk3/8/8/8/8/8/8/3QK3 w - - 0 1", EgKQKQ},
      {"4k3/4p3/8/8/8/8/8/3QK3 w - - 0 1", EgKQKP},
      {"3qk3/8/8/8/8/8/4P3/4K3 w - - 0 1", EgKPKQ},
      {"r3k3/8/8/8/8/8/8/R3K3 w - - 0 1", EgKRKR},
      {"4k3/4p3/8/8/8/8/8/R3K3 w - - 0 1", EgKRKP},
      {"r3k3/8/8/8/8/8/4P3/4K3 w - - 0 1", EgKPKR},
      {"2b1k3/8/8/8/8/8/8/2B1K3 w - - 0 1", EgKBKB},
      {"4k3/4p3/8/8/8/8/8/2B1K3 w - - 0 1", EgKBKP},
      {"2b1k3/8/8/8/8/8/4P3/4K3 w - - 0 1", EgKPKB},
      {"4k3/8/8/8/8/8/4P3/2B1K3 w - - 0 1", EgKBPK},
      {"2b1k3/4p3/8/8/8/8/8/4K3 w - - 0 1", EgKKBP},
      {"1n2k3/8/8/8/8/8/8/1N2K3 w - - 0 1", EgKNKN},
      {"4k3/4p3/8/8/8/8/8/1N2K3 w - - 0 1", EgKNKP},
      {"1n2k3/8/8/8/8/8/4P3/4K3 w - - 0 1", EgKPKN},
      {"4k3/8/8/8/8/8/4P3/1N2K3 w - - 0 1", EgKNPK},
      {"1n2k3/4p3/8/8/8/8/8/4K3 w - - 0 1", EgKKNP},
      {"r3k3/8/8/8/8/8/4P3/R3K3 w - - 0 1", EgKRPKR},
      {"r3k3/4p3/8/8/8/8/8/R3K3 w - - 0 1", EgKRKRP},
      {"2b1k3/8/8/8/8/8/4P3/2B1K3 w - - 0 1", EgKBPKB},
      {"2b1k3/4p3/8/8/8/8/8/2B1K3 w - - 0 1", EgKBKBP},
      // Near misses: one man more or another kind.
      {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", EgNone},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", EgNone},
      {"4k3/8/8/8/8/8/3PP3/4K3 w - - 0 1", EgNone},
      {"4k3/8/8/8/8/8/8/1NB1K3 w - - 0 1", EgNone},
      {"r3k3/8/8/8/8/8/4P3/R2BK3 w - - 0 1", EgNone},
      {"1n2k3/8/8/8/8/8/8/2B1K3 w - - 0 1", EgNone},
  };
  for (const id_case_t& c : cases) EXPECT_EQ(material_of(c.fen).recognizer, c.id) << c.fen;
}

// Expected scales for the two sides, where 16 is full, as the initial position shows, and 0
// cancels the value.
struct scale_case_t {
  const char* fen;
  int white;
  int black;
};

// The two scales are independent, so each row pins both. In rook and pawn against rook White keeps
// 16 because it has the pawn, while Black, with a rook and no pawn, drops to 2.
TEST(Material, ScaleRules) {
  eval_test_weights();
  const scale_case_t cases[] = {
      {"r3k3/8/8/8/8/8/8/R3K3 w - - 0 1", 0, 0},       // KRKR: both 0
      {"3qk3/8/8/8/8/8/8/3QK3 w - - 0 1", 0, 0},       // KQKQ: both 0
      {"r3k3/8/8/8/8/8/4P3/R3K3 w - - 0 1", 16, 2},    // KRPKR: rule 4, rule 8
      {"1nb1k3/8/8/8/8/8/4P3/R3K3 w - - 0 1", 8, 2},   // KRPKBN: rule 2
      {"4k3/4p3/8/8/8/8/8/1N1NK3 w - - 0 1", 1, 8},    // KNNKP: rule 6, rule 2
      {"4k3/8/8/8/8/8/8/1N1NK3 w - - 0 1", 0, 2},      // KNNK: rule 6 without pawns
      {"4k3/8/8/8/8/8/8/2B1K3 w - - 0 1", 0, 2},       // KBK: rule 5
      {"1n2k3/8/8/8/8/8/8/2BBK3 w - - 0 1", 8, 0},     // bishop pair against a knight: rule 7
      {"4k3/8/8/8/8/8/3PP3/4K3 w - - 0 1", 16, 2},     // two pawns: rule 1
      {"1n2k3/8/8/8/8/8/4P3/2B1K3 w - - 0 1", 4, 0},   // one minor and a pawn against a minor
      {"r3k3/8/8/8/8/8/4P3/2B1K3 w - - 0 1", 4, 2},    // rule 4, M_S = 1; rule 8
      {"4k3/8/8/8/8/8/4P3/R3K3 w - - 0 1", 16, 2},     // rule 3: no enemy rook
      {"r3k3/8/8/8/8/8/4P3/1N1NK3 w - - 0 1", 4, 2},   // rule 4, knight pair
      {"r3k3/8/8/8/8/8/4P3/2B1K2R w - - 0 1", 16, 2},  // rule 4, M_S 3 not below 2
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 16, 2},       // rule 8: M 2 - 0 > 1
  };
  for (const scale_case_t& c : cases) {
    material_info_t info = material_of(c.fen);
    EXPECT_EQ(info.scale[SideWhite], c.white) << c.fen;
    EXPECT_EQ(info.scale[SideBlack], c.black) << c.fen;
  }
}

// Comparisons without a mask check the whole flag word, so an extra bit fails them too; those
// masked with NodeBishopsOnly judge that bit alone.
TEST(Material, NodeAndColourFlags) {
  eval_test_weights();
  EXPECT_EQ(material_of("4k3/8/8/8/8/8/8/2B1K3 w - - 0 1").node_flags, NodeDrawRecog);
  EXPECT_EQ(material_of("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1").node_flags, NodeDrawRecog);
  EXPECT_EQ(material_of("2b1k3/8/8/8/8/8/8/2B1K3 w - - 0 1").node_flags,
            NodeDrawRecog | NodeBishopsOnly);
  // This ending has its own id, EgKNKN, yet no node flag: an id does not by itself imply
  // NodeDrawRecog. The same holds for EgKRPKR on the next line.
  EXPECT_EQ(material_of("1n2k3/8/8/8/8/8/8/1N2K3 w - - 0 1").node_flags, 0);  // two minors
  EXPECT_EQ(material_of("r3k3/8/8/8/8/8/4P3/R3K3 w - - 0 1").node_flags, 0);
  // Bishops only needs pawn counts within two of each other: 4 against 0 is too many.
  EXPECT_EQ(material_of("2b1k3/8/8/8/8/8/PPP1P3/2B1K3 w - - 0 1").node_flags & NodeBishopsOnly, 0);
  // Three pawns against one differ by exactly two, the largest gap that still sets the flag.
  EXPECT_EQ(material_of("2b1k3/p7/8/8/8/8/PPP5/2B1K3 w - - 0 1").node_flags & NodeBishopsOnly,
            NodeBishopsOnly);

  // Both bishop flags need pawns beside the bishop, so Black's bare bishop earns neither.
  material_info_t info = material_of("2b1k3/8/8/8/8/8/PP6/2B1K3 w - - 0 1");
  EXPECT_EQ(info.colour_flags[SideWhite], ColourBishopPawns | ColourLoneBishopPawns);
  EXPECT_EQ(info.colour_flags[SideBlack], 0);
  // Taking away Black's bishop drops ColourLoneBishopPawns and leaves ColourBishopPawns, which
  // shows that only the former depends on the enemy's pieces.
  info = material_of("4k3/8/8/8/8/8/PP6/2B1K3 w - - 0 1");  // no enemy piece
  EXPECT_EQ(info.colour_flags[SideWhite], ColourBishopPawns);
  info = material_of("2b1k3/8/8/8/8/8/P7/1N2K3 w - - 0 1");
  EXPECT_EQ(info.colour_flags[SideWhite], ColourKnightPawn);
  info = material_of("3qk3/8/8/8/8/8/8/1N2K3 w - - 0 1");  // a lone queen is not enough
  EXPECT_EQ(info.colour_flags[SideWhite], 0);
  // The flag sits with the side whose king is under threat, not with the side that has the pieces:
  // Black's queen and knight set it for White.
  info = material_of("1n1qk3/8/8/8/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(info.colour_flags[SideWhite], ColourKingSafety);
}

// Phase is the part of 24 units that is gone, scaled to 256 with 12 added for rounding. Rook and
// queen together take 6 units, so 18 remain: (18 * 256 + 12) / 24 = 192. A knight takes 1, which
// gives 5900 / 24 = 245 after truncation.
TEST(Material, Phase) {
  eval_test_weights();
  EXPECT_EQ(material_of("4k3/8/8/8/8/8/8/R2QK3 w - - 0 1").phase, 192);
  EXPECT_EQ(material_of("4k3/8/8/8/8/8/8/4K3 w - - 0 1").phase, 256);
  EXPECT_EQ(material_of("4k3/8/8/8/8/8/8/1N2K3 w - - 0 1").phase, (23 * 256 + 12) / 24);
  // More than the initial material still counts as phase 0.
  EXPECT_EQ(material_of("qqqqkqqq/8/8/8/8/8/8/QQQQKQQQ w - - 0 1").phase, 0);
}

TEST(Material, WeightedBalance) {
  // The first argument weighs material. At 50 percent a pawn's 70 and 90 become 35 and 45; the
  // weights must be set back before the full values below are checked.
  eval_test_weights(50);
  material_info_t info = material_of("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
  EXPECT_EQ(info.opening, 35);
  EXPECT_EQ(info.endgame, 45);
  eval_test_weights();
  // Three bishops count the pair bonus once: 3 x 375 + 50, 3 x 350 + 70.
  info = material_of("4k3/8/8/8/8/8/8/1BBBK3 w - - 0 1");
  EXPECT_EQ(info.opening, 1175);
  EXPECT_EQ(info.endgame, 1120);
  // Black's pair: 2 x 375 + 50 against a knight's 350.
  info = material_of("2b1kb2/8/8/8/8/8/8/1N2K3 w - - 0 1");
  // The bonus counts for Black as well and enters with a minus sign: 2 x 375 + 50 = 800 in the
  // opening, 2 x 350 + 70 = 770 in the endgame.
  EXPECT_EQ(info.opening, 350 - 800);
  EXPECT_EQ(info.endgame, 295 - 770);
}

TEST(Material, LargeBalanceClampsInsteadOfWrapping) {
  // Seven queens and more at the heaviest weight exceed the 16-bit record.
  eval_test_weights(400);
  // Nine queens give 36000 in the opening, past 32767 on their own. In the endgame they give only
  // 9 x 3600 = 32400, so the two rooks are needed to push that sum over the limit.
  material_info_t info = material_of("4k3/8/8/8/8/8/QQQQQQQQ/R2QK2R b - - 0 1");
  EXPECT_EQ(info.opening, INT16_MAX);
  EXPECT_EQ(info.endgame, INT16_MAX);
  // Only the opening is checked here: nine black queens reach -36000, below -32768, but their
  // endgame sum of -32400 still fits.
  info = material_of("3qk3/qqqqqqqq/8/8/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(info.opening, INT16_MIN);
  // Just inside: one queen at 400 % is 4000 and 3600.
  info = material_of("4k3/8/8/8/8/8/8/3QK3 w - - 0 1");
  EXPECT_EQ(info.opening, 4000);
  EXPECT_EQ(info.endgame, 3600);
}

TEST(Material, GetInfoStoresAndHits) {
  eval_test_weights();
  static board_t board;
  board_from_fen(&board, "r3k3/8/8/8/8/8/4P3/R3K3 w - - 0 1");
  material_info_t info;
  material_get_info(&info, &board);
  EXPECT_EQ(info.recognizer, EgKRPKR);
  // The low 32 bits of the key, cut by the mask, choose the slot, and the high 32 bits are kept in
  // the entry. Keys that share a slot can therefore still be told apart by hash_check.
  const material_info_t& entry =
      Material.table[static_cast<uint32_t>(board.material_key) & Material.mask];
  EXPECT_EQ(entry.hash_check, static_cast<uint32_t>(board.material_key >> 32));
  EXPECT_EQ(entry.recognizer, EgKRPKR);
}

}  // namespace
