// The default bench, with the built-in network: its node total is the engine's signature,
// the same in every build (the kernels' paths give the same values); so is the classic
// search's with the network. With the network off the hand-written evaluation's signatures
// hold (Bench.NodeTotalsAreTheSignatures).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nnue/network.h"
#include "test_support.h"

TEST(NetworkBench, NodeTotalIsTheNetworksSignature) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the full bench takes minutes in the sanitizer build; the other builds pin it";
#endif
  if (network_builtin_name()[0] == '\0') GTEST_SKIP() << "built without a network";
  ASSERT_STREQ(network_builtin_name(), "quillfin-70d256113f9f.nnue")
      << "a new network has a new signature";
  struct signature_case_t {
    std::vector<std::string> args;
    const char* total;
  };
  const signature_case_t cases[] = {
      {{"bench"}, "Nodes searched: 1248501"},
      {{"bench", "Classic Search=true"}, "Nodes searched: 11513100"},
  };
  for (const signature_case_t& c : cases) {
    SCOPED_TRACE(c.args.back());
    run_result_t on = run_tool(c.args, 280000);
    ASSERT_EQ(on.status, 0) << on.err;
    std::vector<std::string> lines = split_lines(on.out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], c.total);
  }
}
