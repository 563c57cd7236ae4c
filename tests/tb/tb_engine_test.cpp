// The tablebases through the pipes, as a GUI uses them: endings played out to mate, the
// tree probe deciding a position one capture away from the tables, tbhits, and folders
// without usable tables.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "search/search_support.h"
#include "search/threads.h"
#include "tb/tb.h"
#include "test_support.h"

namespace {

std::string syzygy_path() { return test_data_path("syzygy"); }

// The word after `key` in `line` ("" when absent).
std::string word_after(const std::string& line, const std::string& key) {
  size_t at = line.find(" " + key + " ");
  if (at == std::string::npos) return "";
  at += key.size() + 2;
  return line.substr(at, line.find(' ', at) - at);
}

// The lines of one search: the Syzygy setting (none when `path` is null), the position,
// the go line; the engine ends after the best move.
std::vector<std::string> search_lines(const char* path, const std::string& fen,
                                      const std::string& go) {
  std::string input = "setoption name OwnBook value false\n";
  if (path != nullptr) input += std::string("setoption name SyzygyPath value ") + path + "\n";
  input += "isready\nposition fen " + fen + "\n" + go + "\nisready\n";
  // The closing isready is read only after the search: the search never sees end of input.
  engine_t engine;
  EXPECT_TRUE(engine_open(&engine));
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = input.find('\n', start)) != std::string::npos;
       start = end + 1) {
    engine_send(&engine, input.substr(start, end - start));
  }
  std::string line;
  EXPECT_TRUE(engine_wait_for(&engine, "bestmove", &line, 60000, &lines));
  lines.push_back(line);
  EXPECT_EQ(engine_close(&engine), 0);
  return lines;
}

// What must not change when no usable table is found: the searched lines, their node
// counts and the best move (times, speeds and tbhits are left out).
std::vector<std::string> search_signature(const std::vector<std::string>& lines) {
  std::vector<std::string> signature;
  for (const std::string& line : lines) {
    if (line.rfind("bestmove", 0) == 0) signature.push_back(line);
    if (line.rfind("info depth", 0) != 0 || line.find(" pv ") == std::string::npos) continue;
    signature.push_back("depth " + word_after(line, "depth") + " score " +
                        word_after(line, "score") + " " +
                        word_after(line, word_after(line, "score")) + " nodes " +
                        word_after(line, "nodes") + line.substr(line.find(" pv ")));
  }
  return signature;
}

// The engine plays both sides from `fen` with `go` per move until the game ends; the test
// keeps the board. Returns the plies played; `mated` tells whether it ended in mate.
int play_out(const std::string& fen, const std::string& go, bool* mated, int* max_clock) {
  engine_t engine;
  EXPECT_TRUE(engine_open(&engine));
  engine_send(&engine, "setoption name OwnBook value false");
  engine_send(&engine, "setoption name SyzygyPath value " + syzygy_path());
  engine_send(&engine, "ucinewgame");
  static board_t board;
  board_from_fen(&board, fen.c_str());
  std::string moves;
  int plies = 0;
  *mated = false;
  *max_clock = 0;
  for (; plies < 200; plies++) {
    list_t legal;
    gen_legal_moves(&legal, &board);
    if (legal.count == 0) {
      attack_t attack;
      attack_set(&attack, &board);
      *mated = attack_is_check(&attack);
      break;
    }
    if (board.halfmove_clock >= 100 || board_repeated(&board)) break;
    engine_send(&engine, "position fen " + fen + (moves.empty() ? "" : " moves" + moves));
    engine_send(&engine, go);
    std::string line;
    if (!engine_wait_for(&engine, "bestmove ", &line, 30000)) {
      ADD_FAILURE() << "no best move at ply " << plies;
      break;
    }
    std::string text = word_after(" " + line + " ", "bestmove");
    int move = move_from_text(text.c_str(), &board);
    if (!list_contains(&legal, move)) {
      ADD_FAILURE() << "illegal " << text << " at ply " << plies;
      break;
    }
    move_do_game(&board, move);
    if (board.halfmove_clock > *max_clock) *max_clock = board.halfmove_clock;
    moves += " " + text;
  }
  EXPECT_EQ(engine_close(&engine), 0);
  return plies;
}

class TablebaseEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TbBuilt) GTEST_SKIP() << "built without the Fathom library";
    search_test_startup();
  }
};

