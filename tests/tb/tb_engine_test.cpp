// The tablebases through the pipes, as a GUI uses them: endings played out to mate, the
// tree probe deciding a position one capture away from the tables, tbhits, and folders
// without usable tables.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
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

// A scratch folder under /tmp, removed with what it holds when the test ends.
struct scratch_t {
  std::string root;
  scratch_t() {
    char name[] = "/tmp/quillfin-tb-test-XXXXXX";
    if (mkdtemp(name) != nullptr) root = name;
  }
  ~scratch_t() {
    if (!root.empty()) {
      EXPECT_EQ(system(("chmod -R u+rwx '" + root + "'; rm -rf '" + root + "'").c_str()), 0);
    }
  }
};

std::vector<uint8_t> table_bytes(const std::string& name) {
  FILE* file = fopen((syzygy_path() + "/" + name).c_str(), "rb");
  std::vector<uint8_t> bytes;
  if (file == nullptr) return bytes;
  for (int c = fgetc(file); c != EOF; c = fgetc(file)) bytes.push_back(uint8_t(c));
  fclose(file);
  return bytes;
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), file);
  fclose(file);
}

// The "info string" lines that an engine sends up to the "readyok" after `commands`.
std::vector<std::string> info_strings(engine_t* engine, const std::vector<std::string>& commands) {
  for (const std::string& command : commands) engine_send(engine, command);
  engine_send(engine, "isready");
  std::vector<std::string> seen, strings;
  std::string line;
  EXPECT_TRUE(engine_wait_for(engine, "readyok", &line, 60000, &seen));
  for (const std::string& l : seen) {
    if (l.rfind("info string", 0) == 0) strings.push_back(l);
  }
  return strings;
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

// The damaged copies that made the library assert, crash or spin, and the others that a
// careless copy leaves: each is named with its reason, the sound tables of the folder
// stay in use, and searches whose roots or trees reach the damaged material end with a
// legal move, at one thread and at eight.
TEST_F(TablebaseEngine, DamagedTablesAreRefusedAndTheEnginePlaysOn) {
  scratch_t scratch;
  ASSERT_FALSE(scratch.root.empty());
  const std::string folder = scratch.root + "/syzygy";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  auto overwritten = [](std::vector<uint8_t> bytes, size_t at, uint8_t value, size_t count) {
    for (size_t i = at; i < at + count && i < bytes.size(); i++) bytes[i] = value;
    return bytes;
  };
  std::vector<uint8_t> cut = table_bytes("KQvKB.rtbw");
  cut.resize(cut.size() - 64);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;  // null: the damage lies in a block, the file is used
  };
  const Case cases[] = {
      {"KQvK.rtbw", overwritten(table_bytes("KQvK.rtbw"), 16, 0xFF, 64), "code lengths out of range"},
      {"KQvK.rtbz", overwritten(table_bytes("KQvK.rtbz"), 4, 0xFF, 64),
       "header does not match the name (pawns)"},
      {"KRvK.rtbw", overwritten(table_bytes("KRvK.rtbw"), 64, 0, 64), "index does not match the blocks"},
      {"KRvK.rtbz", table_bytes("KQvK.rtbz"), "header does not match the name (men)"},
      {"KPvK.rtbw", table_bytes("KRvK.rtbw"), "header does not match the name (pawns)"},
      {"KQvKB.rtbw", cut, "size smaller than the header declares"},
      {"KRvKR.rtbw", table_bytes("KRvKR.rtbz"), "the other kind of table under this name"},
      {"KRvKR.rtbz", overwritten(table_bytes("KRvKR.rtbz"), 3408 - 300, 0xA5, 64), nullptr},
      {"KPvK.rtbz", table_bytes("KPvK.rtbz"), nullptr},
  };
  for (const Case& c : cases) write_bytes(folder + "/" + c.name, c.bytes);
  ASSERT_EQ(mkdir((folder + "/KNvKN.rtbw").c_str(), 0755), 0);  // a folder named like a table

  const char* fens[] = {
      "8/8/8/3k4/8/8/8/Q3K3 w - - 0 1",      // KQvK
      "8/8/8/4k3/8/8/8/R3K3 w - - 0 1",      // KRvK
      "4k3/8/4K3/4P3/8/8/8/8 w - - 0 1",     // KPvK
      "8/8/3k4/8/8/8/1K6/R6r b - - 0 1",     // KRvKR
      "8/8/7b/3k4/8/8/2r5/KQ6 w - - 0 1",    // five men: the tree reaches KQvKB and KQvK
      "8/8/8/3k4/8/2r5/8/KR2Q3 b - - 0 1",   // five men: the tree reaches KRvKR and KQvKR
  };
  for (const char* threads : {"1", "8"}) {
    engine_t engine;
    ASSERT_TRUE(engine_open(&engine));
    std::vector<std::string> strings =
        info_strings(&engine, {"setoption name OwnBook value false",
                               std::string("setoption name Threads value ") + threads,
                               "setoption name SyzygyPath value " + folder});
    for (const Case& c : cases) {
      const std::string refusal = "info string Syzygy file \"" + folder + "/" + c.name + "\" refused: ";
      bool refused = false;
      for (const std::string& line : strings) {
        if (line.rfind(refusal, 0) != 0) continue;
        refused = true;
        if (c.reason != nullptr) {
          EXPECT_EQ(line.substr(refusal.size()), c.reason) << c.name;
        }
      }
      EXPECT_EQ(refused, c.reason != nullptr) << c.name;
    }
    EXPECT_NE(std::find(strings.begin(), strings.end(),
                        "info string Syzygy file \"" + folder + "/KNvKN.rtbw\" refused: not a file"),
              strings.end());
    EXPECT_NE(std::find(strings.begin(), strings.end(),
                        "info string Syzygy tables of up to 4 men found in \"" + folder + "\""),
              strings.end());
    for (const char* fen : fens) {
      engine_send(&engine, std::string("position fen ") + fen);
      engine_send(&engine, "go depth 7");
      std::string best;
      ASSERT_TRUE(engine_wait_for(&engine, "bestmove ", &best, 60000)) << fen << " at " << threads;
      std::string move = word_after(" " + best + " ", "bestmove");
      std::vector<std::string> legal = legal_move_texts(fen);
      EXPECT_NE(std::find(legal.begin(), legal.end(), move), legal.end()) << fen << ": " << best;
      engine_send(&engine, "isready");
      std::string ready;
      EXPECT_TRUE(engine_wait_for(&engine, "readyok", &ready, 10000)) << fen;
    }
    engine_send(&engine, "quit");
    EXPECT_EQ(engine_close(&engine), 0) << threads << " threads";
  }
}

