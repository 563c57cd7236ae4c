// What a GUI shows and what a user is told, through real pipes: one "info string" for every
// input that the engine drops or changes, while the position, the option values and the
// searches stay what they would be without it; the lines of a root without a legal move;
// and nodes per second that agree with the time and nodes figures of their line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

const char BookOff[] = "setoption name OwnBook value false";

// The lines that a search must repeat exactly: its "info depth" and "bestmove" lines with
// the time, nps and cpuload figures cut out (they depend on the machine).
std::vector<std::string> search_lines(const std::string& out) {
  std::vector<std::string> kept;
  for (std::string line : split_lines(out)) {
    if (line.rfind("info depth", 0) != 0 && line.rfind("bestmove", 0) != 0) continue;
    for (const char* field : {" time ", " nps "}) {
      size_t at = line.find(field);
      if (at == std::string::npos) continue;
      size_t end = line.find(' ', at + std::string(field).size());
      line.erase(at, end == std::string::npos ? std::string::npos : end - at);
    }
    kept.push_back(line);
  }
  return kept;
}

std::vector<std::string> lines_starting(const std::string& out, const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : split_lines(out)) {
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  }
  return found;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

struct told_case_t {
  std::vector<std::string> input;    // the lines with the one dropped or changed input
  std::string told;                  // the one "info string" it must produce
  std::vector<std::string> control;  // the same without it: what is in effect afterwards
  std::string option;                // the "uci" line of the option concerned, or empty
};

// Each case and its control run the same search and announce the same options (but for
// the option concerned, whose line is given); the case adds its one info string.
TEST(Messages, EveryDroppedOrChangedInputIsToldAndChangesNothingElse) {
  const char Castles[] = "position fen r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1";
  const told_case_t cases[] = {
      {{"positon startpos moves e2e4"},
       "info string unknown command \"positon startpos moves e2e4\"",
       {},
       ""},
      {{"position startpos moves e2e4 e2e4 d7d5"},
       "info string move e2e4 is not legal here; moves from it on are ignored",
       {"position startpos moves e2e4"},
       ""},
      {{"position startpos moves e2e4 e7e5 g1f3 b8c6 e9e1"},
       "info string move \"e9e1\" is not a move in coordinates (such as e2e4 or e7e8q); moves "
       "from it on are ignored",
       {"position startpos moves e2e4 e7e5 g1f3 b8c6"},
       ""},
      {{"setoption name UCI_Chess960 value true", std::string(Castles) + " moves e1g1 e8g8"},
       "info string move e1g1 is not legal here (castling is written as king takes rook with "
       "UCI_Chess960 on); moves from it on are ignored",
       {"setoption name UCI_Chess960 value true", Castles},
       ""},
      {{Castles + std::string(" moves e1h1")},
       "info string move e1h1 is not legal here (castling is written as the king's two-square "
       "step with UCI_Chess960 off); moves from it on are ignored",
       {Castles},
       ""},
      {{"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN1 w KQkq - 0 1"},
       "info string castling right K is ignored: its king or rook is not on its square",
       {"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN1 w Qkq - 0 1"},
       ""},
      {{"position fen bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w KQkq - 2 9"},
       "info string castling rights KQkq are ignored: their kings or rooks are not on their "
       "squares (with UCI_Chess960 set to true they count)",
       {"position fen bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w - - 2 9"},
       ""},
      {{"position fen 4k3/8/8/8/8/8/8/4K2R w K - 100000 1"},
       "info string half-move clock 100000 is read as 3584, the most the engine keeps",
       {"position fen 4k3/8/8/8/8/8/8/4K2R w K - 3584 1"},
       ""},
      {{"setoption name Hash value lots"},
       "info string option Hash: \"lots\" is not a number; Hash stays 16",
       {},
       "option name Hash type spin default 16 min 4 max 1024"},
      {{"setoption name Threads value abc"},
       "info string option Threads: \"abc\" is not a number; Threads stays 1",
       {},
       "option name Threads type spin default 1 min 1 max 256"},
      {{"setoption name Futility Depth value 9"},
       "info string option Futility Depth: \"9\" is above its maximum 5; 5 is used",
       {"setoption name Futility Depth value 5"},
       "option name Futility Depth type spin default 9 min 0 max 5"},
      {{"setoption name Hash value -5"},
       "info string option Hash: \"-5\" is below its minimum 4; the table gets 16 MB",
       {},
       "option name Hash type spin default -5 min 4 max 1024"},
      {{"setoption name History Threshold value 75 percent"},
       "info string option History Threshold: \"75 percent\" is read as 75",
       {"setoption name History Threshold value 75"},
       "option name History Threshold type spin default 75 percent min 0 max 100"},
      {{"setoption name Hsh value 64"}, "info string unknown option \"Hsh\" is ignored", {}, ""},
      {{"setoption name Futility Pruning value off"},
       "info string option Futility Pruning: \"off\" is neither true nor false; it is read as "
       "false",
       {"setoption name Futility Pruning value false"},
       "option name Futility Pruning type check default off"},
      {{"setoption name NullMove Pruning value sometimes"},
       "info string option NullMove Pruning: \"sometimes\" is none of its choices (Always, Fail "
       "High, Never); it is read as Fail High",
       {"setoption name NullMove Pruning value Fail High"},
       "option name NullMove Pruning type combo default sometimes var Always var Fail High var "
       "Never"},
      {{"setoption name Ponder"},
       "info string option Ponder needs a value: setoption name Ponder value <value>",
       {},
       "option name Ponder type check default false"},
      {{"setoption Hash value 32"},
       "info string setoption without \"name \" is ignored: setoption name <name> value <value>",
       {},
       "option name Hash type spin default 16 min 4 max 1024"},
      {{"isready", "setoption name Material value 300"},
       "info string option Material is read once, at the first \"isready\", \"position\" or "
       "\"go\"; the engine goes on with \"100\"",
       {"isready"},
       "option name Material type spin default 300 min 0 max 400"},
  };
  for (const told_case_t& c : cases) {
    SCOPED_TRACE(c.told);
    const std::string tail = "go depth 4\nuci\n";
    std::vector<std::string> input = {BookOff};
    input.insert(input.end(), c.input.begin(), c.input.end());
    std::vector<std::string> control = {BookOff};
    control.insert(control.end(), c.control.begin(), c.control.end());
    const run_result_t run = run_engine(joined(input) + tail);
    const run_result_t expected = run_engine(joined(control) + tail);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(lines_starting(run.out, "info string"), std::vector<std::string>{c.told});
    EXPECT_TRUE(lines_starting(expected.out, "info string").empty()) << expected.out;
    EXPECT_EQ(search_lines(run.out), search_lines(expected.out));
    // The options announced afterwards: the control's, but for the option concerned.
    std::vector<std::string> options = lines_starting(run.out, "option name ");
    std::vector<std::string> control_options = lines_starting(expected.out, "option name ");
    ASSERT_EQ(options.size(), control_options.size());
    const std::string concerned = c.option.substr(0, c.option.find(" type ") + 6);
    for (size_t i = 0; i < options.size(); i++) {
      const bool is_concerned = !c.option.empty() && options[i].rfind(concerned, 0) == 0;
      EXPECT_EQ(options[i], is_concerned ? c.option : control_options[i]);
    }
  }
}