TEST_F(TablebaseEngine, KQvKAndKRvKArePlayedOutToMateWithinTheFiftyMoveRule) {
  struct Case {
    const char* fen;
    const char* go;
  };
  // Far from mate, with a search far too shallow to see it: without the tables these
  // games end in a repetition; with them each winning move shortens the way to mate.
  const Case cases[] = {
      {"8/8/8/3k4/8/8/8/Q3K3 w - - 0 1", "go depth 1"},
      {"8/8/8/4k3/8/8/8/R3K3 w - - 0 1", "go depth 1"},
      {"8/8/3k4/8/8/8/7r/1K6 b - - 0 1", "go depth 1"},  // Black wins with the rook
  };
  for (const Case& c : cases) {
    bool mated = false;
    int max_clock = 0;
    int plies = play_out(c.fen, c.go, &mated, &max_clock);
    EXPECT_TRUE(mated) << c.fen << ": " << plies << " plies";
    EXPECT_LT(max_clock, 100) << c.fen;
  }
}

TEST_F(TablebaseEngine, TreeProbeDecidesAPositionOneCaptureAwayFromTheTables) {
  // Five men, beyond the tables; Qxc2 leaves KQvKB, a table win.
  const std::string fen = "8/8/7b/3k4/8/8/2r5/KQ6 w - - 0 1";
  std::vector<std::string> with = search_lines(syzygy_path().c_str(), fen, "go depth 3");
  std::vector<std::string> without = search_lines(nullptr, fen, "go depth 3");
  ASSERT_FALSE(with.empty());
  EXPECT_EQ(with.back().substr(0, 13), "bestmove b1c2");

  // The last score of each: a table win with the tables, an evaluation without them.
  auto last_score = [](const std::vector<std::string>& lines) {
    int score = 0;
    for (const std::string& line : lines) {
      if (line.find(" score cp ") != std::string::npos)
        score = atoi(word_after(line, "cp").c_str());
    }
    return score;
  };
  EXPECT_GE(last_score(with), TbWinScore - TbDistanceMax);
  EXPECT_LT(last_score(with), ScoreEvalMax);
  EXPECT_LT(last_score(without), 5000);
}

TEST_F(TablebaseEngine, TbhitsAreReportedWhileTablesAreOpen) {
  const std::string fen = "8/8/7b/3k4/8/8/2r5/KQ6 w - - 0 1";
  std::vector<std::string> with = search_lines(syzygy_path().c_str(), fen, "go depth 3");
  std::vector<std::string> without = search_lines(nullptr, fen, "go depth 3");
  long long hits = -1;
  for (const std::string& line : with) {
    if (line.rfind("info depth 3 ", 0) == 0 && line.find(" pv ") != std::string::npos) {
      hits = atoll(word_after(line, "tbhits").c_str());
    }
    if (line.rfind("info time ", 0) == 0) {
      EXPECT_NE(word_after(line, "tbhits"), "") << line;
    }
  }
  EXPECT_GT(hits, 0);
  for (const std::string& line : without) EXPECT_EQ(line.find("tbhits"), std::string::npos) << line;
}

// The helper threads probe the tables too, and their hits count in the reported figure.
TEST_F(TablebaseEngine, TbhitsOfAllThreadsAddUp) {
  tb_set_path(syzygy_path().c_str());
  setoption_apply("Threads", "4");
  std::vector<std::string> lines = search_run("8/8/7b/3k4/8/8/2r5/KQ6 w - - 0 1", "go depth 9");
  setoption_apply("Threads", "1");
  tb_set_path("");
  EXPECT_GT(SearchCurrent.tb_hits, 0);
  EXPECT_GT(threads_tb_hits(), 0);
  EXPECT_EQ(SearchCurrent.total_tb_hits, SearchCurrent.tb_hits + threads_tb_hits());
  long long reported = -1;
  for (const std::string& line : lines) {
    if (line.rfind("info time ", 0) == 0) reported = atoll(word_after(line, "tbhits").c_str());
  }
  EXPECT_EQ(reported, SearchCurrent.total_tb_hits);
}

