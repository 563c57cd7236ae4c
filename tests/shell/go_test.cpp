// The "go" command: the limits it reads, the time allocation for the side to move, and,
// through real pipes, how the engine answers, holds and ends searches as a GUI sees it.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "board/colour.h"
#include "board/fen.h"
#include "board/hash.h"
#include "board/move.h"
#include "board/move_do.h"
#include "board/piece.h"
#include "board/square.h"
#include "movegen/attack.h"
#include "movegen/move_gen.h"
#include "search/limits.h"
#include "search/options.h"
#include "search/search.h"
#include "shell/go.h"
#include "shell/setoption.h"
#include "shell/startup.h"
#include "test_support.h"

namespace {

// ---------------------------------------------------------------- limits and allocation

struct limit_case_t {
  const char* line;
  int turn;
  bool ponder;  // the "Ponder" option
  bool time_capped;
  double soft, hard;  // seconds
  bool depth_capped;
  int depth_cap;
  bool until_stopped;
};

// SearchLimits for a "go" line, as the classic or the default search sets them (the
// option is put back after).
void limits_for(const char* line, bool classic, int turn = SideWhite, bool ponder = false,
                int64_t overhead_ms = 0) {
  const bool was = SearchOptions.classic_search;
  SearchOptions.classic_search = classic;
  go_args_t args;
  go_read(line, &args);
  limits_from_go(&args, turn, ponder, overhead_ms);
  SearchOptions.classic_search = was;
}

TEST(GoLimits, TimeAllocationAndDepthFigures) {
  const limit_case_t cases[] = {
      {"go ", SideWhite, false, false, 0, 0, false, 0, false},
      {"go wtime 60000", SideWhite, false, true, 56.0 / 30, 28.0, false, 0, false},
      {"go wtime 60000", SideWhite, true, true, 56.0 / 30 * 1.25, 28.0, false, 0, false},
      {"go wtime 60000 winc 1000 movestogo 10", SideWhite, false, true, 6.5, 32.5, false, 0, false},
      // Half the time to the control exceeds what this move may use: the hard limit is
      // lowered to it (56 s of 146 s).
      {"go wtime 60000 winc 10000 movestogo 10", SideWhite, false, true, 14.6, 56.0, false, 0,
       false},
      {"go btime 60000 binc 1000 movestogo 10 wtime 5", SideBlack, false, true, 6.5, 32.5, false, 0,
       false},
      // A short clock: the usable time is half of it (0.25 s), not 0.95 t - 1 s < 0.
      {"go wtime 500", SideWhite, false, true, 0.25 / 30, 0.125, false, 0, false},
      // 2.5 s: 0.95 t - 1 s = 1.375 s is above half the clock, the ample-clock rule holds.
      {"go wtime 2500", SideWhite, false, true, 1.375 / 30, 0.6875, false, 0, false},
      {"go btime 60000", SideWhite, false, false, 0, 0, false, 0, false},
      {"go movetime 2000", SideWhite, false, true, 10.0, 2.0, false, 0, false},
      {"go movetime 2000 wtime 60000", SideWhite, false, true, 10.0, 2.0, false, 0, false},
      {"go depth 5 mate 3", SideWhite, false, false, 0, 0, true, 5, false},
      {"go mate 3", SideWhite, false, false, 0, 0, true, 5, false},
      {"go depth 0", SideWhite, false, false, 0, 0, true, 0, false},
      {"go depth -3", SideWhite, false, false, 0, 0, false, 0, false},
      {"go depth 9999999", SideWhite, false, false, 0, 0, true, 63, false},
      {"go mate 2000000000", SideWhite, false, false, 0, 0, true, 63, false},
      {"go wtime 60000 movestogo 0", SideWhite, false, true, 56.0 / 30, 28.0, false, 0, false},
      {"go wtime 60000 movestogo 50", SideWhite, false, true, 56.0 / 30, 28.0, false, 0, false},
      {"go wtime 60000 movestogo 1", SideWhite, false, true, 56.0, 56.0, false, 0, false},
      {"go wtime 60000 winc -500", SideWhite, false, true, 56.0 / 30, 28.0, false, 0, false},
      // A negative clock after lag: no time left, a search that answers at once.
      {"go wtime -20 btime -20", SideWhite, false, true, 0, 0, false, 0, false},
      {"go infinite wtime 60000", SideWhite, false, true, 56.0 / 30, 28.0, false, 0, true},
      {"go ponder wtime 60000", SideWhite, false, true, 56.0 / 30, 28.0, false, 0, true},
      {"go  depth   7  searchmoves e2e4 d2d4", SideWhite, false, false, 0, 0, true, 7, false},
      {"go wtime 60000 wtime 30000", SideWhite, false, true, 27.5 / 30, 13.75, false, 0, false},
  };
  // The figures of the classic search; the default search's own margin is tested below.
  for (const limit_case_t& c : cases) {
    SCOPED_TRACE(c.line);
    limits_for(c.line, true, c.turn, c.ponder);
    EXPECT_EQ(SearchLimits.time_capped, c.time_capped);
    // Exact: the figures are double-precision arithmetic, the same to the last bit in
    // every build (the i386 build computes with SSE2, not the x87 unit's wider registers).
    EXPECT_EQ(SearchLimits.soft_time, c.soft);
    EXPECT_EQ(SearchLimits.hard_time, c.hard);
    EXPECT_EQ(SearchLimits.depth_capped, c.depth_capped);
    EXPECT_EQ(SearchLimits.depth_cap, c.depth_cap);
    EXPECT_EQ(SearchLimits.until_stopped, c.until_stopped);
  }
}

TEST(GoLimits, MoveOverheadComesOffTheClockAndMovetimeFirst) {
  struct overhead_case_t {
    const char* line;
    int64_t overhead_ms;
    double soft, hard;
  };
  const overhead_case_t cases[] = {
      {"go wtime 60010", 10, 56.0 / 30, 28.0},     // the one-minute figures
      {"go movetime 2010", 10, 10.0, 2.0},         // the two-second figures
      {"go wtime 1000 movetime 5", 10, 0.0, 0.0},  // more lag than time: answer at once
      {"go wtime 900", 1000, 0.0, 0.0},
  };
  for (const overhead_case_t& c : cases) {
    SCOPED_TRACE(c.line);
    limits_for(c.line, true, SideWhite, false, c.overhead_ms);
    EXPECT_TRUE(SearchLimits.time_capped);
    EXPECT_EQ(SearchLimits.soft_time, c.soft);
    EXPECT_EQ(SearchLimits.hard_time, c.hard);
  }
}

// The default search answers a fixed move time with a tenth of it, at most 50 ms, still in
// hand after the lag ("Move Overhead") is taken off; the clock's rules are the classic ones.
TEST(GoLimits, TheDefaultSearchKeepsPartOfAMovetimeInHand) {
  struct movetime_case_t {
    const char* line;
    double hard;
    bool movetime;  // a fixed move time, whose soft limit is five times the hard one
  };
  const movetime_case_t cases[] = {
      {"go movetime 110", 0.1 - 0.1 * 0.1, true},  // 100 ms after the lag: 10 ms in hand
      {"go movetime 2010", 2.0 - 0.05, true},      // a tenth would be 200 ms: 50 ms
      {"go movetime 10", 0.0, true},               // nothing left after the lag
      {"go wtime 60010", 28.0, false},             // the clock: as in the classic search
  };
  for (const movetime_case_t& c : cases) {
    SCOPED_TRACE(c.line);
    limits_for(c.line, false, SideWhite, false, 10);
    EXPECT_DOUBLE_EQ(SearchLimits.hard_time, c.hard);
    if (c.movetime) {
      EXPECT_DOUBLE_EQ(SearchLimits.soft_time, 5.0 * c.hard);
    }
  }
}

TEST(GoLimits, NodesEndTheSearchOnlyWhenGiven) {
  go_args_t args;
  go_read("go nodes 123456789012", &args);
  limits_from_go(&args, SideWhite, false);
  EXPECT_TRUE(SearchLimits.nodes_capped);
  EXPECT_EQ(SearchLimits.node_cap, 123456789012LL);
  go_read("go depth 3", &args);
  limits_from_go(&args, SideWhite, false);
  EXPECT_FALSE(SearchLimits.nodes_capped);
}

TEST(GoLimits, KeywordWithoutValueIsFatal) {
  const char* lines[] = {"go depth\n", "go wtime 1000 btime\n", "go nodes\n"};
  for (const char* line : lines) {
    run_result_t run = run_engine(std::string("setoption name OwnBook value false\n") + line);
    EXPECT_EQ(run.status, 1) << line;
    EXPECT_EQ(run.err, "parse_go(): missing argument\n") << line;
  }
}

// ---------------------------------------------------------------- through the pipes

using clock_type = std::chrono::steady_clock;

long long ms_since(clock_type::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - start).count();
}

