// The whole road from nothing to a network, as CI runs it in seconds: datagen plays a few
// tiny games, train fits a tiny network to them, and the engine loads the file, says so,
// and searches with it; a file it refuses leaves the network it had.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "test_support.h"

namespace {

// Drives quillfin-tool and the engine by their command lines and judges them by exit status and
// printed text. The first test is a chain: the games file goes to the trainer, and the network
// path read from the trainer's output goes into the engine's script, so a step that later ones
// rest on is checked with ASSERT and ends the test. Its files lie in one temporary folder, removed
// by the destructor on an early return too. The second test stands apart and compares what eval
// prints with and without a flag.
struct temp_folder_t {
  std::string path;
  temp_folder_t() {
    // mkdtemp writes the chosen letters over the X's, so the name must be a writable array and is
    // copied to path only afterwards.
    char name[] = "/tmp/quillfin-e2e-XXXXXX";
    EXPECT_NE(mkdtemp(name), nullptr);
    path = name;
  }
  ~temp_folder_t() {
    const std::string command = "rm -rf '" + path + "'";
    EXPECT_EQ(system(command.c_str()), 0);
  }
};

// Gives the first matching line, or "" when there is none, so callers test for a missing line by
// comparing with "".
std::string line_with(const std::string& text, const std::string& part) {
  for (const std::string& line : split_lines(text))
    if (line.find(part) != std::string::npos) return line;
  return "";
}

}  // namespace

TEST(EndToEnd, DataThenTrainingThenTheEngineUsesTheNetwork) {
  temp_folder_t folder;
  const std::string data = folder.path + "/games.bin";
  run_result_t gen =
      run_tool({"datagen", "--out", data, "--engine", QUILLFIN_ENGINE, "--games", "4", "--nodes",
                "300", "--threads", "2", "--hash", "1", "--max-plies", "100", "--seed", "7"});
  ASSERT_EQ(gen.status, 0) << gen.err;
  EXPECT_NE(line_with(gen.out, "datagen: games 4 positions"), "") << gen.out;
  struct stat info;
  ASSERT_EQ(stat(data.c_str(), &info), 0);
  // Checked before the remainder below, which an empty file would pass, since 0 % 32 is 0.
  ASSERT_GT(info.st_size, 0);
  EXPECT_EQ(info.st_size % 32, 0);

  run_result_t train = run_tool({"train", "--out", folder.path, "--hidden", "16", "--epochs", "3",
                                 "--batch", "64", "--threads", "2", data});
  ASSERT_EQ(train.status, 0) << train.err;
  EXPECT_NE(line_with(train.out, "epoch 3/3  train loss"), "") << train.out;
  const std::string wrote = line_with(train.out, "train: wrote ");
  ASSERT_NE(wrote, "") << train.out;
  const size_t start = wrote.find(folder.path + "/quillfin-");
  ASSERT_NE(start, std::string::npos) << wrote;
  // The path runs from the folder's name to the next space; if no space follows, the huge count is
  // cut at the end of the line.
  const std::string net = wrote.substr(start, wrote.find(' ', start) - start);

  // The second EvalFile names the games file, which exists, so the refusal must come from its
  // contents and not from a failed open.
  run_result_t engine =
      run_engine("uci\nsetoption name EvalFile value " + net +
                 "\nsetoption name Use NNUE value true\n"
                 "isready\nposition startpos\ngo depth 3\nsetoption name EvalFile value " +
                 folder.path + "/games.bin\nisready\nquit\n");
  ASSERT_EQ(engine.status, 0) << engine.err;
  EXPECT_NE(line_with(engine.out, "info string network " + net + " (768x16"), "") << engine.out;
  EXPECT_NE(line_with(engine.out, "bestmove "), "") << engine.out;
  const std::string refused = line_with(engine.out, "games.bin refused");
  // Without a refusal line the string is empty, the search gives npos, and this fails as well.
  EXPECT_NE(refused.find("not a Quillfin network file; still using " + net), std::string::npos)
      << engine.out;
}

// "--classic" prints the hand-written evaluation's terms whatever "Use NNUE" says; without it
// the tool prints what the engine evaluates with by default.
TEST(EvalTool, ClassicPrintsTheHandWrittenTermsWhateverTheDefault) {
  const std::string fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
  run_result_t classic = run_tool({"eval", "--classic", fen});
  ASSERT_EQ(classic.status, 0) << classic.err;
  const std::vector<std::string> lines = split_lines(classic.out);
  ASSERT_EQ(lines.size(), 12u) << classic.out;
  EXPECT_EQ(lines[0].compare(0, 9, "material "), 0) << classic.out;
  EXPECT_EQ(lines.back().compare(0, 5, "eval "), 0) << classic.out;
  EXPECT_EQ(run_tool({"eval", "--classic", "--chess960", fen}).out, classic.out);

  run_result_t plain = run_tool({"eval", fen});
  ASSERT_EQ(plain.status, 0) << plain.err;
  run_result_t uci = run_engine("uci\nquit\n");
  // The engine's own option line tells which default this build has, and so which of the two
  // outputs eval must print.
  if (uci.out.find("option name Use NNUE type check default true") != std::string::npos) {
    const std::vector<std::string> net = split_lines(plain.out);
    ASSERT_EQ(net.size(), 3u) << plain.out;
    EXPECT_EQ(net[0].compare(0, 8, "network "), 0) << plain.out;
    EXPECT_EQ(net[1].compare(0, 14, "network value "), 0) << plain.out;
  } else {
    EXPECT_EQ(plain.out, classic.out);
  }
}
