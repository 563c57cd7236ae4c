// quillfin-tool perft, key and see, run as built programs through pipes.
#include <gtest/gtest.h>

#include <algorithm>

#include "test_support.h"

namespace {

// One string, so the whole FEN reaches the tool as a single argument.
std::string StartFenText() { return "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"; }

}  // namespace

TEST(ToolPerft, PrintsRootMovesInGenerationOrderThenTheTotal) {
  const run_result_t result = run_tool({"perft", "2"});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> lines = split_lines(result.out);
  // ASSERT rather than EXPECT, because the indexing below would read past the end of a shorter
  // vector. The 22 lines are 20 root moves, a blank line and the total.
  ASSERT_EQ(lines.size(), 22u);
  EXPECT_EQ(lines[0], "b1a3: 20");
  EXPECT_EQ(lines[4], "a2a3: 20");
  EXPECT_EQ(lines[19], "h2h4: 20");
  EXPECT_EQ(lines[20], "");
  // Black has 20 replies to each of White's 20 first moves, so 20 * 20 = 400.
  EXPECT_EQ(lines[21], "Nodes searched: 400");
  EXPECT_EQ(result.err, "");
}

TEST(ToolPerft, FenAsSeparateArgumentsOrAsOne) {
  const std::string fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
  const run_result_t one = run_tool({"perft", "3", fen});
  const run_result_t split =
      run_tool({"perft", "3", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R", "w",
                "KQkq", "-", "0", "1"});
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(one.out, split.out);
  const std::vector<std::string> lines = split_lines(one.out);
  // 48 root moves, then the blank line and the total.
  ASSERT_EQ(lines.size(), 48u + 2u);
  EXPECT_EQ(lines.back(), "Nodes searched: 97862");
}

TEST(ToolPerft, Chess960ReadsRookFilesAndWritesCastlesAsKingTakesRook) {
  // A standard position gives the same counts, with its castles written e1h1 and e1a1.
  const std::string fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
  const run_result_t standard = run_tool({"perft", "3", fen});
  const run_result_t x_fen = run_tool({"perft", "--chess960", "3", fen});
  // HAha names the rooks' files, h and a, and so grants the same rights as KQkq here.
  const run_result_t shredder =
      run_tool({"perft", "--chess960", "3",
                "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w HAha - 0 1"});
  ASSERT_EQ(x_fen.status, 0) << x_fen.err;
  EXPECT_EQ(x_fen.out, shredder.out);
  std::string renamed = standard.out;
  // Old and new labels are both five characters, so the counts after them stay in place. The colon
  // ties the match to a move label. If a castle were missing from the output, find() would give
  // npos and replace() would throw, which also fails the test.
  renamed.replace(renamed.find("e1g1:"), 5, "e1h1:");
  renamed.replace(renamed.find("e1c1:"), 5, "e1a1:");
  // Comparing the whole text also requires the castles to keep their places in the move order.
  EXPECT_EQ(x_fen.out, renamed);

  // King f1 between rooks e1 and g1: the king-side castle is f1g1, a swap.
  const run_result_t swap =
      run_tool({"perft", "--chess960", "1", "nqbbrkrn/pppppppp/8/8/8/8/PPPPPPPP/NQBBRKRN", "w",
                "GEge", "-", "0", "1"});
  ASSERT_EQ(swap.status, 0) << swap.err;
  const std::vector<std::string> lines = split_lines(swap.out);
  // At depth 1 each root move counts as one node. The queen-side castle is absent because bishops
  // stand on c1 and d1, where king and rook would land.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "f1g1: 1"), lines.end()) << swap.out;
  EXPECT_EQ(lines.back(), "Nodes searched: 19");  // 16 pawn moves, Nb3, Ng3 and the castle
}