std::string bestmove_of(const std::string& line) {
  size_t end = line.find(' ', 9);
  return line.substr(9, end == std::string::npos ? std::string::npos : end - 9);
}

bool contains(const std::vector<std::string>& texts, const std::string& text) {
  for (const std::string& t : texts) {
    if (t == text) return true;
  }
  return false;
}

// An engine with the book off, ready.
void open_ready(engine_t* engine) {
  ASSERT_TRUE(engine_open(engine));
  engine_send(engine, "setoption name OwnBook value false");
  engine_send(engine, "isready");
  std::string line;
  ASSERT_TRUE(engine_wait_for(engine, "readyok", &line));
}

const char StartPosition[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const char LoneKings[] = "8/8/8/4k3/8/8/8/4K3 w - - 0 1";

TEST(GoPipes, MovetimeAnswersWithinItsHardLimit) {
  engine_t engine;
  open_ready(&engine);
  engine_send(&engine, "position startpos");
  auto start = clock_type::now();
  engine_send(&engine, "go movetime 300");
  std::string line;
  ASSERT_TRUE(engine_wait_for(&engine, "bestmove", &line, 5000));
  long long elapsed = ms_since(start);
  EXPECT_GE(elapsed, 250);
  EXPECT_LE(elapsed, 300 + 200);
  EXPECT_TRUE(contains(legal_move_texts(StartPosition), bestmove_of(line))) << line;
  EXPECT_EQ(engine_close(&engine), 0);
}

TEST(GoPipes, ClockSearchNeverOverrunsTheHardLimit) {
  // 5 s on the clock: reserve 3.75 s, soft limit 0.125 s, hard limit 1.875 s.
  const char* fens[] = {
      StartPosition,
      "r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R w KQ - 0 9",
      "8/5pk1/6p1/3R4/6P1/5K2/r4P2/8 w - - 0 40",
  };
  for (const char* fen : fens) {
    engine_t engine;
    open_ready(&engine);
    engine_send(&engine, std::string("position fen ") + fen);
    auto start = clock_type::now();
    engine_send(&engine, "go wtime 5000 btime 5000");
    std::string line;
    ASSERT_TRUE(engine_wait_for(&engine, "bestmove", &line, 10000));
    EXPECT_LE(ms_since(start), 1875 + 200) << fen;
    EXPECT_TRUE(contains(legal_move_texts(fen), bestmove_of(line))) << line;
    engine_close(&engine);
  }
}

TEST(GoPipes, NegativeClockAnswersAtOnce) {
  engine_t engine;
  open_ready(&engine);
  engine_send(&engine, "position startpos moves e2e4");
  auto start = clock_type::now();
  engine_send(&engine, "go wtime -20 btime -20 winc 0 binc 0");
  std::string line;
  ASSERT_TRUE(engine_wait_for(&engine, "bestmove", &line, 5000));
  EXPECT_LE(ms_since(start), 500);
  engine_close(&engine);
}

TEST(GoPipes, IsreadyIsAnsweredDuringASearchAndStopSendsTheClosingLines) {
  engine_t engine;
  open_ready(&engine);
  engine_send(&engine, "position startpos");
  engine_send(&engine, "go infinite");
  std::string line;
  ASSERT_TRUE(engine_wait_for(&engine, "info depth 3", &line));
  std::vector<std::string> seen;
  engine_send(&engine, "isready");
  ASSERT_TRUE(engine_wait_for(&engine, "readyok", &line, 2000, &seen));
  for (const std::string& s : seen) EXPECT_NE(s.rfind("bestmove", 0), 0u) << s;

  engine_send(&engine, "stop");
  seen.clear();
  ASSERT_TRUE(engine_wait_for(&engine, "bestmove", &line, 2000, &seen));
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[seen.size() - 3].rfind("info time ", 0), 0u);
  EXPECT_EQ(seen[seen.size() - 2].rfind("info hashfull ", 0), 0u);
  EXPECT_TRUE(contains(legal_move_texts(StartPosition), bestmove_of(line))) << line;
  EXPECT_EQ(engine_close(&engine), 0);
}

