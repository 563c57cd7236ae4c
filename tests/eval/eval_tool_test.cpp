// quillfin-tool eval, run through pipes as a developer runs it.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

// The number after `prefix` on the line that starts with it, or a sentinel.
int value_after(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const std::string& line : lines)
    if (line.compare(0, prefix.size(), prefix) == 0) return std::stoi(line.substr(prefix.size()));
  return -99999;
}

TEST(EvalTool, PrintsTheTermsAndEndsWithTheValue) {
  run_result_t r =
      run_tool({"eval", "--classic", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R", "w",
                "KQkq", "-", "0", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines = split_lines(r.out);
  ASSERT_FALSE(lines.empty());
  const char* heads[] = {"material ",    "piece-square ", "pawns ",    "pieces ",
                         "king safety ", "passed pawns ", "patterns ", "total ",
                         "phase ",       "scale white ",  "blend ",    "eval "};
  ASSERT_EQ(lines.size(), sizeof heads / sizeof heads[0]) << r.out;
  for (size_t i = 0; i < lines.size(); i++)
    EXPECT_EQ(lines[i].compare(0, std::strlen(heads[i]), heads[i]), 0) << lines[i];
  EXPECT_EQ(lines.back(), "eval " + std::to_string(value_after(lines, "blend ")));  // full scales

  // The same FEN as one argument gives the same text; with Black to move the value turns.
  run_result_t one =
      run_tool({"eval", "--classic",
                "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"});
  EXPECT_EQ(one.out, r.out);
  run_result_t black =
      run_tool({"eval", "--classic",
                "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1"});
  EXPECT_EQ(value_after(split_lines(black.out), "eval "), -value_after(lines, "eval "));
}

TEST(EvalTool, KnownValues) {
  run_result_t r =
      run_tool({"eval", "--classic", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(split_lines(r.out).back(), "eval 0");
  // Rook against rook: both scales 0, the value 0 although the terms are not.
  r = run_tool({"eval", "--classic", "r3k3/8/8/8/8/8/8/4K2R w - - 0 1"});
  std::vector<std::string> lines = split_lines(r.out);
  EXPECT_EQ(lines.back(), "eval 0");
  EXPECT_NE(value_after(lines, "blend "), 0);
  bool found = false;
  for (const std::string& line : lines) found = found || line == "scale white 0 black 0";
  EXPECT_TRUE(found) << r.out;
}

TEST(EvalTool, BadInput) {
  run_result_t r = run_tool({"eval"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("usage: quillfin-tool eval [--chess960] [--classic] FEN"), std::string::npos)
      << r.err;
  r = run_tool({"eval", "8/8/8/8/8/8/8/8 w - - 0 1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "board_init_list(): illegal position\n");
}

}  // namespace
