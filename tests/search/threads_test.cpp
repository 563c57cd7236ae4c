// The parallel search in-process: the table's slots under concurrent writes, the helpers'
// share of the nodes and of the table's figures, the node limit with and without "go
// infinite", the pool between searches and the helpers' spread over the depths.
#include <gtest/gtest.h>

#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <set>
#include <string>

#include "search/driver.h"
#include "search/params.h"
#include "search/report.h"
#include "search/strength.h"
#include "search/threads.h"
#include "search/trans.h"
#include "search_support.h"

namespace {

const char Middlegame[] = "r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R w KQ - 0 9";

// Keys of one cluster, each always stored with the same move, bounds and depth: a slot
// found with anything else mixes two writes.
struct hammer_t {
  std::atomic<bool> stop{false};
  std::atomic<long> mixed{0};
  std::atomic<long> found{0};
};

uint64_t hammer_key(int i) { return (uint64_t(0x9E3779B1u * uint32_t(i + 1)) << 32) | 0x5A5Au; }
int hammer_move(int i) { return 100 + i; }
int hammer_low(int i) { return -1000 + 37 * i; }
int hammer_high(int i) { return 1000 + 53 * i; }
constexpr int HammerKeys = 8;  // twice the slots of a cluster: writes keep replacing slots

void* hammer(void* arg) {
  hammer_t* h = static_cast<hammer_t*>(arg);
  unsigned seed = unsigned(reinterpret_cast<uintptr_t>(&seed));
  while (!h->stop.load()) {
    seed = seed * 1103515245u + 12345u;
    int i = int(seed >> 16) % HammerKeys;
    trans_store(hammer_key(i), hammer_move(i), 7, hammer_low(i), hammer_high(i));
    int j = int(seed >> 8) % HammerKeys;
    int move, low_draft, high_draft, low, high;
    if (trans_retrieve(hammer_key(j), &move, &low_draft, &high_draft, &low, &high)) {
      h->found++;
      if (move != hammer_move(j) || low != hammer_low(j) || high != hammer_high(j) ||
          low_draft != 7 || high_draft != 7) {
        h->mixed++;
      }
    }
  }
  return nullptr;
}

TEST(Threads, TableSlotsNeverMixTwoWrites) {
  search_test_startup();
  trans_clear();
  hammer_t h;
  pthread_t threads[4];
  for (pthread_t& t : threads) ASSERT_EQ(pthread_create(&t, nullptr, hammer, &h), 0);
  usleep(300000);
  h.stop = true;
  for (pthread_t& t : threads) pthread_join(t, nullptr);
  EXPECT_GT(h.found.load(), 1000);
  EXPECT_EQ(h.mixed.load(), 0);
  trans_clear();
}

// Runs `go` on the position (the middlegame by default) with `threads` search threads.
std::vector<std::string> run_threads(int threads, const char* go, const char* fen = Middlegame) {
  search_test_startup();
  setoption_apply("Threads", std::to_string(threads).c_str());
  std::vector<std::string> lines = search_run(fen, go);
  setoption_apply("Threads", "1");
  return lines;
}

TEST(Threads, HelpersSearchAndAreIdleOnceTheSearchReturns) {
  std::vector<std::string> lines = run_threads(4, "go depth 9");
  EXPECT_EQ(threads_count(), 4);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().compare(0, 9, "bestmove "), 0) << lines.back();
  int64_t helper_nodes = threads_nodes();
  EXPECT_GT(helper_nodes, 0);
  EXPECT_EQ(SearchCurrent.total_nodes, SearchCurrent.nodes + helper_nodes);
  usleep(50000);
  EXPECT_EQ(threads_nodes(), helper_nodes) << "a helper searched on after the search ended";

  // The pool shrinks and grows between searches, and the next search starts its helpers.
  threads_set_count(1);
  EXPECT_EQ(threads_count(), 1);
  EXPECT_EQ(threads_nodes(), 0);
  lines = run_threads(8, "go depth 6");
  EXPECT_EQ(threads_count(), 8);
  EXPECT_GT(threads_nodes(), 0);
  threads_set_count(1);
}