TEST(GoPipes, CompletedInfiniteSearchHoldsItsBestMoveUntilStop) {
  engine_t engine;
  open_ready(&engine);
  engine_send(&engine, std::string("position fen ") + LoneKings);
  engine_send(&engine, "go infinite");
  std::string line;
  // The end of the last iteration: "info depth 63 seldepth ... nps ...".
  do {
    ASSERT_TRUE(engine_wait_for(&engine, "info depth 63 seldepth", &line, 5000));
  } while (line.find(" nps ") == std::string::npos);
  // Held: nothing more arrives, and "go" is ignored while the move is held (with a word).
  engine_send(&engine, "go depth 1");
  ASSERT_TRUE(engine_read_line(&engine, &line, 5000));
  EXPECT_EQ(line,
            "info string \"go\" is ignored while the best move waits for \"stop\" or "
            "\"ponderhit\"");
  EXPECT_FALSE(engine_read_line(&engine, &line, 300)) << line;
  engine_send(&engine, "stop");
  ASSERT_TRUE(engine_wait_for(&engine, "bestmove", &line));
  EXPECT_TRUE(contains(legal_move_texts(LoneKings), bestmove_of(line))) << line;
  // Idle again: "stop" does nothing, a new search runs.
  engine_send(&engine, "stop");
  engine_send(&engine, "isready");
  ASSERT_TRUE(engine_read_line(&engine, &line));
  EXPECT_EQ(line, "readyok");
  EXPECT_EQ(engine_close(&engine), 0);
}

