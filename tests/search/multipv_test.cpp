// Several lines at once (MultiPV), "go searchmoves" and "Clear Hash", through the pipes as
// a GUI that analyses with the engine drives them; and in-process, the time rule that
// ends a search of several lines early once its first line keeps its move.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "search/driver.h"
#include "search/limits.h"
#include "search/pvs.h"
#include "search_support.h"
#include "test_support.h"

namespace {

// The fields of one "info depth ... pv ..." line.
struct pv_line_t {
  int depth = 0;
  int multipv = 0;  // 0: no multipv field
  int score = 0;    // centipawns, or +-(30000 - moves) for a mate score
  long long nodes = 0;
  std::vector<std::string> pv;
};

bool parse_pv_line(const std::string& line, pv_line_t* out) {
  if (line.rfind("info depth ", 0) != 0 || line.find(" pv ") == std::string::npos) return false;
  std::istringstream words(line);
  std::string word;
  pv_line_t parsed;
  words >> word;  // info
  while (words >> word) {
    if (word == "depth") words >> parsed.depth;
    else if (word == "multipv") words >> parsed.multipv;
    else if (word == "nodes") words >> parsed.nodes;
    else if (word == "cp") words >> parsed.score;
    else if (word == "mate") {
      int moves;
      words >> moves;
      parsed.score = moves > 0 ? 30000 - moves : -30000 - moves;
    } else if (word == "pv") {
      while (words >> word) parsed.pv.push_back(word);
    }
  }
  *out = parsed;
  return true;
}

std::vector<pv_line_t> pv_lines(const std::vector<std::string>& out) {
  std::vector<pv_line_t> lines;
  for (const std::string& text : out) {
    pv_line_t line;
    if (parse_pv_line(text, &line)) lines.push_back(line);
  }
  return lines;
}

// What one search sent, up to and with its "bestmove" line.
struct search_output_t {
  std::vector<std::string> lines;
  std::string bestmove;  // the move of the bestmove line
};

// An engine with the book off, driven one search at a time.
struct session_t {
  engine_t engine;
  session_t() {
    EXPECT_TRUE(engine_open(&engine));
    engine_send(&engine, "setoption name OwnBook value false");
  }
  ~session_t() { EXPECT_EQ(engine_close(&engine), 0); }