// With a node limit, the helpers end their search themselves once the reported nodes of
// every thread reach it: here the main thread never searches nor checks (as if a busy
// machine kept it waiting), and the helpers, which would otherwise repeat the first depth
// without end, come to rest just past the limit.
TEST(Threads, HelpersStopAtTheNodeLimitWhileTheMainThreadWaits) {
  search_test_startup();
  board_from_fen(&SearchInput.position, Middlegame);
  trans_clear();
  search_clear();
  threads_set_count(4);
  gen_legal_moves(&SearchInput.root_list, &SearchInput.position);
  search_full_init(&SearchInput.root_list, &SearchInput.position);
  const int64_t cap = 200000;
  threads_start(&SearchRoot.moves, cap);
  int64_t last = -1;
  for (int i = 0; i < 2000; i++) {  // up to 20 s (sanitizer builds with the network are slow)
    usleep(10000);
    const int64_t nodes = threads_nodes();
    if (nodes == last && nodes >= cap) break;
    last = nodes;
  }
  EXPECT_GE(last, cap);
  // Each helper may search one check interval past the limit before it sees it.
  EXPECT_LE(last, cap + 3 * 2 * HelperCheckInterval);
  threads_stop();
  threads_set_count(1);
}

// The engine's default search (these tests' start-up switches "Classic Search" on) for
// the length of one test.
struct default_search_t {
  default_search_t() {
    search_test_startup();
    setoption_apply("Classic Search", "false");
  }
  ~default_search_t() { setoption_apply("Classic Search", "true"); }
};

// The number after `key` in the last of `lines` that begins with `prefix`, or -1.
long long last_figure(const std::vector<std::string>& lines, const std::string& prefix,
                      const std::string& key) {
  long long value = -1;
  for (const std::string& line : lines_starting(lines, prefix)) {
    size_t at = line.find(key);
    if (at != std::string::npos) value = std::stoll(line.substr(at + key.size()));
  }
  return value;
}

// "go nodes" ends every thread a few check intervals past the limit at most: the main
// thread stops at its first check that sees the sum of the reports at the limit, a
// helper at its own, and until then each thread has searched at most two intervals that
// the others have not yet seen (one not yet reported, one before its next look).
TEST(Threads, GoNodesEndsEveryThreadWithinAFewChecksOfTheLimit) {
  default_search_t defaults;
  const int64_t cap = 60000;
  for (int threads : {2, 4}) {
    SCOPED_TRACE(threads);
    std::vector<std::string> lines = run_threads(threads, "go nodes 60000");
    ASSERT_EQ(threads_count(), threads);
    const int64_t helpers = threads_nodes();
    EXPECT_GT(helpers, 0);
    EXPECT_EQ(SearchCurrent.total_nodes, SearchCurrent.nodes + helpers);
    EXPECT_GE(SearchCurrent.total_nodes, cap);
    EXPECT_LE(SearchCurrent.total_nodes, cap + (2 * threads + 1) * HelperCheckInterval);
    // The closing line reports the same sum.
    EXPECT_EQ(last_figure(lines, "info time ", " nodes "), SearchCurrent.total_nodes);
  }
  threads_set_count(1);
}

// Slots of the table that were written in the current search: after trans_clear every
// slot holds the empty slot's date, and a slot takes the date of the search that writes it.
uint32_t slots_of_this_search() {
  uint32_t count = 0;
  for (uint32_t i = 0; i < Trans.entry_count; i++) {
    trans_slot_t slot = trans_slot_at(i);
    if (slot.key_check != 0 && slot.stamp == Trans.search_date) count++;
  }
  return count;
}

// The "info hashfull" figure counts what every thread wrote: the closing figure must match
// the slots found with this search's date in a table cleared before it (two threads that
// stamp one slot at the same moment both count it: about one slot in a hundred with four
// threads, and only ever more).
TEST(Threads, HashfullCountsTheSlotsThatEveryThreadWrote) {
  default_search_t defaults;
  setoption_apply("Hash", "4");
  std::vector<std::string> lines = run_threads(4, "go nodes 300000");
  const uint32_t main_fresh = trans_fresh_count();
  const uint32_t helper_fresh = threads_fresh();
  const uint32_t found = slots_of_this_search();
  const uint32_t slots = Trans.entry_count;
  setoption_apply("Hash", "16");
  threads_set_count(1);

  SCOPED_TRACE("main " + std::to_string(main_fresh) + ", helpers " +
               std::to_string(helper_fresh) + ", found " + std::to_string(found));
  // The helpers write most of them (three quarters on an idle machine), so that a figure
  // without them is far off.
  EXPECT_GT(helper_fresh, 0u);
  EXPECT_GE(main_fresh + helper_fresh, found);
  EXPECT_LE(main_fresh + helper_fresh, found + found / 20);
  const double expected = double(found) * 1000.0 / double(slots);
  ASSERT_LT(expected, 900.0) << "the table is too small to tell";
  const long long shown = last_figure(lines, "info hashfull ", "info hashfull ");
  EXPECT_GE(shown, std::lround(expected));
  EXPECT_LE(shown, std::lround(expected * 1.05) + 1);
}