// Commands that the state does not allow are told as well, and still not carried out.
TEST(Messages, CommandsIgnoredDuringASearchAreTold) {
  engine_t engine;
  ASSERT_TRUE(engine_open(&engine));
  engine_send(&engine, BookOff);
  engine_send(&engine, "position startpos");
  engine_send(&engine, "go infinite");
  std::string line;
  ASSERT_TRUE(engine_wait_for(&engine, "info depth 2", &line));
  std::vector<std::string> seen;
  for (const char* command : {"position startpos moves e2e4", "setoption name Hash value 8",
                              "ucinewgame", "go depth 1"}) {
    engine_send(&engine, command);
  }
  engine_send(&engine, "isready");
  ASSERT_TRUE(engine_wait_for(&engine, "readyok", &line, 10000, &seen));
  std::vector<std::string> told;
  for (const std::string& info : seen) {
    if (info.rfind("info string", 0) == 0) told.push_back(info);
  }
  EXPECT_EQ(told, (std::vector<std::string>{
                      "info string \"position\" is ignored while a search runs",
                      "info string \"setoption\" is ignored while a search runs",
                      "info string \"ucinewgame\" is ignored while a search runs",
                      "info string \"go\" is ignored while a search runs",
                  }));
  engine_send(&engine, "stop");
  ASSERT_TRUE(engine_wait_for(&engine, "bestmove ", &line));
  engine_send(&engine, "uci");
  ASSERT_TRUE(engine_wait_for(&engine, "option name Hash ", &line));
  EXPECT_EQ(line, "option name Hash type spin default 16 min 4 max 1024");
  EXPECT_EQ(engine_close(&engine), 0);
}

// A mated or stalemated root: depth 0 with the score that says which, then the null move.
TEST(Messages, RootWithoutLegalMoveSaysMateOrStalemate) {
  struct case_t {
    const char* fen;
    const char* score_line;
  } cases[] = {
      {"6Qk/5K2/8/8/8/8/8/8 b - - 0 1", "info depth 0 score mate 0"},
      {"7k/5K2/6Q1/8/8/8/8/8 b - - 0 1", "info depth 0 score cp 0"},
  };
  for (const case_t& c : cases) {
    run_result_t run =
        run_engine(std::string(BookOff) + "\nposition fen " + c.fen + "\ngo depth 6\n");
    EXPECT_EQ(run.status, 0);
    std::vector<std::string> lines = split_lines(run.out);
    ASSERT_EQ(lines.size(), 5u) << run.out;  // the banner, then the answer
    EXPECT_EQ(lines[1], c.score_line);
    EXPECT_EQ(lines[2].rfind("info time ", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3].rfind("info hashfull ", 0), 0u) << lines[3];
    EXPECT_EQ(lines[4], "bestmove 0000");
  }
}

// The figure after `key` in `line`, or -1.
double field(const std::string& line, const std::string& key) {
  size_t at = line.find(" " + key + " ");
  if (at == std::string::npos) return -1.0;
  return atof(line.c_str() + at + key.size() + 2);
}

// Nodes per second from the milliseconds: on every line that carries nps, it is nodes x
// 1000 / time within 10 % whenever time is above 0, also in searches shorter than a second.
TEST(Messages, NpsAgreesWithTimeAndNodesOnEveryLine) {
  run_result_t run =
      run_engine(std::string(BookOff) + "\nposition startpos\ngo movetime 300\n", 60000);
  EXPECT_EQ(run.status, 0);
  int checked = 0;
  for (const std::string& line : split_lines(run.out)) {
    const double nps = field(line, "nps");
    if (nps < 0.0) continue;
    const double time = field(line, "time");
    const double nodes = field(line, "nodes");
    ASSERT_GE(time, 0.0) << line;
    ASSERT_GE(nodes, 0.0) << line;
    if (time == 0.0) {
      EXPECT_EQ(nps, 0.0) << line;
      continue;
    }
    const double expected = nodes * 1000.0 / time;
    EXPECT_NEAR(nps, expected, expected * 0.1) << line;
    EXPECT_GT(nps, 0.0) << line;
    checked++;
  }
  EXPECT_GE(checked, 1) << run.out;  // the closing "info time" line at least
}

}  // namespace