TEST(GoPipes, PonderhitTurnsPonderingIntoATimedSearch) {
  engine_t engine;
  open_ready(&engine);
  engine_send(&engine, "position startpos moves e2e4");
  auto start = clock_type::now();
  // 2 s on the clock: hard limit 0.45 s from "go", not from "ponderhit".
  engine_send(&engine, "go ponder wtime 2000 btime 2000");
  std::string line;
  EXPECT_FALSE(engine_wait_for(&engine, "bestmove", &line, 800));
  engine_send(&engine, "ponderhit");
  auto hit = clock_type::now();
  ASSERT_TRUE(engine_wait_for(&engine, "bestmove", &line, 3000));
  EXPECT_LE(ms_since(hit), 300);
  EXPECT_GE(ms_since(start), 750);  // the wait above lasted its whole timeout
  EXPECT_EQ(engine_close(&engine), 0);
}

TEST(GoPipes, QuitDuringASearchEndsWithoutBestmove) {
  engine_t engine;
  open_ready(&engine);
  engine_send(&engine, "go infinite");
  std::string line;
  ASSERT_TRUE(engine_wait_for(&engine, "info depth 2", &line));
  engine_send(&engine, "quit");
  std::vector<std::string> seen;
  EXPECT_FALSE(engine_wait_for(&engine, "bestmove", &line, 3000, &seen));
  EXPECT_EQ(engine_close(&engine), 0);
}