  // Sends the setup lines, then `go`, and waits for the best move.
  search_output_t search(const std::vector<std::string>& setup, const std::string& go) {
    for (const std::string& line : setup) engine_send(&engine, line);
    engine_send(&engine, go);
    search_output_t out;
    std::string line;
    EXPECT_TRUE(engine_wait_for(&engine, "bestmove ", &line, 30000, &out.lines)) << go;
    out.bestmove = line.size() > 9 ? line.substr(9, line.find(' ', 9) - 9) : "";
    return out;
  }
};

// White takes the queen (exd5), the rook (exf5) or the knight (bxc3), in that order of
// merit and far apart; everything else loses more.
const char ThreeCaptures[] = "position fen 6k1/5ppp/8/3q1r2/4P3/2n5/1P3PPP/R5K1 w - - 0 1";

TEST(MultiPv, ThreeLinesPerDepthInRankOrderWithDistinctMoves) {
  session_t session;
  search_output_t out =
      session.search({"setoption name MultiPV value 3", ThreeCaptures}, "go depth 6");
  std::vector<pv_line_t> lines = pv_lines(out.lines);
  ASSERT_EQ(lines.size(), 6u * 3u);
  for (int depth = 1; depth <= 6; depth++) {
    SCOPED_TRACE(depth);
    std::set<std::string> first_moves;
    for (int rank = 1; rank <= 3; rank++) {
      const pv_line_t& line = lines[size_t((depth - 1) * 3 + rank - 1)];
      EXPECT_EQ(line.depth, depth);
      EXPECT_EQ(line.multipv, rank);
      ASSERT_FALSE(line.pv.empty());
      first_moves.insert(line.pv[0]);
      if (rank > 1) {
        EXPECT_GE(lines[size_t((depth - 1) * 3 + rank - 2)].score, line.score);
      }
    }
    EXPECT_EQ(first_moves.size(), 3u);
  }
  const pv_line_t* last = &lines[lines.size() - 3];
  EXPECT_EQ(last[0].pv[0], "e4d5");
  EXPECT_EQ(last[1].pv[0], "e4f5");
  EXPECT_EQ(last[2].pv[0], "b2c3");
  EXPECT_GT(last[0].score, last[1].score + 200);
  EXPECT_GT(last[1].score, last[2].score + 100);
  EXPECT_EQ(out.bestmove, "e4d5");
}

TEST(MultiPv, MoreLinesThanLegalMovesShowsEveryMoveOnce) {
  // The king in the corner has three moves.
  session_t session;
  search_output_t out = session.search(
      {"setoption name MultiPV value 256", "position fen 7k/8/8/8/8/8/8/K7 w - - 0 1"},
      "go depth 4");
  std::vector<pv_line_t> lines = pv_lines(out.lines);
  ASSERT_EQ(lines.size(), 4u * 3u);
  for (int depth = 1; depth <= 4; depth++) {
    std::set<std::string> first_moves;
    for (int rank = 0; rank < 3; rank++) {
      first_moves.insert(lines[size_t((depth - 1) * 3 + rank)].pv[0]);
    }
    EXPECT_EQ(first_moves, (std::set<std::string>{"a1a2", "a1b1", "a1b2"})) << depth;
  }
}

const char Middlegame[] =
    "position fen r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R w KQ - 0 9";

// The same depth lines and node counts as an engine that never searched several lines.
TEST(MultiPv, OneLineAfterWiderSearchesIsTheUsualSearch) {
  std::vector<pv_line_t> expected;
  {
    session_t plain;
    expected = pv_lines(plain.search({Middlegame}, "go depth 8").lines);
  }
  session_t session;
  session.search({"setoption name MultiPV value 4", Middlegame}, "go depth 5");
  std::vector<pv_line_t> lines = pv_lines(
      session
          .search({"setoption name MultiPV value 1", "setoption name Clear Hash", Middlegame},
                  "go depth 8")
          .lines);
  ASSERT_FALSE(expected.empty());
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t i = 0; i < expected.size(); i++) {
    EXPECT_EQ(lines[i].multipv, 0);
    EXPECT_EQ(lines[i].depth, expected[i].depth);
    EXPECT_EQ(lines[i].nodes, expected[i].nodes);
    EXPECT_EQ(lines[i].pv, expected[i].pv);
  }
}

// The iterations of a search of three lines run as the driver runs them, each judged at
// the end by the clock rules at 6.5 s of a 10 s soft time (the obvious-move rule aside):
// past six tenths of its time the search ends exactly when the first line kept its move
// and its score did not drop by 50 or more. At every third depth the worst move is put
// first, so that the first line cannot keep it.
TEST(MultiPvTime, EndsAtSixTenthsOfItsTimeOnlyWhenTheFirstLineKeepsItsMove) {
  search_test_startup();
  setoption_apply("Classic Search", "false");
  board_from_fen(&SearchInput.position, "6k1/5ppp/8/3q1r2/4P3/2n5/1P3PPP/R5K1 w - - 0 1");
  trans_clear();
  search_clear();
  SearchMulti.width = 3;
  SearchMulti.shown = 3;
  gen_legal_moves(&SearchInput.root_list, &SearchInput.position);
  search_full_init(&SearchInput.root_list, &SearchInput.position);

  int kept_count = 0, changed_count = 0;
  int previous = 0;
  for (int depth = 1; depth <= 8; depth++) {
    SCOPED_TRACE("depth " + std::to_string(depth));
    list_t* moves = &SearchRoot.moves;
    if (depth % 3 == 0) {
      const uint16_t worst = moves->moves[moves->count - 1];
      for (int i = moves->count - 1; i > 0; i--) moves->moves[i] = moves->moves[i - 1];
      moves->moves[0] = worst;
    }
    const int first = moves->moves[0];
    limits_clear();  // no limit may end the iteration itself
    SearchInfo.may_abort = false;
    SearchRoot.stop_pending = false;
    SearchRoot.dropped = false;
    SearchRoot.best_changed = false;
    SearchCurrent.work_board = SearchInput.position;
    full_root_multi(depth);
    ASSERT_EQ(SearchMulti.count, 3);

    const bool kept = SearchMulti.line[0][0] == first;
    const bool dropped = depth > 1 && SearchMulti.score[0] < previous - 49;
    previous = SearchMulti.score[0];
    SearchLimits.time_capped = true;
    SearchLimits.soft_time = 10.0;
    SearchLimits.hard_time = 100.0;
    SearchCurrent.elapsed = 6.5;
    SearchRoot.obvious_move = false;
    const bool ends = search_iteration_end(depth);
    if (depth == 1) continue;  // the obvious-move rule may speak after the first depth
    EXPECT_EQ(ends, kept && !dropped) << "kept " << kept << ", dropped " << dropped;
    (kept ? kept_count : changed_count)++;
  }
  setoption_apply("Classic Search", "true");
  EXPECT_GE(kept_count, 3);
  EXPECT_GE(changed_count, 2);
}

