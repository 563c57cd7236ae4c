// The strength limit: how the levels play, the choice among the best lines, the budgets
// and the choice in real searches, and short games through the pipes at several levels
// that must stay legal and within their clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/option.h"
#include "search/strength.h"
#include "search_support.h"
#include "test_support.h"

namespace {

TEST(StrengthPlan, WeakerLevelsSearchLessAndChooseMoreFreely) {
  strength_plan_t previous = strength_plan(StrengthEloMin);
  ASSERT_TRUE(previous.limited);
  EXPECT_GT(previous.node_budget, 0);
  EXPECT_GT(previous.margin, 0);
  EXPECT_EQ(previous.width, StrengthWidth);
  // Among the levels that choose between lines, and among those that search one, a higher
  // level searches more and chooses less freely; once a level searches one line, every
  // level above it does, without a random choice.
  for (int elo = StrengthEloMin + 50; elo < StrengthEloMax; elo += 50) {
    SCOPED_TRACE(elo);
    strength_plan_t plan = strength_plan(elo);
    ASSERT_TRUE(plan.limited);
    EXPECT_LE(plan.width, previous.width);
    if (plan.width == previous.width) {
      EXPECT_GT(plan.node_budget, previous.node_budget);
    }
    EXPECT_LE(plan.margin, previous.margin);
    if (plan.width == 1) {
      EXPECT_EQ(plan.margin, 0);
    }
    previous = plan;
  }
  EXPECT_EQ(previous.width, 1);
  // Below the range plays as its bottom; the top of the range is the full engine.
  strength_plan_t below = strength_plan(StrengthEloMin - 500);
  EXPECT_EQ(below.node_budget, strength_plan(StrengthEloMin).node_budget);
  EXPECT_EQ(below.margin, strength_plan(StrengthEloMin).margin);
  EXPECT_FALSE(strength_plan(StrengthEloMax).limited);
  EXPECT_FALSE(strength_plan(StrengthEloMax + 1000).limited);
}

// "UCI_Elo" announces the levels' range: its top is the full engine, its bottom the weakest
// level, so a GUI's slider reaches both ends and nothing beyond them.
TEST(StrengthPlan, UciEloAnnouncesTheLevelsRange) {
  const uci_option_t* elo = option_find("UCI_Elo");
  ASSERT_NE(elo, nullptr);
  EXPECT_EQ(elo->min, StrengthEloMin);
  EXPECT_EQ(elo->max, StrengthEloMax);
}

// Levels between the anchors (1350: 340 nodes and 126 cp, 1500: 450 and 118, 1700: 2200
// and 74, 1850: 5300 and 54, 2000: 32000 and 10, each choosing among 4 lines; from 2001 one
// line: 2001: 15000 nodes, 2150: 70000, 2250: 160000, 2300: 250000, the full engine at 2450
// beyond 1000000): the budget is interpolated geometrically and the allowance linearly, both
// rounded to the nearest, and a level searches as many lines as the anchor above it. The
// figures were worked out apart from the engine from those rules.
TEST(StrengthPlan, BudgetsAndAllowancesBetweenTheAnchors) {
  struct level_case_t {
    int elo;
    int64_t node_budget;
    int margin;
    int width;
  };
  const level_case_t cases[] = {
      {1350, 340, 126, 4},  {1351, 341, 126, 4},  {1420, 388, 122, 4},  {1500, 450, 118, 4},
      {1501, 454, 118, 4},  {1600, 995, 96, 4},   {1699, 2183, 74, 4},  {1700, 2200, 74, 4},
      {1701, 2213, 74, 4},  {1760, 3127, 66, 4},  {1849, 5269, 54, 4},  {1850, 5300, 54, 4},
      {1851, 5364, 54, 4},  {1920, 12265, 33, 4}, {1999, 31619, 10, 4}, {2000, 32000, 10, 4},
      {2001, 15000, 0, 1},  {2002, 15156, 0, 1},  {2150, 70000, 0, 1},  {2200, 105830, 0, 1},
      {2250, 160000, 0, 1}, {2275, 200000, 0, 1}, {2299, 247778, 0, 1}, {2300, 250000, 0, 1},
      {2301, 252321, 0, 1}, {2349, 393199, 0, 1}, {2350, 396850, 0, 1}, {2400, 629961, 0, 1},
      {2449, 990801, 0, 1},
  };
  for (const level_case_t& c : cases) {
    SCOPED_TRACE(c.elo);
    strength_plan_t plan = strength_plan(c.elo);
    EXPECT_TRUE(plan.limited);
    EXPECT_EQ(plan.node_budget, c.node_budget);
    EXPECT_EQ(plan.margin, c.margin);
    EXPECT_EQ(plan.width, c.width);
  }
}

uint32_t Sequence[8];
int SequenceAt = 0;
uint32_t sequence_random() { return Sequence[SequenceAt++ % 8]; }

TEST(StrengthChoice, BestLineUnlessABonusLiftsAnotherPastIt) {
  const int scores[4] = {50, 30, 0, -400};
  // No allowance: always the best line, whatever the generator says.
  SequenceAt = 0;
  for (uint32_t& r : Sequence) r = 0xFFFFFFFFu;
  EXPECT_EQ(strength_choose(scores, 4, 0, sequence_random), 0);

  struct choice_case_t {
    uint32_t draws[4];
    int margin;
    int expected;
  };
  const choice_case_t cases[] = {
      {{0, 0, 0, 0}, 100, 0},    // equal bonuses: the best score
      {{0, 21, 0, 0}, 100, 1},   // 30 + 21 beats 50 + 0
      {{0, 20, 0, 0}, 100, 0},   // 30 + 20 ties 50: the better rank keeps it
      {{0, 0, 100, 0}, 100, 2},  // 0 + 100 beats 50
      {{0, 0, 0, 100}, 100, 0},  // -400 is beyond any bonus of 100
      {{100, 0, 0, 0}, 100, 0},
  };
  for (const choice_case_t& c : cases) {
    for (int i = 0; i < 4; i++) Sequence[i] = c.draws[i];
    SequenceAt = 0;
    EXPECT_EQ(strength_choose(scores, 4, c.margin, sequence_random), c.expected)
        << c.draws[0] << " " << c.draws[1] << " " << c.draws[2] << " " << c.draws[3];
  }
  // The bonus is the draw modulo margin + 1: 61 gives 0, 60 gives 60.
  const uint32_t wraps[4] = {0, 61, 0, 0}, tops[4] = {0, 60, 0, 0};
  for (int i = 0; i < 4; i++) Sequence[i] = wraps[i];
  SequenceAt = 0;
  EXPECT_EQ(strength_choose(scores, 4, 60, sequence_random), 0);
  for (int i = 0; i < 4; i++) Sequence[i] = tops[i];
  SequenceAt = 0;
  EXPECT_EQ(strength_choose(scores, 4, 60, sequence_random), 1);
}

// ---------------------------------------------------------------- levels in a search

// A level (the engine's default search, with the network) for the length of one test.
struct level_t {
  explicit level_t(int elo, int multipv = 1) {
    search_test_startup();
    setoption_apply("Classic Search", "false");
    setoption_apply("UCI_LimitStrength", "true");
    setoption_apply("UCI_Elo", std::to_string(elo).c_str());
    setoption_apply("MultiPV", std::to_string(multipv).c_str());
  }
  ~level_t() {
    setoption_apply("Classic Search", "true");
    setoption_apply("UCI_LimitStrength", "false");
    setoption_apply("UCI_Elo", "1500");
    setoption_apply("MultiPV", "1");
  }
};

const char Middlegame[] = "r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R w KQ - 0 9";

// Nodes between two control checks at a level: an eighth of its budget, at least 64, and
// never more than the usual 10000.
int64_t level_check_interval(int64_t budget) {
  int64_t interval = budget / 8;
  if (interval < 64) interval = 64;
  return interval < 10000 ? interval : 10000;
}

// A level searches its budget and then stops at its next check: without a node limit,
// and under "go nodes" above the budget; a "go nodes" below the budget wins.
TEST(StrengthSearch, ALevelKeepsItsBudgetUnderGoNodesAboveIt) {
  for (int elo : {1350, 1550, 1850, 2150}) {
    level_t level(elo);
    const int64_t budget = strength_plan(elo).node_budget;
    const int64_t interval = level_check_interval(budget);
    struct limit_case_t {
      std::string go;
      int64_t cap;
    };
    const limit_case_t cases[] = {
        {"go depth 60", budget},
        {"go nodes " + std::to_string(4 * budget), budget},
        {"go nodes " + std::to_string(budget / 2), budget / 2},
    };
    for (const limit_case_t& c : cases) {
      SCOPED_TRACE("UCI_Elo " + std::to_string(elo) + ", " + c.go);
      search_run(Middlegame, c.go.c_str());
      EXPECT_GE(SearchCurrent.total_nodes, c.cap);
      EXPECT_LE(SearchCurrent.total_nodes, c.cap + interval);
    }
  }
}

// The fields of one "info depth ... pv ..." line.
struct pv_line_t {
  int depth = 0;
  int multipv = 0;  // 0: no multipv field
  int score = 0;    // centipawns
  std::string move;
};

std::vector<pv_line_t> pv_lines(const std::vector<std::string>& out) {
  std::vector<pv_line_t> lines;
  for (const std::string& text : out) {
    if (text.rfind("info depth ", 0) != 0 || text.find(" pv ") == std::string::npos) continue;
    std::istringstream words(text);
    std::string word;
    pv_line_t line;
    while (words >> word) {
      if (word == "depth") words >> line.depth;
      else if (word == "multipv") words >> line.multipv;
      else if (word == "cp") words >> line.score;
      else if (word == "pv") words >> line.move;
    }
    lines.push_back(line);
  }
  return lines;
}

std::string bestmove_of(const std::vector<std::string>& out) {
  if (out.empty() || out.back().rfind("bestmove ", 0) != 0) return "";
  std::istringstream words(out.back().substr(9));
  std::string move;
  words >> move;
  return move;
}

// With "MultiPV" at 1 a level shows one line per depth, although it searches four lines
// for its choice; only a choice other than the best adds its own line at the last depth,
// and the move played is always the one of the last line sent.
TEST(StrengthSearch, OneLinePerDepthWithMultiPvOne) {
  level_t level(1350);
  for (int run = 0; run < 6; run++) {
    SCOPED_TRACE(run);
    std::vector<std::string> out = search_run(StartFen, "go depth 60");
    std::vector<pv_line_t> lines = pv_lines(out);
    ASSERT_FALSE(lines.empty());
    std::map<int, std::vector<pv_line_t>> by_depth;
    for (const pv_line_t& line : lines) by_depth[line.depth].push_back(line);
    const int last = by_depth.rbegin()->first;
    ASSERT_GE(last, 2);
    for (int depth = 1; depth < last; depth++) {
      EXPECT_EQ(by_depth[depth].size(), 1u) << "depth " << depth;
    }
    const std::vector<pv_line_t>& final_lines = by_depth[last];
    ASSERT_LE(final_lines.size(), 2u);
    if (final_lines.size() == 2) {
      EXPECT_NE(final_lines[1].move, final_lines[0].move);
    }
    EXPECT_EQ(bestmove_of(out), final_lines.back().move) << "the last line was at depth " << last;
  }
}

// Above 2000 a level searches one line, as the full engine does, and plays its own best
// move: the same move and node count every run, and no multi-line search behind it.
TEST(StrengthSearch, ALevelAboveTwoThousandSearchesOneLineAndRepeats) {
  level_t level(2150);
  ASSERT_EQ(strength_plan(2150).width, 1);
  std::vector<std::string> first = search_run(Middlegame, "go depth 60");
  const int64_t nodes = SearchCurrent.total_nodes;
  EXPECT_GE(nodes, strength_plan(2150).node_budget);
  std::vector<std::string> second = search_run(Middlegame, "go depth 60");
  EXPECT_EQ(SearchCurrent.total_nodes, nodes);
  EXPECT_EQ(bestmove_of(second), bestmove_of(first));
  std::vector<pv_line_t> lines = pv_lines(second);
  ASSERT_FALSE(lines.empty());
  for (const pv_line_t& line : lines) EXPECT_EQ(line.multipv, 0) << "depth " << line.depth;
}

// A level's choice varies from run to run, and always falls on one of the four lines of
// the last complete depth whose score is within the level's allowance of the best.
TEST(StrengthSearch, ALevelsMovesVaryOverRunsWithinItsAllowance) {
  level_t level(1350, 4);
  const int margin = strength_plan(1350).margin;
  std::set<std::string> played;
  for (int run = 0; run < 16; run++) {
    SCOPED_TRACE(run);
    std::vector<std::string> out = search_run(StartFen, "go depth 60");
    std::vector<pv_line_t> lines = pv_lines(out);
    int last = 0;
    for (const pv_line_t& line : lines) {
      if (line.multipv > 0 && line.depth > last) last = line.depth;
    }
    std::vector<pv_line_t> top;
    for (const pv_line_t& line : lines) {
      if (line.multipv > 0 && line.depth == last) top.push_back(line);
    }
    ASSERT_EQ(top.size(), 4u);
    const std::string move = bestmove_of(out);
    played.insert(move);
    bool found = false;
    for (const pv_line_t& line : top) {
      if (line.move != move) continue;
      found = true;
      EXPECT_GE(line.score, top[0].score - margin) << move;
    }
    EXPECT_TRUE(found) << move << " is not among the last depth's lines";
  }
  EXPECT_GE(played.size(), 2u);
}

// Sanitizer builds answer several times slower, partly outside the time the engine
// measures (reading the position and its moves before "go"); as a GUI would for a slow
// engine, this test gives them a larger "Move Overhead". Other builds keep the default.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
const char SlowBuildOverhead[] = "60";
#else
const char SlowBuildOverhead[] = "10";
#endif

// Games of the engine against itself at limited strength on a short clock: every answer
// is a legal move, and each side's clock (kept by the test from the real time each answer
// takes, with the increment) never runs out.
TEST(StrengthGames, EveryMoveLegalAndWithinItsClock) {
  search_test_startup();
  const int levels[] = {StrengthEloMin, 1500, 1700, 1900, 2050, StrengthEloMax};
  const long long start_ms = 2000, increment_ms = 20;
  for (int level : levels) {
    for (int round = 0; round < 2; round++) {
      SCOPED_TRACE("UCI_Elo " + std::to_string(level));
      engine_t engine;
      ASSERT_TRUE(engine_open(&engine));
      engine_send(&engine, "setoption name OwnBook value false");
      engine_send(&engine, std::string("setoption name Move Overhead value ") + SlowBuildOverhead);
      engine_send(&engine, "setoption name UCI_LimitStrength value true");
      engine_send(&engine, "setoption name UCI_Elo value " + std::to_string(level));
      engine_send(&engine, "ucinewgame");

      static board_t board;
      board_from_fen(&board, StartFen);
      long long clock_ms[2] = {start_ms, start_ms};
      std::string moves;
      for (int ply = 0; ply < 80; ply++) {
        list_t legal;
        gen_legal_moves(&legal, &board);
        if (legal.count == 0) break;
        int turn = board.turn;
        engine_send(&engine, "position startpos" + (moves.empty() ? "" : " moves" + moves));
        auto asked = std::chrono::steady_clock::now();
        engine_send(&engine, "go wtime " + std::to_string(clock_ms[0]) + " btime " +
                                 std::to_string(clock_ms[1]) + " winc " +
                                 std::to_string(increment_ms) + " binc " +
                                 std::to_string(increment_ms));
        std::string line;
        ASSERT_TRUE(engine_wait_for(&engine, "bestmove ", &line, 10000)) << "ply " << ply;
        long long used = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - asked)
                             .count();
        clock_ms[turn] -= used;
        ASSERT_GT(clock_ms[turn], 0) << "lost on time at ply " << ply;
        clock_ms[turn] += increment_ms;

        size_t end = line.find(' ', 9);
        std::string text = line.substr(9, end == std::string::npos ? std::string::npos : end - 9);
        int move = move_from_text(text.c_str(), &board);
        ASSERT_TRUE(list_contains(&legal, move)) << "illegal " << text << " at ply " << ply;
        move_do_game(&board, move);
        moves += " " + text;
        if (board.halfmove_clock >= 100 || board_repeated(&board)) break;
      }
      EXPECT_EQ(engine_close(&engine), 0);
    }
  }
}

