// The tablebase module in-process: the root filter against answers worked out by hand
// with the Fathom command-line tool on the tables of tests/data/syzygy, the tree probe and
// the score scale.
#include "tb/tb.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "search/search_support.h"
#include "test_support.h"
#include "tools/pgn.h"

namespace {

// Fixture with the test tables opened in this process. Options and the outcome of the last
// filtered root outlive a call, so a test sets its options first, then runs kept_moves, and only
// then asks for scores or node probes. A skip in SetUp keeps the test body from running, but
// TearDown still runs.
class Tablebases : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TbBuilt) GTEST_SKIP() << "built without the Fathom library";
    search_test_startup();
    tb_set_path(test_data_path("syzygy").c_str());
    // The cases rely on tables of up to four men; a smaller set stops here, before the body can
    // fail in confusing ways.
    ASSERT_EQ(tb_largest(), 4);
  }
  void TearDown() override {
    // The reset comes first, otherwise it could overwrite the OwnBook setting made after it.
    setoption_defaults();
    setoption_apply("OwnBook", "false");
  }
};

// The root moves of `fen` that the filter keeps, as coordinate texts in the kept order;
// `filtered` tells whether it filtered at all.
std::vector<std::string> kept_moves(const char* fen, bool* filtered) {
  board_t board;
  board_from_fen(&board, fen);
  list_t list;
  gen_legal_moves(&list, &board);
  int64_t probes = 0;
  *filtered = tb_root_filter(&list, &board, &probes);
  // The filter works on the list in place, dropping and reordering moves, so the texts are read
  // only after the call.
  std::vector<std::string> texts;
  for (int i = 0; i < list.count; i++) texts.push_back(move_text(list.moves[i]));
  return texts;
}

// SAN moves (as the Fathom tool prints them) to coordinate texts.
std::vector<std::string> coordinate_texts(const char* fen, const std::vector<std::string>& sans) {
  board_t board;
  board_from_fen(&board, fen);
  std::vector<std::string> texts;
  // The SANs are alternatives from one position, not a line of play: each is read against the same
  // board.
  for (const std::string& san : sans) {
    int move = NoMove;
    // Not an ASSERT, since gtest's fatal assertions work only in functions that return void.
    EXPECT_EQ(san_to_move(san.c_str(), &board, &move), SanOk) << san;
    texts.push_back(move_text(move));
  }
  return texts;
}

// Takes a copy, so the caller's vector keeps the filter's order for the check of its first move.
std::vector<std::string> sorted(std::vector<std::string> texts) {
  std::sort(texts.begin(), texts.end());
  return texts;
}