TEST_F(TablebaseEngine, FoldersWithoutUsableTablesPlayAsBefore) {
  char folder_template[] = "/tmp/quillfin-tb-XXXXXX";
  ASSERT_NE(mkdtemp(folder_template), nullptr);
  const std::string root = folder_template;
  const std::string empty = root + "/empty";
  const std::string broken = root + "/broken";
  ASSERT_EQ(mkdir(empty.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(broken.c_str(), 0755), 0);
  // A file of no length, a folder in a table's place, a file of a table's size with
  // nothing of a table in it, and one the engine may not read (unless the tests run as
  // root, which reads it anyway: then it is one more file that is not a table).
  auto write_file = [](const std::string& path, size_t size) {
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    for (size_t i = 0; i < size; i++) fputc(int((i * 37 + 11) & 0xFF), file);
    fclose(file);
  };
  write_file(broken + "/KQvK.rtbw", 0);
  write_file(broken + "/KQvK.rtbz", 0);
  ASSERT_EQ(mkdir((broken + "/KRvK.rtbw").c_str(), 0755), 0);
  write_file(broken + "/KPvK.rtbw", 64 * 40 + 16);
  write_file(broken + "/KPvK.rtbz", 64 * 40 + 16);
  write_file(broken + "/KRvKR.rtbw", 1000);
  chmod((broken + "/KRvKR.rtbw").c_str(), 0);

  struct Case {
    const char* fen;
    const char* go;
  };
  const Case cases[] = {
      {"8/8/8/3k4/8/8/8/Q3K3 w - - 0 1", "go depth 6"},    // KQvK
      {"4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", "go depth 6"},   // KPvK
      {"8/8/7b/3k4/8/8/2r5/KQ6 w - - 0 1", "go depth 4"},  // one capture from KQvKB
  };
  const std::string missing = root + "/missing";
  const std::string not_a_folder = broken + "/KPvK.rtbz";
  const std::string several = empty + ":" + missing + ":" + broken;
  for (const Case& c : cases) {
    std::vector<std::string> before = search_signature(search_lines(nullptr, c.fen, c.go));
    ASSERT_FALSE(before.empty());
    for (const std::string& path :
         {empty, missing, not_a_folder, broken, several, std::string("<empty>")}) {
      EXPECT_EQ(search_signature(search_lines(path.c_str(), c.fen, c.go)), before)
          << c.fen << " with SyzygyPath " << path;
    }
  }

  // Tables opened, then switched off again: the search is the one without tables.
  const Case& c = cases[0];
  std::vector<std::string> before = search_signature(search_lines(nullptr, c.fen, c.go));
  engine_t engine;
  ASSERT_TRUE(engine_open(&engine));
  engine_send(&engine, "setoption name OwnBook value false");
  engine_send(&engine, "setoption name SyzygyPath value " + syzygy_path());
  engine_send(&engine, "position fen " + std::string(c.fen));
  engine_send(&engine, c.go);
  std::string line;
  ASSERT_TRUE(engine_wait_for(&engine, "bestmove", &line, 60000));
  engine_send(&engine, "setoption name SyzygyPath value ");
  engine_send(&engine, "ucinewgame");
  engine_send(&engine, "position fen " + std::string(c.fen));
  engine_send(&engine, c.go);
  std::vector<std::string> after;
  ASSERT_TRUE(engine_wait_for(&engine, "bestmove", &line, 60000, &after));
  after.push_back(line);
  EXPECT_EQ(search_signature(after), before);
  EXPECT_EQ(engine_close(&engine), 0);

  chmod((broken + "/KRvKR.rtbw").c_str(), 0644);
  std::string remove = "rm -rf '" + root + "'";
  EXPECT_EQ(system(remove.c_str()), 0);
}

// Several lines at a won root: every line is a table win, ranked by the table's distance
// (shortest first) and not by the search's own values, each line with its own first move.
TEST_F(TablebaseEngine, MultiPvLinesAtAWonRootAreRankedByTheTables) {
  engine_t engine;
  ASSERT_TRUE(engine_open(&engine));
  for (const std::string& line :
       {std::string("setoption name OwnBook value false"),
        "setoption name SyzygyPath value " + syzygy_path(),
        std::string("setoption name MultiPV value 6"),
        std::string("position fen 8/8/8/4k3/8/8/8/R3K3 w - - 0 1"), std::string("go depth 5")}) {
    engine_send(&engine, line);
  }
  std::vector<std::string> seen;
  std::string best;
  ASSERT_TRUE(engine_wait_for(&engine, "bestmove", &best, 60000, &seen));
  EXPECT_EQ(engine_close(&engine), 0);

  std::vector<int> scores;
  std::vector<std::string> first_moves;
  for (const std::string& line : seen) {
    if (line.rfind("info depth 5 ", 0) != 0 || line.find(" multipv ") == std::string::npos) {
      continue;
    }
    EXPECT_EQ(word_after(line, "multipv"), std::to_string(scores.size() + 1)) << line;
    ASSERT_EQ(word_after(line, "score"), "cp") << line;
    scores.push_back(std::stoi(word_after(line, "cp")));
    first_moves.push_back(word_after(line, "pv"));
  }
  ASSERT_EQ(scores.size(), 6u);
  EXPECT_EQ(std::set<std::string>(first_moves.begin(), first_moves.end()).size(), 6u);
  for (size_t i = 0; i < scores.size(); i++) {
    EXPECT_GT(scores[i], TbWinScore - 1000) << i;  // a table win, not an evaluation
    if (i > 0) {
      EXPECT_LE(scores[i], scores[i - 1]) << i;
    }
  }
  EXPECT_EQ(best.substr(9, best.find(' ', 9) - 9), first_moves[0]);
}

}  // namespace
