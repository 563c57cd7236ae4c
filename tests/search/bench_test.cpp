// quillfin-tool bench: the fixed position list searched to one depth; the node total is
// the engine's signature, so it must come out the same on every run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

long long value_after(const std::string& line, const std::string& prefix) {
  EXPECT_EQ(line.compare(0, prefix.size(), prefix), 0) << line;
  return atoll(line.c_str() + prefix.size());
}

TEST(Bench, SameNodeTotalOnEveryRunAndTheThreeClosingLines) {
  run_result_t first = run_tool({"bench", "4"}, 120000);
  run_result_t second = run_tool({"bench", "4"}, 120000);
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_EQ(second.status, 0) << second.err;
  std::vector<std::string> lines = split_lines(first.out);
  std::vector<std::string> again = split_lines(second.out);
  ASSERT_GE(lines.size(), 34u);

  const std::string& total = lines[lines.size() - 2];
  long long nodes = value_after(total, "Nodes searched: ");
  EXPECT_EQ(total, again[again.size() - 2]);
  value_after(lines[lines.size() - 3], "Total time (ms): ");
  value_after(lines[lines.size() - 1], "Nodes/second: ");

  // One line per position, at least 30, whose node counts add up to the total.
  long long sum = 0;
  int positions = 0;
  for (const std::string& line : lines) {
    size_t at = line.find(" nodes ");
    if (line.find("bestmove") == std::string::npos || at == std::string::npos) continue;
    sum += atoll(line.c_str() + at + 7);
    positions++;
  }
  EXPECT_GE(positions, 30);
  EXPECT_EQ(sum, nodes);
  EXPECT_GT(nodes, 0);
}

// The README's signatures: the node totals of the default bench with the hand-written
// evaluation ("Use NNUE" off), for the default search and for the classic search ("Classic
// Search" on, the search every rule of the original search is checked against); the
// network's totals are pinned beside the network's tests. A change that alters a search or
// the evaluation on purpose updates its number (and the README) and says so in its commit;
// any other change must leave them as they are.
TEST(Bench, NodeTotalsAreTheSignatures) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the full bench takes minutes in the sanitizer build; the other builds pin it";
#endif
  struct signature_case_t {
    std::vector<std::string> args;
    const char* total;
  };
  const signature_case_t cases[] = {
      {{"bench", "Use NNUE=false"}, "Nodes searched: 1689474"},
      {{"bench", "Classic Search=true", "Use NNUE=false"}, "Nodes searched: 11038035"},
  };
  for (const signature_case_t& c : cases) {
    SCOPED_TRACE(c.args[1]);
    run_result_t run = run_tool(c.args, 280000);
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines = split_lines(run.out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], c.total);
  }
}

// Several threads: every position still searched to the depth, but the closing lines give
// the time and the speed only, since the node total is no signature then.
TEST(Bench, SeveralThreadsReportTimeAndSpeedWithoutASignature) {
  run_result_t run = run_tool({"bench", "5", "3"}, 120000);
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> lines = split_lines(run.out);
  ASSERT_GE(lines.size(), 36u);
  int positions = 0;
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("Nodes searched"), std::string::npos) << line;
    if (line.find("bestmove") == std::string::npos) continue;
    EXPECT_NE(line.find(" time "), std::string::npos) << line;
    EXPECT_EQ(line.find("bestmove 0000"), std::string::npos) << line;
    positions++;
  }
  EXPECT_EQ(positions, 32);
  EXPECT_EQ(lines[lines.size() - 3], "Threads: 3");
  value_after(lines[lines.size() - 2], "Total time (ms): ");
  EXPECT_GT(value_after(lines[lines.size() - 1], "Nodes/second: "), 0);
}

// Settings go through the engine's own setoption before the run: one that changes the
// search changes the node total, and a name or value the engine does not take is refused.
TEST(Bench, SettingsReachTheSearchAndBadOnesAreRefused) {
  run_result_t plain = run_tool({"bench", "4"}, 120000);
  run_result_t never = run_tool({"bench", "4", "1", "NullMove Pruning=Never", "Hash=32"}, 120000);
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(never.status, 0) << never.err;
  std::vector<std::string> a = split_lines(plain.out);
  std::vector<std::string> b = split_lines(never.out);
  ASSERT_GE(a.size(), 2u);
  ASSERT_GE(b.size(), 2u);
  EXPECT_NE(value_after(a[a.size() - 2], "Nodes searched: "),
            value_after(b[b.size() - 2], "Nodes searched: "));

  struct bad_case_t {
    std::vector<std::string> args;
    std::string err;
  };
  const bad_case_t bad[] = {
      {{"bench", "Hashes=32"}, "quillfin-tool bench: no option is named \"Hashes\"\n"},
      {{"bench", "3", "=1"}, "quillfin-tool bench: no option is named \"\"\n"},
      {{"bench", "Hash=2"},
       "quillfin-tool bench: \"Hash=2\": the option does not take this value\n"},
      {{"bench", "3", "1", "Ponder=maybe"},
       "quillfin-tool bench: \"Ponder=maybe\": the option does not take this value\n"},
  };
  for (const bad_case_t& c : bad) {
    run_result_t run = run_tool(c.args);
    EXPECT_EQ(run.status, 2) << c.args.back();
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
  }
}

TEST(Bench, BadDepthOrThreadCountIsAUsageError) {
  const std::vector<std::string> bad[] = {{"bench", "0"},           {"bench", "64"},
                                          {"bench", "x"},           {"bench", "3", "0"},
                                          {"bench", "3", "257"},    {"bench", "3", "4", "5"},
                                          {"bench", "Hash=32", "3"}};
  for (const std::vector<std::string>& args : bad) {
    run_result_t run = run_tool(args);
    EXPECT_EQ(run.status, 2) << args.back();
    EXPECT_EQ(run.err, "usage: quillfin-tool bench [DEPTH] [THREADS] [NAME=VALUE...]\n");
  }
}

}  // namespace