// ---------------------------------------------------------------- searchmoves

struct searchmoves_case_t {
  const char* go;
  std::set<std::string> allowed;
};

TEST(SearchMoves, TheSearchAndTheBestMoveKeepToTheListedLegalMoves) {
  const searchmoves_case_t cases[] = {
      {"go depth 5 searchmoves a2a3", {"a2a3"}},
      {"go depth 5 searchmoves h2h3 b1a3 a2a3", {"h2h3", "b1a3", "a2a3"}},
      // Illegal and malformed words are dropped; a keyword ends the list.
      {"go searchmoves e2e5 a2a3 zz a7a6 e1g1 h2h3 h2h3 depth 5", {"a2a3", "h2h3"}},
  };
  session_t session;
  for (const searchmoves_case_t& c : cases) {
    SCOPED_TRACE(c.go);
    search_output_t out = session.search({"position startpos"}, c.go);
    std::vector<pv_line_t> lines = pv_lines(out.lines);
    ASSERT_FALSE(lines.empty());
    for (const pv_line_t& line : lines) EXPECT_EQ(c.allowed.count(line.pv[0]), 1u) << line.pv[0];
    EXPECT_EQ(c.allowed.count(out.bestmove), 1u) << out.bestmove;
    EXPECT_GE(lines.back().depth, 4);
  }

  // Several lines among the listed moves: exactly those.
  search_output_t out = session.search({"setoption name MultiPV value 5", "position startpos"},
                                       "go depth 3 searchmoves g1f3 d2d4 c2c4");
  std::vector<pv_line_t> lines = pv_lines(out.lines);
  ASSERT_EQ(lines.size(), 3u * 3u);
  std::set<std::string> last;
  for (size_t i = 6; i < 9; i++) last.insert(lines[i].pv[0]);
  EXPECT_EQ(last, (std::set<std::string>{"g1f3", "d2d4", "c2c4"}));
}

TEST(SearchMoves, NoLegalMoveLeftSearchesTheWholeList) {
  session_t session;
  search_output_t plain = session.search({"position startpos"}, "go depth 6");
  search_output_t none = session.search({"setoption name Clear Hash", "position startpos"},
                                        "go depth 6 searchmoves e2e5 e7e5 a1a1 xyz");
  std::vector<pv_line_t> expected = pv_lines(plain.lines);
  std::vector<pv_line_t> lines = pv_lines(none.lines);
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t i = 0; i < lines.size(); i++) {
    EXPECT_EQ(lines[i].pv, expected[i].pv);
    EXPECT_EQ(lines[i].nodes, expected[i].nodes);
  }
  EXPECT_EQ(none.bestmove, plain.bestmove);
}

// ---------------------------------------------------------------- Clear Hash

long long nodes_of_last_line(const search_output_t& out) {
  std::vector<pv_line_t> lines = pv_lines(out.lines);
  return lines.empty() ? -1 : lines.back().nodes;
}

TEST(ClearHash, ARepeatedSearchRedoesItsNodesAfterClearHash) {
  const std::string position =
      "position fen r2q1rk1/ppp2ppp/2n1bn2/2bpp3/4P3/2PP1NP1/PP1N1PBP/R1BQ1RK1 w - - 0 8";
  session_t session;
  long long fresh = nodes_of_last_line(session.search({position}, "go depth 8"));
  long long again = nodes_of_last_line(session.search({position}, "go depth 8"));
  long long cleared =
      nodes_of_last_line(session.search({"setoption name Clear Hash", position}, "go depth 8"));
  ASSERT_GT(fresh, 0);
  EXPECT_LT(again, fresh);  // the table answers much of it
  EXPECT_EQ(cleared, fresh);
  // A value after the button's name is ignored; the button still clears.
  session.search({position}, "go depth 8");
  EXPECT_EQ(nodes_of_last_line(
                session.search({"setoption name clear hash value true", position}, "go depth 8")),
            fresh);
}

}  // namespace