TEST(GoPipes, CommandsThatChangeTheStateAreIgnoredDuringASearch) {
  engine_t engine;
  open_ready(&engine);
  engine_send(&engine, "position startpos");
  engine_send(&engine, "go infinite");
  std::string line;
  ASSERT_TRUE(engine_wait_for(&engine, "info depth 2", &line));
  engine_send(&engine, "position fen 4k3/8/8/8/8/8/8/R3K3 w Q - 0 1");
  engine_send(&engine, "setoption name OwnBook value true");
  engine_send(&engine, "ucinewgame");
  engine_send(&engine, "go depth 1");
  engine_send(&engine, "uci");
  ASSERT_TRUE(engine_wait_for(&engine, "uciok", &line));
  engine_send(&engine, "stop");
  ASSERT_TRUE(engine_wait_for(&engine, "bestmove", &line));
  EXPECT_TRUE(contains(legal_move_texts(StartPosition), bestmove_of(line))) << line;
  // The ignored "go depth 1" left nothing behind; the position is still the start.
  engine_send(&engine, "go depth 2");
  ASSERT_TRUE(engine_wait_for(&engine, "bestmove", &line));
  EXPECT_TRUE(contains(legal_move_texts(StartPosition), bestmove_of(line))) << line;
  EXPECT_FALSE(engine_read_line(&engine, &line, 300)) << line;
  EXPECT_EQ(engine_close(&engine), 0);
}

TEST(GoPipes, StopDuringTheFirstIterationEndsAfterIt) {
  run_result_t run = run_engine(
      "setoption name OwnBook value false\nposition startpos\ngo infinite\nstop\nisready\n");
  std::vector<std::string> lines = split_lines(run.out);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.back(), "readyok");
  EXPECT_EQ(lines[lines.size() - 2].rfind("bestmove ", 0), 0u);
  int iterations = 0;
  for (const std::string& line : lines) {
    if (line.rfind("info depth ", 0) == 0 && line.find(" nps ") != std::string::npos) iterations++;
  }
  EXPECT_GE(iterations, 1);
  EXPECT_EQ(run.status, 0);
}

TEST(GoPipes, NodeLimitEndsTheSearch) {
  engine_t engine;
  open_ready(&engine);
  engine_send(&engine, "go nodes 50000");
  std::string line;
  std::vector<std::string> seen;
  ASSERT_TRUE(engine_wait_for(&engine, "bestmove", &line, 20000, &seen));
  ASSERT_GE(seen.size(), 3u);
  const std::string& closing = seen[seen.size() - 3];  // "info time T nodes N ..."
  size_t at = closing.find(" nodes ");
  ASSERT_NE(at, std::string::npos) << closing;
  long long nodes = atoll(closing.c_str() + at + 7);
  EXPECT_GE(nodes, 50000);
  EXPECT_LT(nodes, 50000 + 20000);
  EXPECT_EQ(engine_close(&engine), 0);
}

// The deepest completed iteration among the lines seen ("info depth N ... nps").
int deepest_iteration(const std::vector<std::string>& lines) {
  int deepest = 0;
  for (const std::string& line : lines) {
    if (line.rfind("info depth ", 0) != 0 || line.find(" nps ") == std::string::npos) continue;
    int depth = atoi(line.c_str() + 11);
    if (depth > deepest) deepest = depth;
  }
  return deepest;
}