// Each part of a ':'-separated SyzygyPath is named on its own line, quoted so that blanks
// inside it show; blanks around parts and empty parts are dropped first.
TEST_F(TablebaseEngine, SyzygyPathNamesEachPartOnItsOwn) {
  scratch_t scratch;
  ASSERT_FALSE(scratch.root.empty());
  const std::string missing = scratch.root + "/missing";
  const std::string file = scratch.root + "/a file";
  const std::string empty = scratch.root + "/empty";
  const std::string tables = scratch.root + "/3 men";
  const std::string broken = scratch.root + "/broken";
  write_bytes(file, {1, 2, 3});
  ASSERT_EQ(mkdir(empty.c_str(), 0755), 0);
  write_bytes(empty + "/readme.txt", {1});
  ASSERT_EQ(mkdir(tables.c_str(), 0755), 0);
  write_bytes(tables + "/KQvK.rtbw", table_bytes("KQvK.rtbw"));
  write_bytes(tables + "/KQvK.rtbz", table_bytes("KQvK.rtbz"));
  ASSERT_EQ(mkdir(broken.c_str(), 0755), 0);
  write_bytes(broken + "/KRvK.rtbw", {});

  struct Case {
    std::string path;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {missing, {"info string Syzygy folder \"" + missing + "\" is missing"}},
      {file, {"info string Syzygy path \"" + file + "\" is not a folder"}},
      {empty, {"info string Syzygy folder \"" + empty + "\" holds no table files"}},
      {tables, {"info string Syzygy tables of up to 3 men found in \"" + tables + "\""}},
      {broken,
       {"info string no usable Syzygy tables in \"" + broken + "\"",
        "info string Syzygy file \"" + broken + "/KRvK.rtbw\" refused: empty file"}},
      {" " + missing + " :: " + file + ":" + empty + ":" + tables + " :",
       {"info string Syzygy folder \"" + missing + "\" is missing",
        "info string Syzygy path \"" + file + "\" is not a folder",
        "info string Syzygy folder \"" + empty + "\" holds no table files",
        "info string Syzygy tables of up to 3 men found in \"" + tables + "\""}},
      {":", {"info string Syzygy path \":\" names no folder"}},
      {" :: ", {"info string Syzygy path \" :: \" names no folder"}},
      {"", {"info string Syzygy tables off"}},
  };
  engine_t engine;
  ASSERT_TRUE(engine_open(&engine));
  info_strings(&engine, {"setoption name SyzygyPath value " + syzygy_path()});
  for (const Case& c : cases) {
    EXPECT_EQ(info_strings(&engine, {"setoption name SyzygyPath value " + c.path}), c.lines)
        << '"' << c.path << '"';
  }
  // After the parts without tables the engine searches as without SyzygyPath.
  info_strings(&engine, {"setoption name SyzygyPath value :" + missing + ":"});
  engine_send(&engine, "position fen 8/8/8/3k4/8/8/8/Q3K3 w - - 0 1");
  engine_send(&engine, "go depth 4");
  std::vector<std::string> seen;
  std::string best;
  ASSERT_TRUE(engine_wait_for(&engine, "bestmove", &best, 60000, &seen));
  for (const std::string& line : seen) EXPECT_EQ(line.find("tbhits"), std::string::npos) << line;
  EXPECT_EQ(engine_close(&engine), 0);
}

