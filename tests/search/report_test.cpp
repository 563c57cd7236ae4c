// The search's reports and its control check: the best-line report with its bound word and
// the score-drop flag, and which limits make the control check abandon the search.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <string>

#include "search/limits.h"
#include "search/report.h"
#include "search_support.h"

namespace {

// Runs `report` with standard output captured; returns what it printed.
template <typename F>
std::string captured(F report) {
  fflush(stdout);
  FILE* capture = tmpfile();
  int saved = dup(1);
  dup2(fileno(capture), 1);
  report();
  fflush(stdout);
  dup2(saved, 1);
  close(saved);
  std::string text;
  rewind(capture);
  char buffer[1024];
  while (fgets(buffer, sizeof buffer, capture) != nullptr) text += buffer;
  fclose(capture);
  return text;
}

// A cleared search with its stopwatch running, as at the start of an iteration.
void fresh_search() {
  search_test_startup();
  search_clear();
  stopwatch_reset(&SearchCurrent.clock);
  stopwatch_start(&SearchCurrent.clock);
  SearchInfo.last_report = 1e9;  // no periodic "info time" lines
}

TEST(SearchReport, BestLineCarriesItsBoundAndMarksADropOfFifty) {
  fresh_search();
  board_from_fen(&SearchInput.position, StartFen);
  int e2e4 = move_from_text("e2e4", &SearchInput.position);
  ASSERT_NE(e2e4, NoMove);
  struct case_t {
    int bound;
    int prev_score, score;
    const char* word;  // after the score
    bool dropped;
  };
  const case_t cases[] = {
      {BoundExact, 100, 51, " time ", false},
      {BoundLower, 100, 51, " lowerbound time ", false},
      {BoundUpper, 100, 51, " upperbound time ", false},
      {BoundExact, 100, 50, " time ", true},  // fell by 50
      {BoundUpper, -20, -70, " upperbound time ", true},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(std::to_string(c.prev_score) + " -> " + std::to_string(c.score));
    SearchRoot.prev_score = c.prev_score;
    SearchRoot.dropped = !c.dropped;
    SearchRoot.obvious_move = true;
    SearchRoot.stop_pending = true;
    SearchBest.root_move = e2e4;
    SearchBest.score = c.score;
    SearchBest.bound = c.bound;
    SearchBest.at_depth = 2;
    SearchBest.line[0] = uint16_t(e2e4);
    SearchBest.line[1] = NoMove;
    std::string text = captured(search_update_best);
    std::string expected = "info depth 2 seldepth 0 score cp " + std::to_string(c.score) + c.word;
    EXPECT_EQ(text.compare(0, expected.size(), expected), 0) << text;
    EXPECT_NE(text.find(" pv e2e4\n"), std::string::npos) << text;
    EXPECT_EQ(SearchRoot.dropped, c.dropped);
    // A drop cancels an obvious move and a pending stop: the search must look further.
    EXPECT_EQ(SearchRoot.obvious_move, !c.dropped);
    EXPECT_EQ(SearchRoot.stop_pending, !c.dropped);
  }
  // The first iteration has nothing to drop from.
  SearchRoot.prev_score = 500;
  SearchRoot.dropped = false;
  SearchBest.at_depth = 1;
  SearchBest.score = 0;
  captured(search_update_best);
  EXPECT_FALSE(SearchRoot.dropped);
}

// Nodes per second from the milliseconds shown: right below one second too, 0 only while
// no millisecond has passed.
TEST(SearchReport, NpsIsNodesPerMillisecondTimesAThousand) {
  fresh_search();
  struct case_t {
    double seconds;
    int64_t nodes;
    double nps;
  };
  const case_t cases[] = {
      {0.300, 1257690, 4192300.0},  // 300 ms
      {0.674, 1257690, 1257690.0 * 1000.0 / 674.0},
      {2.5, 1000, 400.0},
      {0.0004, 5000, 0.0},  // shown as time 0
      {0.0, 0, 0.0},
  };
  for (const case_t& c : cases) {
    stopwatch_reset(&SearchCurrent.clock);  // stopped: elapsed is what it holds
    SearchCurrent.clock.real_elapsed = c.seconds;
    SearchCurrent.nodes = c.nodes;
    search_update_current();
    EXPECT_NEAR(SearchCurrent.nps, c.nps, 0.5) << c.seconds;
  }
}

// Whether one call of the control check abandons the search (jumps to the abort point).
bool check_abandons() {
  if (setjmp(SearchInfo.abort_point) != 0) return true;
  search_check();
  return false;
}

TEST(SearchControl, WhichLimitsAbandonTheSearch) {
  struct case_t {
    const char* what;
    double soft, hard;
    int cur_index;
    bool dropped, dropped_prev, until_stopped, may_abort;
    bool abandons, pending;
  };
  const double never = 1e9;
  const case_t cases[] = {
      {"no limit reached", never, never, 0, false, false, false, true, false, false},
      {"soft limit at the first root move", 0, never, 0, false, false, false, true, true, true},
      {"soft limit at a later root move", 0, never, 3, false, false, false, true, false, false},
      {"soft limit while the score drops", 0, never, 0, true, false, false, true, false, false},
      {"soft limit after a drop", 0, never, 0, false, true, false, true, false, false},
      {"hard limit at any root move", never, 0, 3, true, true, false, true, true, true},
      {"hard limit in an infinite search", never, 0, 0, false, false, true, true, false, true},
      {"hard limit in the first iteration", never, 0, 0, false, false, false, false, false, true},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_search();
    SearchLimits.time_capped = true;
    SearchLimits.soft_time = c.soft;
    SearchLimits.hard_time = c.hard;
    SearchLimits.until_stopped = c.until_stopped;
    SearchInfo.may_abort = c.may_abort;
    SearchRoot.cur_index = c.cur_index;
    SearchRoot.dropped = c.dropped;
    SearchRoot.dropped_prev = c.dropped_prev;
    SearchRoot.stop_pending = false;
    EXPECT_EQ(check_abandons(), c.abandons);
    EXPECT_EQ(SearchRoot.stop_pending, c.pending);
  }
  search_clear();
}

// The control check serves the input through the function the command loop installed, and
// a "stop" that it brings ends the search at once; without one it reads no input.
int PollCalls = 0;
void poll_brings_stop() {
  PollCalls++;
  SearchInfo.stop_requested = true;
}

TEST(SearchControl, TheInstalledPollServesTheInputAndItsStopEndsTheSearch) {
  fresh_search();
  SearchInfo.may_abort = true;
  search_set_input_poll(poll_brings_stop);
  EXPECT_TRUE(check_abandons());
  EXPECT_EQ(PollCalls, 1);
  search_set_input_poll(nullptr);
  SearchInfo.stop_requested = false;
  EXPECT_FALSE(check_abandons());
  EXPECT_EQ(PollCalls, 1);
  search_clear();
}

}  // namespace