TEST_F(Tablebases, RootKeepsOnlyTheMovesThatPreserveTheBestOutcome) {
  struct Case {
    const char* name;
    const char* fen;
    const char* rule50;
    std::vector<std::string> kept;  // SAN, from the Fathom tool
    const char* first;              // SAN of the first kept move, or null when any
  };
  // Two rows worked out. In the first, Qg6 (stalemate) and Qg8+ (the king takes the queen) are
  // left out. In the drawn KRvKR, Rh6 is missing because Ra6+ hits the king and wins the rook
  // behind it. At clock 71 there are 29 plies left before 100, and of the 15 winning moves only
  // Kb2 and Re1 are quick enough; with the rule off all 15 stay.
  const Case cases[] = {
      {"KQvK win: the stalemate and the queen loss go",
       "7k/8/5K2/8/8/8/8/6Q1 w - - 0 1",
       "true",
       {"Ke5", "Kf5", "Kg5", "Ke6", "Kg6", "Ke7", "Kf7", "Qa1", "Qb1", "Qc1", "Qd1", "Qe1", "Qf1",
        "Qh1", "Qf2", "Qg2", "Qh2", "Qe3", "Qg3", "Qd4", "Qg4", "Qc5", "Qg5", "Qb6", "Qa7", "Qg7"},
       "Qg7"},
      {"KPvK win: only the opposition wins",
       "4k3/8/4K3/4P3/8/8/8/8 w - - 0 1",
       "true",
       {"Kd6", "Kf6"},
       nullptr},
      {"KRvKR win: only the capture",
       "8/8/8/8/3k4/8/8/K1R1r3 w - - 0 1",
       "true",
       {"Rxe1"},
       nullptr},
      {"KRvKR draw: the losing moves go",
       "8/8/3k4/8/8/8/1K6/R6r b - - 0 1",
       "true",
       {"Rxa1", "Rh2", "Rh3", "Rh4", "Rh5", "Rh7", "Rh8"},
       nullptr},
      {"KRvK at clock 71: only the wins within the fifty moves",
       "8/8/8/3k4/8/8/8/KR6 w - - 71 1",
       "true",
       {"Kb2", "Re1"},
       nullptr},
      {"KRvK at clock 71 without the rule: every win",
       "8/8/8/3k4/8/8/8/KR6 w - - 71 1",
       "false",
       {"Kb2", "Re1", "Ka2", "Rc1", "Rd1", "Rf1", "Rg1", "Rh1", "Rb2", "Rb3", "Rb4", "Rb5", "Rb6",
        "Rb7", "Rb8"},
       "Kb2"},
      {"KvKQ loss: the longest resistance first",
       "8/8/8/8/8/8/k1K5/q7 w - - 0 1",
       "true",
       {"Kd2", "Kd3"},
       "Kd3"},
      {"KvKQ at clock 90: only the loss the rule saves",
       "8/8/8/8/8/8/k1K5/q7 w - - 90 1",
       "true",
       {"Kd3"},
       nullptr},
      {"KvKQ at clock 90 without the rule: every loss",
       "8/8/8/8/8/8/k1K5/q7 w - - 90 1",
       "false",
       {"Kd2", "Kd3"},
       "Kd3"},
  };
  for (const Case& c : cases) {
    // Must precede kept_moves: the filter is what picks up the options.
    setoption_apply("Syzygy50MoveRule", c.rule50);
    bool filtered = false;
    std::vector<std::string> kept = kept_moves(c.fen, &filtered);
    EXPECT_TRUE(filtered) << c.name;
    // Compared as sets, because the order among the kept moves is fixed only for the first one,
    // and only where the row names it.
    EXPECT_EQ(sorted(kept), sorted(coordinate_texts(c.fen, c.kept))) << c.name;
    // The checks above do not stop the test, so an empty result has to be kept away from kept[0].
    if (c.first != nullptr && !kept.empty()) {
      EXPECT_EQ(kept[0], coordinate_texts(c.fen, {c.first})[0]) << c.name;
    }
  }
}

