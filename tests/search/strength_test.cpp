// The strength limit: how the levels play, the choice among the best lines, and short games
// through the pipes at several levels that must stay legal and within their clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "search/strength.h"
#include "search_support.h"
#include "test_support.h"

namespace {

TEST(StrengthPlan, WeakerLevelsSearchLessAndChooseMoreFreely) {
  strength_plan_t previous = strength_plan(StrengthEloMin);
  ASSERT_TRUE(previous.limited);
  EXPECT_GT(previous.node_budget, 0);
  EXPECT_GT(previous.margin, 0);
  for (int elo = StrengthEloMin + 50; elo < StrengthEloMax; elo += 50) {
    SCOPED_TRACE(elo);
    strength_plan_t plan = strength_plan(elo);
    ASSERT_TRUE(plan.limited);
    EXPECT_GT(plan.node_budget, previous.node_budget);
    EXPECT_LE(plan.margin, previous.margin);
    previous = plan;
  }
  // Below the range plays as its bottom; the top of the range is the full engine.
  strength_plan_t below = strength_plan(StrengthEloMin - 500);
  EXPECT_EQ(below.node_budget, strength_plan(StrengthEloMin).node_budget);
  EXPECT_EQ(below.margin, strength_plan(StrengthEloMin).margin);
  EXPECT_FALSE(strength_plan(StrengthEloMax).limited);
  EXPECT_FALSE(strength_plan(StrengthEloMax + 1000).limited);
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
  const int levels[] = {StrengthEloMin, 1500, 1700, 1900, 2050, 2300};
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