// Stops the search in progress (by the "stop" command, on the pipe that the test put on
// standard input) once the helpers have reported `wanted` nodes, or after 30 s.
struct stop_later_t {
  int input;  // write end of the engine's standard input
  int64_t wanted;
  std::atomic<bool> reached{false};
};

void* stop_later(void* arg) {
  stop_later_t* later = static_cast<stop_later_t*>(arg);
  for (int i = 0; i < 3000 && !later->reached; i++) {
    if (threads_nodes() >= later->wanted) later->reached = true;
    usleep(10000);
  }
  const char stop[] = "stop\n";
  if (write(later->input, stop, sizeof stop - 1) != ssize_t(sizeof stop - 1)) abort();
  return nullptr;
}

// "go infinite" with a node limit goes on until "stop": the helpers must not leave their
// search at the limit as they do in a search that the limit ends.
TEST(Threads, HelpersSearchOnPastTheNodeLimitOfAnInfiniteSearch) {
  default_search_t defaults;
  setoption_apply("Threads", "4");
  threads_set_count(4);  // before the watcher reads the helpers' figures
  threads_clear_counts();
  int feed[2];
  ASSERT_EQ(pipe(feed), 0);
  const int saved = dup(0);
  dup2(feed[0], 0);
  search_set_input_poll(loop_serve_input);  // as the engine does: the search reads "stop"
  stop_later_t later;
  later.input = feed[1];
  later.wanted = 40000;
  pthread_t watcher;
  ASSERT_EQ(pthread_create(&watcher, nullptr, stop_later, &later), 0);
  std::vector<std::string> lines = search_run(Middlegame, "go infinite nodes 4000");
  pthread_join(watcher, nullptr);
  search_set_input_poll(nullptr);
  dup2(saved, 0);
  close(saved);
  close(feed[0]);
  close(feed[1]);
  setoption_apply("Threads", "1");

  EXPECT_TRUE(later.reached) << "the helpers stopped at " << threads_nodes() << " nodes";
  EXPECT_GE(threads_nodes(), later.wanted);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().compare(0, 9, "bestmove "), 0) << lines.back();
  threads_set_count(1);
}

// A strength level was calibrated with one thread, and its node budget must not buy more
// with more cores: it searches alone whatever "Threads" says, and within its budget.
TEST(Threads, AStrengthLevelSearchesAlone) {
  search_test_startup();
  setoption_apply("UCI_LimitStrength", "true");
  setoption_apply("UCI_Elo", "1400");
  std::vector<std::string> lines = run_threads(4, "go depth 30");
  setoption_apply("UCI_LimitStrength", "false");
  setoption_apply("UCI_Elo", "1500");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().compare(0, 9, "bestmove "), 0) << lines.back();
  EXPECT_EQ(threads_count(), 1);
  EXPECT_EQ(SearchCurrent.total_nodes, SearchCurrent.nodes);
  EXPECT_LE(SearchCurrent.nodes, strength_plan(1400).node_budget + 256);

  run_threads(4, "go depth 6");  // without the limit the helpers come back
  EXPECT_EQ(threads_count(), 4);
  threads_set_count(1);
}

// Both pawns queen and Black wins the white queen: the helpers soon know far deeper
// bounds than the main thread, whose search to a fixed depth must still take about the
// nodes it takes alone.
TEST(Threads, HelpersDoNotMultiplyTheMainThreadsWorkToADepth) {
  const char fen[] = "8/1P4k1/8/8/8/8/6p1/4K3 b - - 0 1";
  run_threads(1, "go depth 10", fen);
  const int64_t alone = SearchCurrent.nodes;
  int64_t most = 0;
  for (int run = 0; run < 10; run++) {
    run_threads(4, "go depth 10", fen);
    if (SearchCurrent.nodes > most) most = SearchCurrent.nodes;
  }
  // With helpers free to run ahead, one run in six took eight to a hundred times as many;
  // with helpers one depth ahead, one in fifty took four to ten times as many.
  EXPECT_LT(most, 8 * alone) << "alone " << alone;
}