TEST_F(Tablebases, RootOutsideTheTablesKeepsEveryMove) {
  struct Case {
    const char* name;
    const char* fen;
    const char* limit;
  };
  // Each row has one reason to be turned down. A limit of 7 lies above the four men of the tables
  // and so is never that reason; the KRvKR row has four men against a limit of 3, and is filtered
  // in the test above.
  const Case cases[] = {
      {"five men", "8/8/7b/3k4/8/8/2r5/KQ6 w - - 0 1", "7"},
      {"a castling right", "4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "7"},
      {"above SyzygyProbeLimit", "8/8/8/8/3k4/8/8/K1R1r3 w - - 0 1", "3"},
      {"SyzygyProbeLimit 0", "7k/8/5K2/8/8/8/8/6Q1 w - - 0 1", "0"},
      {"no table for KNNvK here", "8/8/8/3k4/8/8/8/KNN5 w - - 0 1", "7"},
  };
  for (const Case& c : cases) {
    setoption_apply("SyzygyProbeLimit", c.limit);
    // Starts as the wrong answer, so that false can only come from the filter.
    bool filtered = true;
    std::vector<std::string> kept = kept_moves(c.fen, &filtered);
    EXPECT_FALSE(filtered) << c.name;
    // Compared unsorted: an unfiltered list must keep its order as well as its moves.
    EXPECT_EQ(kept, legal_move_texts(c.fen)) << c.name;
  }
}

TEST_F(Tablebases, RootMovesRankByTableScoreUnlessAMateIsProven) {
  setoption_apply("Syzygy50MoveRule", "true");
  const char* won = "7k/8/5K2/8/8/8/8/6Q1 w - - 0 1";
  bool filtered = false;
  // Called for its side effect: tb_root_value and tb_root_score answer for the root filtered last.
  kept_moves(won, &filtered);
  ASSERT_TRUE(filtered);
  board_t board;
  board_from_fen(&board, won);
  int kf7 = NoMove, qg7 = NoMove;
  ASSERT_EQ(san_to_move("Kf7", &board, &kf7), SanOk);
  ASSERT_EQ(san_to_move("Qg7", &board, &qg7), SanOk);
  // Kf7 zeroes (mates) three plies on, Qg7 at once: both win, Qg7 ranks higher.
  EXPECT_EQ(tb_root_value(kf7, 800), TbWinScore - 3);
  EXPECT_EQ(tb_root_value(qg7, 800), TbWinScore - 1);
  EXPECT_EQ(tb_root_score(kf7, 800), TbWinScore - 3);
  EXPECT_EQ(tb_root_value(qg7, ScoreMate - 1), ScoreMate - 1);  // the real mate stays

  // A drawn root keeps the search's values to choose among the drawing moves, and shows 0.
  const char* drawn = "8/8/3k4/8/8/8/1K6/R6r b - - 0 1";
  // This root replaces the won one as the source of the table scores.
  kept_moves(drawn, &filtered);
  ASSERT_TRUE(filtered);
  board_from_fen(&board, drawn);
  int rh2 = NoMove;
  ASSERT_EQ(san_to_move("Rh2", &board, &rh2), SanOk);
  // The two functions part here: the value, which ranks the moves, stays at the search's 150,
  // while the score to show is the draw.
  EXPECT_EQ(tb_root_value(rh2, 150), 150);
  EXPECT_EQ(tb_root_score(rh2, 150), ScoreDraw);

  // A root the tables did not filter keeps the search's own values.
  kept_moves("8/8/7b/3k4/8/8/2r5/KQ6 w - - 0 1", &filtered);
  ASSERT_FALSE(filtered);
  // Qg7 had a table score at the first root; getting 800 back shows that nothing of that root
  // lingers.
  EXPECT_EQ(tb_root_value(qg7, 800), 800);
  EXPECT_EQ(tb_root_score(qg7, 800), 800);
}

TEST_F(Tablebases, OutcomeScoresRankMatesAboveWinsAboveEvaluations) {
  setoption_apply("Syzygy50MoveRule", "true");
  bool filtered;
  kept_moves("7k/8/5K2/8/8/8/8/6Q1 w - - 0 1", &filtered);  // reads the options

  EXPECT_LE(tb_outcome_score(TbWin, 0), ScoreEvalMax);                // below every mate score
  EXPECT_GT(tb_outcome_score(TbWin, 3), tb_outcome_score(TbWin, 4));  // nearer is better
  // Distances are capped at TbDistanceMax, so a huge one cannot push a win down among the
  // evaluations.
  EXPECT_EQ(tb_outcome_score(TbWin, 1000), tb_outcome_score(TbWin, TbDistanceMax));
  EXPECT_GT(tb_outcome_score(TbWin, TbDistanceMax), 20000);  // far above any evaluation
  EXPECT_EQ(tb_outcome_score(TbLoss, 7), -tb_outcome_score(TbWin, 7));
  EXPECT_EQ(tb_outcome_score(TbDraw, 5), ScoreDraw);
  EXPECT_GT(tb_outcome_score(TbCursedWin, 5), ScoreDraw);
  EXPECT_LT(tb_outcome_score(TbCursedWin, 5), 100);
  EXPECT_LT(tb_outcome_score(TbBlessedLoss, 5), ScoreDraw);

  setoption_apply("Syzygy50MoveRule", "false");
  // Repeated so that the changed rule takes effect; cursed wins and blessed losses then count as
  // full ones.
  kept_moves("7k/8/5K2/8/8/8/8/6Q1 w - - 0 1", &filtered);
  EXPECT_EQ(tb_outcome_score(TbCursedWin, 5), tb_outcome_score(TbWin, 5));
  EXPECT_EQ(tb_outcome_score(TbBlessedLoss, 5), tb_outcome_score(TbLoss, 5));
}

TEST_F(Tablebases, NodeProbeAnswersOnlyAfterAZeroingMove) {
  setoption_apply("Syzygy50MoveRule", "true");
  // The depth limit applies to the largest tables only: four men are answered at depth 3 but not
  // at 2, while three men are answered even at depth 1.
  setoption_apply("SyzygyProbeDepth", "3");
  bool filtered;
  kept_moves("7k/8/5K2/8/8/8/8/6Q1 w - - 0 1", &filtered);  // reads the options
  struct Case {
    const char* name;
    const char* fen;
    int depth;
    bool answered;
    int score;  // at height 5
    int bound;
  };
  // The distance in a node's score is its height, here 5, not the way to mate. A win is a lower
  // bound, since a mate found below may score higher; a loss mirrors it as an upper bound, and a
  // draw is exact.
  const int win = TbWinScore - 5;
  const Case cases[] = {
      {"KQvK, Black to move: lost", "7k/8/5K2/8/8/8/8/6Q1 b - - 0 1", 1, true, -win, BoundUpper},
      {"KQvK, White to move: won", "7k/8/5K2/8/8/8/8/6Q1 w - - 0 1", 1, true, win, BoundLower},
      {"KRvKR drawn, largest tables at the probe depth", "8/8/3k4/8/8/8/1K6/R6r b - - 0 1", 3, true,
       ScoreDraw, BoundExact},
      {"largest tables below the probe depth", "8/8/3k4/8/8/8/1K6/R6r b - - 0 1", 2, false, 0, 0},
      {"half-move clock not 0", "7k/8/5K2/8/8/8/8/6Q1 b - - 1 1", 9, false, 0, 0},
      {"five men", "8/8/7b/3k4/8/8/2r5/KQ6 w - - 0 1", 9, false, 0, 0},
      {"no table for KNNvK here", "8/8/8/3k4/8/8/8/KNN5 w - - 0 1", 9, false, 0, 0},
  };
  for (const Case& c : cases) {
    board_t board;
    board_from_fen(&board, c.fen);
    // Odd starting values, so an answered probe that left the score unwritten would fail the
    // comparison.
    int score = 12345, bound = -1;
    // Stops on a mismatch, because score and bound mean something only when the probe answered.
    ASSERT_EQ(tb_probe_node(&board, c.depth, 5, &score, &bound), c.answered) << c.name;
    if (!c.answered) continue;
    EXPECT_EQ(score, c.score) << c.name;
    EXPECT_EQ(bound, c.bound) << c.name;
  }
}

TEST_F(Tablebases, BoardBecomesTheLibraryBitboards) {
  board_t board;
  board_from_fen(&board, "4k3/8/8/3pP3/8/8/7q/RN2K3 w - d6 0 1");
  tb_position_t pos;
  tb_position_from_board(&board, &pos);
  // Squares count from a1 = 0 along the ranks: e5 is file 4, rank 4, so bit 4 * 8 + 4 = 36.
  auto bit = [](int file, int rank) { return uint64_t(1) << (rank * 8 + file); };
  // The colour sets hold men of every kind and the kind sets hold both colours, so a man appears
  // in exactly two: the e5 pawn in white and in pawns.
  EXPECT_EQ(pos.white, bit(0, 0) | bit(1, 0) | bit(4, 0) | bit(4, 4));
  EXPECT_EQ(pos.black, bit(4, 7) | bit(3, 4) | bit(7, 1));
  EXPECT_EQ(pos.kings, bit(4, 0) | bit(4, 7));
  EXPECT_EQ(pos.queens, bit(7, 1));
  EXPECT_EQ(pos.rooks, bit(0, 0));
  EXPECT_EQ(pos.bishops, 0u);
  EXPECT_EQ(pos.knights, bit(1, 0));
  EXPECT_EQ(pos.pawns, bit(3, 4) | bit(4, 4));
  // A square number, not a bitboard: 5 * 8 + 3 = 43. The white pawn on e5 can really capture
  // there.
  EXPECT_EQ(pos.ep, 5u * 8 + 3);  // d6
  EXPECT_TRUE(pos.white_to_move);
}

}  // namespace