TEST(ToolKeyAndSee, PrintTheirValues) {
  const run_result_t key =
      run_tool({"key", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", "w", "KQkq", "-", "0", "1"});
  EXPECT_EQ(key.status, 0);
  EXPECT_EQ(key.out, "0x463b96181691fc9c\n");
  // White's pawn on e5 can really take on f6, so the en passant square matters in this position.
  const run_result_t ep =
      run_tool({"key", "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3"});
  EXPECT_EQ(ep.out, "0x22a48b5a8e47ff78\n");
  const run_result_t see =
      run_tool({"see", "6k1/8/2p2n2/3q4/4PN2/8/8/3R2K1", "w", "-", "-", "0", "1", "f4d5"});
  EXPECT_EQ(see.status, 0) << see.err;
  EXPECT_EQ(see.out, "1000\n");
  // The queen wins the d5 pawn and is lost to the c6 pawn with nothing left to recapture: pawn
  // minus queen is -900.
  const run_result_t negative = run_tool({"see", "4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", "d1d5"});
  EXPECT_EQ(negative.out, "-900\n");
}

TEST(ToolKeySeeAndEval, ReadChess960FensWithTheFlag) {
  // Rook files or KQkq for the same rights: the same key, with the castling terms of
  // standard chess; without the rights another key.
  const char* const start = "nqbbrkrn/pppppppp/8/8/8/8/PPPPPPPP/NQBBRKRN";
  const run_result_t shredder = run_tool({"key", "--chess960", start, "w", "GEge", "-", "0", "1"});
  const run_result_t x_fen = run_tool({"key", "--chess960", start, "w", "KQkq", "-", "0", "1"});
  const run_result_t none = run_tool({"key", "--chess960", start, "w", "-", "-", "0", "1"});
  ASSERT_EQ(shredder.status, 0) << shredder.err;
  EXPECT_EQ(shredder.out, x_fen.out);
  EXPECT_NE(shredder.out, none.out);
  // For the standard start the flag must leave the key unchanged.
  EXPECT_EQ(run_tool({"key", "--chess960", StartFenText()}).out,
            run_tool({"key", StartFenText()}).out);

  // The castle that lands on its own rook's square is no capture.
  const run_result_t see =
      run_tool({"see", "--chess960", start, "w", "GEge", "-", "0", "1", "f1g1"});
  EXPECT_EQ(see.status, 0) << see.err;
  EXPECT_EQ(see.out, "0\n");

  const run_result_t eval = run_tool({"eval", "--classic", "--chess960", start, "w", "GEge", "-", "0", "1"});
  ASSERT_EQ(eval.status, 0) << eval.err;
  EXPECT_EQ(split_lines(eval.out).back(), "eval 0");  // a symmetric start

  // Without the flag the rook files are a bad FEN, as ever.
  const run_result_t standard = run_tool({"eval", start, "w", "GEge", "-", "0", "1"});
  EXPECT_EQ(standard.status, 1);
  // The position is a zero-based offset into the FEN fields joined by single spaces: 43 characters
  // of board, a space, "w" at 44, a space, then the "G" at 46.
  EXPECT_EQ(standard.err, "board_from_fen(): bad FEN (pos=46)\n");
}

TEST(ToolArguments, BadArgumentsPrintOneUsageLineAndExitTwo) {
  // Covers missing commands, depths, FENs and moves, and depths that are not numbers, are
  // negative, have trailing text or are too large for 32 bits. The last three give a sound FEN
  // with an unplayable move: e2e5 is out of a pawn's reach, e2 is incomplete, and e7e5 moves a
  // black pawn on White's turn.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"nonsense"},
      {"perft"},
      {"perft", "x"},
      {"perft", "-1"},
      {"perft", "3x"},
      {"perft", "99999999999"},
      {"perft", "--chess960"},
      {"perft", "--chess960", "x"},
      {"key", "--chess960"},
      {"see", "--chess960", StartFenText()},
      {"eval", "--chess960"},
      {"key"},
      {"see", "e2e4"},
      {"see", StartFenText(), "e2e5"},
      {"see", StartFenText(), "e2"},
      {"see", StartFenText(), "e7e5"},
  };
  for (const std::vector<std::string>& args : cases) {
    const run_result_t result = run_tool(args);
    // Names the failing case in the messages, since all the cases share these checks.
    std::string joined;
    for (const std::string& a : args) joined += a + " ";
    EXPECT_EQ(result.status, 2) << joined;
    EXPECT_EQ(result.out, "") << joined;
    const std::vector<std::string> lines = split_lines(result.err);
    EXPECT_EQ(lines.size(), 1u) << joined << ": " << result.err;
  }
}

TEST(ToolArguments, BadFenEndsLikeTheEngine) {
  const run_result_t result =
      run_tool({"perft", "1", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", "x"});
  // A bad FEN exits with 1, unlike the 2 of a usage error. Offset 44 is the "x" where the side to
  // move belongs, just after the 43-character board and a space.
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "board_from_fen(): bad FEN (pos=44)\n");
  EXPECT_EQ(result.out, "");
}