// Bytes the process holds from malloc, mapped blocks included.
size_t heap_in_use() {
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Every helper that ends gives back its material and pawn tables: a GUI that changes
// "Threads" between games does not make the engine grow.
TEST(Threads, EndedHelpersGiveBackTheirEvaluationTables) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers keep their own heap, which mallinfo2 does not see";
#endif
  run_threads(8, "go depth 2");  // the first round may allocate for good (thread stacks)
  threads_set_count(1);
  size_t before = heap_in_use();
  for (int round = 0; round < 10; round++) {
    run_threads(8, "go depth 2");
    threads_set_count(1);
  }
  // Seven helpers' tables are over 3 MB a round; what stays must be far less than one.
  EXPECT_LT(heap_in_use(), before + (size_t(1) << 20));
}

TEST(Threads, OneThreadSearchesAloneAndRepeatsItsNodeCount) {
  std::vector<std::string> first = run_threads(1, "go depth 7");
  int64_t nodes = SearchCurrent.nodes;
  EXPECT_EQ(threads_count(), 1);
  EXPECT_EQ(SearchCurrent.total_nodes, nodes);
  run_threads(1, "go depth 7");
  EXPECT_EQ(SearchCurrent.nodes, nodes);
  EXPECT_EQ(first.back().compare(0, 9, "bestmove "), 0);
}

TEST(Threads, HelpersSpreadOverTheDepths) {
  // Every helper searches, and deepens steadily: at least one of any eight depths in a row.
  for (int index = 1; index < ThreadsMax; index++) {
    int run = 0;
    for (int depth = 1; depth < DepthLimit; depth++) {
      run = search_helper_skips(index, depth) ? run + 1 : 0;
      ASSERT_LT(run, 8) << "helper " << index << " skips up to depth " << depth;
    }
  }
  // The first twenty helpers each take a different set of depths.
  std::set<std::string> patterns;
  for (int index = 1; index <= 20; index++) {
    std::string pattern;
    for (int depth = 1; depth < 25; depth++)
      pattern += search_helper_skips(index, depth) ? '-' : 'x';
    patterns.insert(pattern);
  }
  EXPECT_EQ(patterns.size(), 20u);
}

// The depth pattern in numbers: helpers 1 and 2 take the even and the odd depths; in
// group g (g = 1 .. 4) 2g helpers each search g depths in a row and leave out the next g,
// so that every depth is searched by exactly g of the group; helper i + 20 searches as
// helper i does.
TEST(Threads, EveryGroupOfHelpersSearchesEachDepthEvenly) {
  for (int depth = 1; depth < DepthLimit; depth++) {
    ASSERT_EQ(search_helper_skips(1, depth), depth % 2 != 0) << depth;
    ASSERT_EQ(search_helper_skips(2, depth), depth % 2 == 0) << depth;
  }
  int first = 1;  // the group's first helper
  for (int g = 1; g <= 4; g++) {
    SCOPED_TRACE("group " + std::to_string(g));
    const int members = 2 * g;
    for (int depth = 1; depth < DepthLimit; depth++) {
      int searching = 0;
      for (int index = first; index < first + members; index++) {
        if (!search_helper_skips(index, depth)) searching++;
      }
      ASSERT_EQ(searching, g) << "depth " << depth;
    }
    for (int index = first; index < first + members; index++) {
      for (int depth = 1; depth + 2 * g < DepthLimit; depth++) {
        const bool skips = search_helper_skips(index, depth);
        ASSERT_NE(search_helper_skips(index, depth + g), skips) << index << " " << depth;
        ASSERT_EQ(search_helper_skips(index, depth + 2 * g), skips) << index << " " << depth;
        int switches = 0;  // one into a run, one out of it
        for (int d = depth; d < depth + 2 * g; d++) {
          if (search_helper_skips(index, d) != search_helper_skips(index, d + 1)) switches++;
        }
        ASSERT_EQ(switches, 2) << index << " " << depth;
      }
    }
    first += members;
  }
  ASSERT_EQ(first, 21);
  for (int index = 21; index < ThreadsMax; index++) {
    for (int depth = 1; depth < DepthLimit; depth++) {
      ASSERT_EQ(search_helper_skips(index, depth), search_helper_skips(index - 20, depth))
          << index << " " << depth;
    }
  }
}