// The largest node count in the "nodes" fields of `lines`.
long long most_nodes(const std::vector<std::string>& lines) {
  long long most = 0;
  for (const std::string& line : lines) {
    size_t at = line.find(" nodes ");
    if (at != std::string::npos) most = std::max(most, std::stoll(line.substr(at + 7)));
  }
  return most;
}

// Pondering at a level keeps to the level's node budget: the search ends there and its
// move is held until "ponderhit" (or "stop"), instead of thinking on without limit.
TEST(StrengthGames, PonderingKeepsToTheBudgetAndHoldsTheMove) {
  const long long budget = strength_plan(StrengthEloMin).node_budget;
  for (const char* release : {"ponderhit", "stop"}) {
    SCOPED_TRACE(release);
    engine_t engine;
    ASSERT_TRUE(engine_open(&engine));
    for (const char* line :
         {"setoption name OwnBook value false", "setoption name Ponder value true",
          "setoption name UCI_LimitStrength value true", "setoption name UCI_Elo value 1350",
          "position startpos", "go ponder wtime 60000 btime 60000"}) {
      engine_send(&engine, line);
    }
    std::vector<std::string> seen;
    std::string line;
    EXPECT_FALSE(engine_wait_for(&engine, "bestmove", &line, 500, &seen)) << line;
    engine_send(&engine, release);
    ASSERT_TRUE(engine_wait_for(&engine, "bestmove ", &line, 2000, &seen));
    EXPECT_GT(most_nodes(seen), 0);
    // The budget, plus at most the checks' interval of an eighth of it.
    EXPECT_LE(most_nodes(seen), budget + budget / 8 + 64);
    EXPECT_EQ(engine_close(&engine), 0);
  }
}

}  // namespace