// A verdict holds for the file as it was: a file rewritten since its check is checked
// again, and a refused one is named again each time its folder is set.
TEST_F(TablebaseEngine, AFileChangedSinceItsCheckIsCheckedAgain) {
  scratch_t scratch;
  ASSERT_FALSE(scratch.root.empty());
  const std::string table = scratch.root + "/KQvK.rtbw";
  write_bytes(table, table_bytes("KQvK.rtbw"));
  const std::string found = "info string Syzygy tables of up to 3 men found in \"" + scratch.root + "\"";
  const std::string refused = "info string Syzygy file \"" + table + "\" refused: code lengths out of range";
  engine_t engine;
  ASSERT_TRUE(engine_open(&engine));
  const std::string set = "setoption name SyzygyPath value ";
  EXPECT_EQ(info_strings(&engine, {set + scratch.root}), std::vector<std::string>{found});

  std::vector<uint8_t> damaged = table_bytes("KQvK.rtbw");
  for (size_t i = 16; i < 80; i++) damaged[i] = 0xFF;
  write_bytes(table, damaged);
  struct timespec times[2] = {{0, UTIME_NOW}, {12345, 0}};  // a modification time of its own
  ASSERT_EQ(utimensat(AT_FDCWD, table.c_str(), times, 0), 0);
  const std::vector<std::string> none = {
      "info string no usable Syzygy tables in \"" + scratch.root + "\"", refused};
  EXPECT_EQ(info_strings(&engine, {set + scratch.root + ":"}), none);
  EXPECT_EQ(info_strings(&engine, {set + " " + scratch.root}), none);

  // A root in the damaged material is searched as without tables.
  engine_send(&engine, "position fen 8/8/8/3k4/8/8/8/Q3K3 w - - 0 1");
  engine_send(&engine, "go depth 3");
  std::string best;
  ASSERT_TRUE(engine_wait_for(&engine, "bestmove", &best, 60000));
  EXPECT_EQ(engine_close(&engine), 0);
}

// A root that the tables decide is answered by them: its probes count in tbhits even
// where the tree below probes nothing (depth 1 searches no node that could be probed).
TEST_F(TablebaseEngine, TbhitsCountTheProbesOfATableRoot) {
  for (const char* fen : {"7k/8/5K2/8/8/8/8/6Q1 w - - 0 1",     // KQvK, won
                          "8/8/8/8/8/4k3/4P3/4K3 w - - 0 1"}) {  // KPvK, drawn
    const long long moves = (long long)legal_move_texts(fen).size();
    std::vector<std::string> lines = search_lines(syzygy_path().c_str(), fen, "go depth 1");
    long long hits = -1;
    for (const std::string& line : lines) {
      if (line.rfind("info depth 1 ", 0) == 0 && line.find(" pv ") != std::string::npos)
        hits = atoll(word_after(line, "tbhits").c_str());
    }
    EXPECT_EQ(hits, 1 + moves) << fen;  // the root and each of its moves
  }
}

// A root won in the tables ranks its moves by the tables, but the search below keeps its
// own window: with the table scores as the window, every reply of a later move had to
// prove that it did not mate, and KQvK at depth 12 took more than five times the nodes.
// The trees differ (fewer root moves, another order), so the counts are compared with a
// margin that the old fault exceeded many times over. The classic search with the
// hand-written evaluation: the default search's pruning makes its tree at one depth vary by
// more than that margin with the root's move set, and with the network the classic tree
// moves with every new network (the fault was found with neither).
TEST_F(TablebaseEngine, TablesDoNotMakeAWonEndingCostlierToSearch) {
  auto nodes = [](const char* path, const char* fen) {
    long long count = -1;
    for (const std::string& line :
         search_lines(path, fen,
                      "setoption name Classic Search value true\n"
                      "setoption name Use NNUE value false\ngo depth 12")) {
      if (line.rfind("info depth 12 ", 0) == 0 && line.find(" nodes ") != std::string::npos)
        count = atoll(word_after(line, "nodes").c_str());
    }
    return count;
  };
  for (const char* fen : {"8/8/8/4k3/8/8/8/4K2Q w - - 0 1", "8/8/8/4k3/8/8/8/4K2R w - - 0 1"}) {
    long long without = nodes(nullptr, fen);
    long long with = nodes(syzygy_path().c_str(), fen);
    ASSERT_GT(without, 0) << fen;
    ASSERT_GT(with, 0) << fen;
    EXPECT_LE(with, without + without / 4) << fen << ": " << with << " nodes with tables, "
                                           << without << " without";
  }
}

}  // namespace