TEST(Threads, HelpersSearchAtMostTheirLeadBeyondTheMainThread) {
  for (int lead : {0, 1, 3}) {
    for (int index : {1, 2, 3, 7, 20, 21, ThreadsMax - 1}) {
      for (int main_depth = 1; main_depth < DepthLimit - 4; main_depth++) {
        for (int last = 0; last <= main_depth + lead; last++) {
          int next = search_helper_next_depth(index, last, main_depth, lead);
          ASSERT_LE(next, main_depth + lead) << index << " " << last << " " << main_depth;
          // Deeper than the last one, unless the helper waits at the lead for the main thread.
          if (last < main_depth + lead) {
            ASSERT_GT(next, last) << index << " " << last << " " << main_depth;
          } else {
            ASSERT_EQ(next, last) << index << " " << main_depth;
          }
        }
      }
    }
  }
  // Behind the main thread, or with no lead to keep (the stronger search's), a helper
  // keeps to its own depths.
  for (int index : {1, 2, 3, 7, 20, 21, ThreadsMax - 1}) {
    for (int main_depth : {40, 1}) {
      int last = 0;
      for (int depth = 1; depth < 30; depth++) {
        if (search_helper_skips(index, depth)) continue;
        last = search_helper_next_depth(index, last, main_depth, DepthLimit);
        ASSERT_EQ(last, depth) << index << " " << main_depth;
      }
    }
  }
}

TEST(Threads, OnlyTheClassicSearchHoldsItsHelpersBack) {
  search_options_t options = SearchOptions;
  search_params_t params;
  options.classic_search = true;
  search_params_from_options(&options, &params);
  EXPECT_EQ(params.helper_lead, 0);
  options.classic_search = false;
  search_params_from_options(&options, &params);
  EXPECT_GE(params.helper_lead, DepthLimit);
}

TEST(Threads, TheMovePlayedMayComeFromAHelpersDeeperIteration) {
  // Three helpers' last iterations: the deepest one whose score is at least the main
  // thread's wins; a shallower or worse one never does.
  search_test_startup();
  threads_set_count(4);
  list_t none;
  list_clear(&none);
  threads_start(&none, -1);  // no root moves: the helpers leave at once
  threads_stop();
  EXPECT_EQ(threads_best_result(0, -ScoreInfinite), nullptr);  // nothing completed yet
  const uint16_t a[] = {101, 202, NoMove}, b[] = {303, NoMove}, c[] = {404, 505, 606, NoMove};
  threads_helper_publish(1, 12, 40, BoundExact, a);
  threads_helper_publish(2, 14, 10, BoundExact, b);
  threads_helper_publish(3, 13, 35, BoundLower, c);
  struct {
    int depth, score, move;  // the main thread's; the move chosen, 0 for none
  } cases[] = {
      {11, 30, 404},  // 14 scores less than the main thread: 13 is the deepest at 30 or more
      {11, 5, 303},   {11, 36, 101}, {12, 36, 0}, {13, 0, 303}, {14, -100, 0}, {11, 41, 0},
  };
  for (const auto& t : cases) {
    const helper_result_t* result = threads_best_result(t.depth, t.score);
    if (t.move == 0) {
      EXPECT_EQ(result, nullptr) << t.depth << " " << t.score;
    } else {
      ASSERT_NE(result, nullptr) << t.depth << " " << t.score;
      EXPECT_EQ(result->line[0], t.move) << t.depth << " " << t.score;
    }
  }
  const helper_result_t* result = threads_best_result(11, 30);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->line[2], 606);
  EXPECT_EQ(result->line[3], NoMove);
  EXPECT_EQ(result->bound, BoundLower);
  // A new search forgets them.
  threads_start(&none, -1);
  threads_stop();
  EXPECT_EQ(threads_best_result(0, -ScoreInfinite), nullptr);
  threads_set_count(1);
}

}  // namespace