TEST(GoPipes, ShortClocksStillSearchAndNeverOverrun) {
  // A clock with no usable time answers after one iteration. The shorter clocks leave a
  // few milliseconds a move, which a machine busy with the rest of the suite may cut to a
  // few hundred nodes, so their floor is lower; 300 ms leaves 5 ms, which a loaded machine
  // may spend on the first iteration alone: that clock is here for its time limit only.
  struct clock_case_t {
    int clock_ms, inc_ms, deeper_than;
  };
  const clock_case_t clocks[] = {{1000, 0, 3}, {1000, 100, 3}, {600, 10, 2}, {300, 0, 0}};
  const char* fen = StartPosition;
  for (const clock_case_t& c : clocks) {
    SCOPED_TRACE(c.clock_ms);
    engine_t engine;
    open_ready(&engine);
    engine_send(&engine, std::string("position fen ") + fen);
    const std::string clock = std::to_string(c.clock_ms), inc = std::to_string(c.inc_ms);
    auto start = clock_type::now();
    engine_send(&engine, "go wtime " + clock + " btime " + clock + " winc " + inc + " binc " + inc);
    std::string line;
    std::vector<std::string> seen;
    ASSERT_TRUE(engine_wait_for(&engine, "bestmove", &line, 5000, &seen));
    EXPECT_LT(ms_since(start), c.clock_ms);
    EXPECT_GT(deepest_iteration(seen), c.deeper_than);
    EXPECT_TRUE(contains(legal_move_texts(fen), bestmove_of(line))) << line;
    EXPECT_EQ(engine_close(&engine), 0);
  }
}

TEST(GoPipes, MoveOverheadShortensTheSearch) {
  engine_t engine;
  open_ready(&engine);
  engine_send(&engine, "setoption name Move Overhead value 1500");
  engine_send(&engine, "position startpos");
  auto start = clock_type::now();
  // 500 ms left after the overhead: half of it at most, a quarter as the hard limit.
  engine_send(&engine, "go wtime 2000 btime 2000");
  std::string line;
  ASSERT_TRUE(engine_wait_for(&engine, "bestmove", &line, 5000));
  EXPECT_LT(ms_since(start), 300);
  EXPECT_TRUE(contains(legal_move_texts(StartPosition), bestmove_of(line))) << line;
  EXPECT_EQ(engine_close(&engine), 0);
}

TEST(GoPipes, BareGoSearchesUntilStop) {
  engine_t engine;
  open_ready(&engine);
  engine_send(&engine, "position startpos");
  engine_send(&engine, "go");
  std::string line;
  ASSERT_TRUE(engine_wait_for(&engine, "info depth 3", &line, 5000));
  engine_send(&engine, "stop");
  ASSERT_TRUE(engine_wait_for(&engine, "bestmove", &line, 2000));
  EXPECT_TRUE(contains(legal_move_texts(StartPosition), bestmove_of(line))) << line;
  EXPECT_EQ(engine_close(&engine), 0);
}

TEST(GoPipes, CarriageReturnsAtLineEndsAreDropped) {
  const std::string commands[] = {"uci", "setoption name OwnBook value false", "isready",
                                  "position startpos moves e2e4", "go depth 3"};
  std::string lf, crlf;
  for (const std::string& command : commands) {
    lf += command + "\n";
    crlf += command + "\r\n";
  }
  run_result_t with_lf = run_engine(lf);
  run_result_t with_crlf = run_engine(crlf);
  EXPECT_EQ(with_crlf.status, 0);
  std::vector<std::string> a = split_lines(with_lf.out), b = split_lines(with_crlf.out);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); i++) {
    if (a[i].rfind("info", 0) == 0) continue;  // times differ
    EXPECT_EQ(a[i], b[i]);
  }
  EXPECT_EQ(b.back().rfind("bestmove ", 0), 0u);
}

TEST(GoPipes, EndOfInputDuringASearchSendsBestmoveAndExits) {
  auto start = clock_type::now();
  run_result_t run =
      run_engine("setoption name OwnBook value false\nposition startpos\ngo depth 40\n", 20000);
  EXPECT_LT(ms_since(start), 5000);
  EXPECT_EQ(run.status, 0);
  std::vector<std::string> lines = split_lines(run.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("bestmove ", 0), 0u) << lines.back();
  EXPECT_TRUE(contains(legal_move_texts(StartPosition), bestmove_of(lines.back())));
}

}  // namespace
