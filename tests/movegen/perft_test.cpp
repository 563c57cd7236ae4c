// Leaf counts of the legal move tree against the reference counts of tests/data/perft.epd.
// Every position is run to the depths whose counts stay small; QUILLFIN_DEEP_PERFT=1 runs
// every depth the file lists (about a minute in a release build).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "board/board_support.h"
#include "test_support.h"
#include "tools/perft.h"

namespace {

struct perft_case_t {
  std::string fen;
  std::vector<std::pair<int, uint64_t>> counts;  // depth, leaves
};

std::vector<perft_case_t> read_cases() {
  std::ifstream epd(test_data_path("perft.epd"));
  std::vector<perft_case_t> cases;
  std::string line;
  while (std::getline(epd, line)) {
    perft_case_t c;
    size_t pos = line.find(" ;");
    c.fen = line.substr(0, pos);
    while (pos != std::string::npos) {
      const size_t next = line.find(" ;", pos + 2);
      std::istringstream field(
          line.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2));
      std::string depth;
      uint64_t count = 0;
      field >> depth >> count;
      c.counts.emplace_back(std::atoi(depth.c_str() + 1), count);
      pos = next;
    }
    cases.push_back(c);
  }
  return cases;
}

bool deep_perft() {
  const char* deep = std::getenv("QUILLFIN_DEEP_PERFT");
  return deep != nullptr && std::string(deep) == "1";
}

}  // namespace

TEST(Perft, MatchesTheReferenceCounts) {
  const std::vector<perft_case_t> cases = read_cases();
  ASSERT_GT(cases.size(), 50u);
  const uint64_t limit = deep_perft() ? UINT64_MAX : 2000000;
  uint64_t total = 0;
  for (const perft_case_t& c : cases) {
    auto board = board_make(c.fen);
    for (const auto& [depth, count] : c.counts) {
      if (count > limit && depth > 3) continue;
      EXPECT_EQ(perft(board.get(), depth), count) << c.fen << " depth " << depth;
      total += count;
    }
    EXPECT_TRUE(board_is_ok(board.get()));
  }
  EXPECT_GT(total, 10000000u);
}
