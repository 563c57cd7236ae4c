// The search as a whole, run in-process on positions with known answers: mates with their
// counts, draws, forced moves, the iterations that "go depth" and "go mate" run, the
// quiescence rules, and limits on the search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>

#include "eval/eval.h"
#include "search/driver.h"
#include "search/limits.h"
#include "search/node.h"
#include "search/options.h"
#include "search/params.h"
#include "search/pvs.h"
#include "search/quiesce.h"
#include "search/sort.h"
#include "search_support.h"

namespace {

// The number after `key` in a protocol line ("depth", "mate", "cp", "nodes"), or `none`.
long long number_after(const std::string& line, const std::string& key, long long none = -99999) {
  std::string token = " " + key + " ";
  size_t at = line.find(token);
  if (at == std::string::npos) return none;
  return atoll(line.c_str() + at + token.size());
}

// Depth of the last completed iteration ("info depth N seldepth ... nps").
int last_iteration(const std::vector<std::string>& lines) {
  int depth = 0;
  for (const std::string& line : lines) {
    if (line.rfind("info depth ", 0) == 0 && line.find(" nps ") != std::string::npos &&
        line.find(" pv ") == std::string::npos) {
      depth = int(number_after(line, "depth"));
    }
  }
  return depth;
}

std::string last_score_line(const std::vector<std::string>& lines) {
  std::vector<std::string> scores = lines_starting(lines, "info depth ");
  std::string last;
  for (const std::string& line : scores) {
    if (line.find(" score ") != std::string::npos) last = line;
  }
  return last;
}

struct mate_case_t {
  const char* fen;
  const char* best;
  int mate;  // moves to mate as printed: negative when the side to move is mated
};

TEST(Search, FindsMatesAndReportsTheirCount) {
  const mate_case_t cases[] = {
      {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "d1d8", 1},
      {"kbK5/pp6/1P6/8/8/8/8/R7 w - - 0 1", "a1a6", 2},
      {"r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1", "f6a6", 3},
      {"kbK5/pp6/RP6/8/8/8/8/8 b - - 1 1", "b7a6", -1},
  };
  for (const mate_case_t& c : cases) {
    SCOPED_TRACE(c.fen);
    std::vector<std::string> lines = search_run(c.fen, "go depth 8");
    std::string line = last_score_line(lines);
    EXPECT_EQ(number_after(line, "mate"), c.mate) << line;
    EXPECT_EQ(move_text(SearchBest.root_move), c.best);
    EXPECT_EQ(search_mate_count(SearchBest.score), c.mate);
    EXPECT_EQ(lines.back().substr(0, 13), "bestmove " + std::string(c.best));
  }
}

TEST(Search, MateCountsAtTheEdgesOfTheScale) {
  EXPECT_EQ(search_mate_count(29999), 1);
  EXPECT_EQ(search_mate_count(29998), 1);
  EXPECT_EQ(search_mate_count(29997), 2);
  EXPECT_EQ(search_mate_count(29745), 128);
  EXPECT_EQ(search_mate_count(29744), 0);
  EXPECT_EQ(search_mate_count(-29998), -1);
  EXPECT_EQ(search_mate_count(-29744), 0);
}

TEST(Search, NoLegalMoveAnswersTheNullMoveAndNeverPrintsA1a1) {
  const char* fens[][2] = {
      {"7k/5K2/6Q1/8/8/8/8/8 b - - 0 1", "info depth 0 score cp 0"},   // stalemate
      {"6Qk/5K2/8/8/8/8/8/8 b - - 0 1", "info depth 0 score mate 0"},  // checkmate
  };
  for (const auto& c : fens) {
    const char* fen = c[0];
    SCOPED_TRACE(fen);
    std::vector<std::string> lines = search_run(fen, "go depth 2");
    EXPECT_EQ(SearchBest.root_move, NoMove);
    EXPECT_EQ(lines.back(), "bestmove 0000");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), c[1]);  // no iteration: the score says mate or stalemate
    for (const std::string& line : lines) {
      EXPECT_EQ(line.find("a1a1"), std::string::npos) << line;
      EXPECT_EQ(line.find("null"), std::string::npos) << line;
    }
  }
}

TEST(Search, OneLegalMoveIsAnsweredAfterDepthFour) {
  std::vector<std::string> lines = search_run("k7/8/8/8/8/8/1r6/K1r5 w - - 0 1", "go ");
  EXPECT_EQ(last_iteration(lines), 4);
  EXPECT_EQ(lines.back().substr(0, 13), "bestmove a1b2");
}

TEST(Search, GoDepthOneRunsOneIterationAndGoMateTwoRunsThree) {
  const char* fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
  std::vector<std::string> lines = search_run(fen, "go depth 1");
  EXPECT_EQ(last_iteration(lines), 1);
  EXPECT_TRUE(lines_starting(lines, "info depth 2").empty());

  lines = search_run(fen, "go mate 2");
  EXPECT_EQ(last_iteration(lines), 3);
  EXPECT_TRUE(lines_starting(lines, "info depth 4").empty());

  lines = search_run(fen, "go depth 5 mate 1");  // depth wins
  EXPECT_EQ(last_iteration(lines), 5);
}

TEST(Search, RepetitionAndStalemateInTheTreeScoreZero) {
  search_test_startup();
  uint16_t pv[PlyLimit];

  // The start position, reached again after both knights went out and back.
  board_t* board = &SearchCurrent.work_board;
  board_from_fen(board, StartFen);
  const char* moves[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  for (const char* text : moves) move_do_game(board, move_from_text(text, board));
  ASSERT_TRUE(board_repeated(board));
  EXPECT_EQ(full_search(board, -100, 100, 3, 1, pv, PvNode), 0);
  EXPECT_EQ(full_quiescence(board, -100, 100, 0, 1, pv, 0), 0);

  board_from_fen(board, "7k/5K2/6Q1/8/8/8/8/8 b - - 0 1");
  EXPECT_EQ(full_search(board, -100, 100, 2, 3, pv, PvNode), 0);
  board_from_fen(board, "6Qk/5K2/8/8/8/8/8/8 b - - 0 1");
  EXPECT_EQ(full_search(board, -30000, 30000, 2, 3, pv, PvNode), 3 - 30000);
}

// A defended pawn on d5: the capture loses the queen once the recapture is searched.
TEST(Quiescence, CapturesAreResolvedNotSkipped) {
  search_run("4k3/8/4p3/3p4/8/8/8/3QK3 w - - 0 1", "go depth 1");
  EXPECT_NE(move_text(SearchBest.root_move), "d1d5");

  board_t* board = &SearchCurrent.work_board;
  board_from_fen(board, "4k3/8/4p3/3Q4/8/8/8/4K3 b - - 0 1");
  uint16_t pv[PlyLimit];
  int stand_pat = eval(board);
  int score = full_quiescence(board, -30000, 30000, 0, 1, pv, stand_pat);
  EXPECT_LT(stand_pat, -500);
  EXPECT_GT(score, 0);  // exd5 wins the queen back
  EXPECT_EQ(move_text(pv[0]), "e6d5");
}

// White is in check and both interpositions lose the bishop: capture pruning drops them,
// but White is not mated, so the node must not return a mate score.
TEST(Quiescence, InCheckWithEveryEvasionPrunedIsNotMate) {
  search_test_startup();
  search_params_read();
  ASSERT_TRUE(SearchParams.use_qcp);
  board_t* board = &SearchCurrent.work_board;
  board_from_fen(board, "7k/8/8/8/8/4n3/4BPPP/r5K1 w - - 0 1");
  list_t legal;
  gen_legal_moves(&legal, board);
  ASSERT_EQ(legal.count, 2);

  uint16_t pv[PlyLimit];
  int score = full_quiescence(board, -30000, 30000, 0, 1, pv, 0);
  EXPECT_GT(score, -ScoreEvalMax);
  EXPECT_LT(score, ScoreEvalMax);

  // Without any legal evasion it is mate.
  board_from_fen(board, "7k/8/8/8/8/8/5PPP/r5K1 w - - 0 1");
  EXPECT_EQ(full_quiescence(board, -30000, 30000, 0, 1, pv, 0), 1 - 30000);
}

TEST(Quiescence, LoneKingInTheCornerWithoutSquaresIsStalemate) {
  search_test_startup();
  board_t* board = &SearchCurrent.work_board;
  board_from_fen(board, "7k/8/5KQ1/8/8/8/8/8 b - - 0 1");
  EXPECT_TRUE(lone_king_stalemate(board));
  board_from_fen(board, "7k/8/5K2/8/8/8/8/6Q1 b - - 0 1");  // h7 is free
  EXPECT_FALSE(lone_king_stalemate(board));
}

// Option values outside their announced ranges reach the search clamped.
TEST(SearchOptions, ValuesAreClampedToTheAnnouncedRanges) {
  search_test_startup();
  struct clamp_case_t {
    const char* name;
    const char* value;
  };
  const clamp_case_t cases[] = {
      {"NullMove Reduction", "9"},      {"Verification Reduction", "-1"},
      {"History Threshold", "5000000"}, {"Futility Base", "-7"},
      {"Futility Step", "1000"},        {"Futility Depth", "9"},
      {"Delta Margin", "999999999"},    {"Quiescence Check Plies", "7"},
  };
  for (const clamp_case_t& c : cases) setoption_apply(c.name, c.value);
  search_params_read();
  EXPECT_EQ(SearchParams.null_reduction, 3);
  EXPECT_EQ(SearchParams.ver_reduction, 1);
  EXPECT_EQ(SearchParams.history_value, 16384);
  EXPECT_EQ(SearchParams.futility_base, 0);
  EXPECT_EQ(SearchParams.futility_step, 100);
  EXPECT_EQ(SearchParams.futility_depth, 5);
  EXPECT_EQ(SearchParams.delta_margin, 500);
  EXPECT_EQ(SearchParams.quiet_check_depth, 1 - 2);
  EXPECT_STREQ(option_get("Verification Reduction"), "-1");  // the stored text stays

  // A search with these values still ends.
  std::vector<std::string> lines = search_run(StartFen, "go depth 5");
  EXPECT_EQ(last_iteration(lines), 5);

  for (const clamp_case_t& c : cases) {
    for (const uci_option_t* row = Option; row->name != nullptr; row++) {
      if (text_equal_nocase(row->name, c.name)) setoption_apply(c.name, row->default_text);
    }
  }
  search_params_read();
  EXPECT_EQ(SearchParams.ver_reduction, 5);
}

// Every option the search reads reaches its record typed and clamped by "setoption".
TEST(SearchOptions, SetoptionHandsTheTypedValuesDown) {
  search_test_startup();
  setoption_apply("Classic Search", "true");
  setoption_apply("MultiPV", "999");
  setoption_apply("UCI_Elo", "1000");
  setoption_apply("Threads", "0");
  setoption_apply("Verification Search", "Endgame");
  EXPECT_TRUE(SearchOptions.classic_search);
  EXPECT_EQ(SearchOptions.multipv, 256);
  EXPECT_EQ(SearchOptions.elo, 1350);
  EXPECT_EQ(SearchOptions.threads, 1);
  EXPECT_EQ(SearchOptions.verification_mode, SearchModeSome);
  for (const char* name :
       {"Classic Search", "MultiPV", "UCI_Elo", "Threads", "Verification Search"}) {
    setoption_apply(name, option_find(name)->default_text);
  }
  EXPECT_FALSE(SearchOptions.classic_search);
  EXPECT_EQ(SearchOptions.multipv, 1);
  EXPECT_EQ(SearchOptions.verification_mode, SearchModeAlways);
  setoption_apply("Classic Search", "true");  // as the other tests here expect
}

TEST(SearchOptions, ModesAndHistoryValue) {
  search_test_startup();
  struct mode_case_t {
    const char* null_text;
    bool use_null, use_null_eval;
  };
  const mode_case_t cases[] = {
      {"Always", true, false},
      {"fail high", true, true},
      {"never", false, false},
      {"sometimes", true, true},
  };
  for (const mode_case_t& c : cases) {
    setoption_apply("NullMove Pruning", c.null_text);
    search_params_read();
    EXPECT_EQ(SearchParams.use_null, c.use_null) << c.null_text;
    EXPECT_EQ(SearchParams.use_null_eval, c.use_null_eval) << c.null_text;
  }
  setoption_apply("NullMove Pruning", "Always");

  const int thresholds[][2] = {{0, 0}, {100, 16384}, {33, 5407}, {60, 9830}};
  for (const auto& t : thresholds) {
    setoption_apply("History Threshold", std::to_string(t[0]).c_str());
    search_params_read();
    EXPECT_EQ(SearchParams.history_value, t[1]);
  }
}

TEST(SearchLimits, NodeLimitEndsTheSearchAfterTheFirstIteration) {
  std::vector<std::string> lines = search_run(StartFen, "go nodes 30000");
  EXPECT_GE(SearchCurrent.nodes, 30000);
  EXPECT_LT(SearchCurrent.nodes, 30000 + 20000);  // checked every 10000 nodes
  EXPECT_EQ(lines.back().substr(0, 9), "bestmove ");

  lines = search_run(StartFen, "go nodes 1");
  EXPECT_EQ(last_iteration(lines), 1);
}

}  // namespace

// History pruning skips and reduces late quiet moves only away from the principal
// variation: a PV node's score is stored and reported as exact. A PV node of depth 1 has
// only quiescence below it, so there its score must not depend on history pruning at all.
TEST(HistoryPruning, NeverActsAtPvNodes) {
  search_test_startup();
  const char* fens[] = {
      StartFen,
      "r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R w KQ - 0 9",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
      "2r2rk1/1bqnbppp/p2ppn2/1p6/3NP3/1BN1BP2/PPPQ2PP/2KR3R w - - 0 13",
      "8/5pk1/6p1/3R4/6P1/5K2/r4P2/8 w - - 0 40",
  };
  for (const char* fen : fens) {
    int scores[2];
    for (bool history : {false, true}) {
      setoption_apply("History Pruning", history ? "true" : "false");
      search_params_read();
      trans_clear();
      ordering_reset();
      board_t* board = &SearchCurrent.work_board;
      board_from_fen(board, fen);
      uint16_t pv[PlyLimit];
      scores[history] = full_search(board, -ScoreInfinite, ScoreInfinite, 1, 1, pv, PvNode);
    }
    EXPECT_EQ(scores[true], scores[false]) << fen;
  }
  setoption_apply("History Pruning", "true");
  search_params_read();
}

// ---------------------------------------------------------------- rules of the tree search

namespace {

// A node searched on its own from a cleared table and cleared learning tables.
board_t* node_board(const char* fen) {
  search_test_startup();
  search_clear();
  search_params_read();
  trans_clear();
  ordering_reset();
  board_t* board = &SearchCurrent.work_board;
  board_from_fen(board, fen);
  return board;
}

// The root prepared as a search start prepares it, on the given position.
void root_prepare(const char* fen) {
  search_test_startup();
  search_clear();
  board_from_fen(&SearchInput.position, fen);
  gen_legal_moves(&SearchInput.root_list, &SearchInput.position);
  search_full_init(&SearchInput.root_list, &SearchInput.position);
}

// Runs `go` on `fen` with "Classic Search" off, and puts it back on for the other tests.
std::vector<std::string> run_default_search(const char* fen, const char* go) {
  search_test_startup();
  setoption_apply("Classic Search", "false");
  std::vector<std::string> lines = search_run(fen, go);
  setoption_apply("Classic Search", "true");
  return lines;
}

// The words after " pv " in a line.
std::vector<std::string> pv_words(const std::string& line) {
  std::vector<std::string> words;
  size_t at = line.find(" pv ");
  if (at == std::string::npos) return words;
  std::istringstream rest(line.substr(at + 4));
  for (std::string word; rest >> word;) words.push_back(word);
  return words;
}

// Every "score mate N" line, played out along its line: after 2N - 1 plies (N > 0) the side
// to move is checkmated, after -2N plies (N < 0) the side that was to move is; the lines
// are legal throughout. Returns the number of mate lines seen.
int check_mate_lines(const char* fen, const std::vector<std::string>& lines) {
  int seen = 0;
  for (const std::string& line : lines) {
    size_t at = line.find(" score mate ");
    if (line.rfind("info depth ", 0) != 0 || at == std::string::npos) continue;
    seen++;
    int mate = atoi(line.c_str() + at + 12);
    int plies = mate > 0 ? 2 * mate - 1 : -2 * mate;
    std::vector<std::string> pv = pv_words(line);
    EXPECT_GE(int(pv.size()), plies) << "a mate line reaches the mate: " << line;
    if (int(pv.size()) < plies) continue;
    static board_t board;
    board_from_fen(&board, fen);
    bool legal = true;
    for (int i = 0; i < plies && legal; i++) {
      list_t moves;
      gen_legal_moves(&moves, &board);
      int move = move_from_text(pv[i].c_str(), &board);
      legal = move != NoMove && list_contains(&moves, move);
      if (legal) move_do_game(&board, move);
    }
    EXPECT_TRUE(legal) << line;
    if (legal) {
      EXPECT_TRUE(node_is_mate(&board)) << "no mate at the end of " << line;
    }
  }
  return seen;
}

// Checks are extended by a ply; the default search leaves out a check that loses material
// by exchange (the queen to e5, where the pawn d6 takes it), the classic search extends it.
TEST(Search, OnlyChecksThatHoldTheirMaterialAreExtendedByTheDefaultSearch) {
  search_test_startup();
  const search_params_t saved = SearchParams;
  static board_t board;
  board_from_fen(&board, "4k3/8/3p4/8/8/8/7Q/R3K3 w - - 0 1");
  const int losing_check = move_from_text("h2e5", &board);
  const int safe_check = move_from_text("a1a8", &board);
  const int quiet = move_from_text("a1b1", &board);
  struct case_t {
    bool classic;
    int move, depth;
  };
  const case_t cases[] = {
      {false, losing_check, 4}, {false, safe_check, 5}, {false, quiet, 4},
      {true, losing_check, 5},  {true, safe_check, 5},  {true, quiet, 4},
  };
  for (const case_t& c : cases) {
    search_options_t options = SearchOptions;
    options.classic_search = c.classic;
    search_params_from_options(&options, &SearchParams);
    EXPECT_EQ(full_new_depth(5, c.move, &board, false, false, nullptr), c.depth)
        << c.classic << " " << c.move;
  }
  SearchParams = saved;
}

// Whatever the default search prunes, a mate it reports is one: the line it gives is
// legal and ends in checkmate, at fixed depths and on the clock.
TEST(Search, EveryReportedMateOfTheDefaultSearchIsPlayedOut) {
  struct mate_case_t {
    const char* fen;
    const char* go;
  };
  const mate_case_t cases[] = {
      {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "go depth 6"},       // mate in 1
      {"r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1", "go movetime 300"},  // mate in 3
      {"kbK5/pp6/RP6/8/8/8/8/8 b - - 1 1", "go depth 6"},            // mated in 1
      {"8/8/8/8/8/3k4/8/3K2Q1 w - - 0 1", "go movetime 300"},        // queen and king
      {"1k6/ppp5/8/8/8/8/5PPP/3R2K1 w - - 0 1", "go movetime 200"},  // mate in 3 on the back rank
  };
  int mates = 0;
  for (const mate_case_t& c : cases) {
    SCOPED_TRACE(c.fen);
    mates += check_mate_lines(c.fen, run_default_search(c.fen, c.go));
  }
  EXPECT_GE(mates, 5) << "the mates are found at all";
}

}  // namespace

// The default search's pruning judges a node by its static value moved to the table's
// bounds. A table lower bound far above beta, of too small a draft to cut the node off,
// lets reverse futility return it at once where the static value alone would not; an
// upper bound far below the static value keeps the node from it. Not in the classic search.
TEST(Search, PruningJudgesTheStaticValueByTheTablesBounds) {
  search_test_startup();
  const search_params_t saved = SearchParams;
  const char* fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
  const int none = 0;
  struct case_t {
    bool classic;
    int beta, low, high;   // relative to the static value; `none` for no bound
    bool returns_at_once;  // with the lower bound as its score when there is one
  };
  const case_t cases[] = {
      {false, 100, 400, none, true},    {true, 100, 400, none, false},
      {false, 100, none, none, false},  {false, -400, none, none, true},
      {false, -400, none, -450, false},
  };
  uint16_t pv[PlyLimit];
  for (const case_t& c : cases) {
    SCOPED_TRACE(testing::Message() << "classic " << c.classic << " beta " << c.beta << " low "
                                    << c.low << " high " << c.high);
    board_t* board = node_board(fen);
    search_options_t options = SearchOptions;
    options.classic_search = c.classic;
    search_params_from_options(&options, &SearchParams);
    const int value = eval(board);
    const int beta = value + c.beta;
    trans_store(board->key, NoMove, 0, c.low != none ? value + c.low : -ScoreInfinite,
                c.high != none ? value + c.high : ScoreInfinite);
    const int64_t nodes = SearchCurrent.nodes;
    const int v = full_search(board, beta - 1, beta, 3, 2, pv, CutNode);
    if (c.returns_at_once) {
      EXPECT_EQ(SearchCurrent.nodes, nodes + 1) << "no move searched";
      if (c.low != none) {
        EXPECT_EQ(v, value + c.low);
      }
    } else {
      EXPECT_GT(SearchCurrent.nodes, nodes + 1) << "searched";
    }
  }
  ordering_reset();  // the default search's histories are left clean for the tests after
  SearchParams = saved;
}

// White mates with Rh1 whether or not it moves first: after a null move Black's only king
// move runs into it. Without verification (depth 5) the null-move cut-off is no proof of a
// mate and counts as the highest evaluation; the verified cut-off (depth 6) is a real mate.
TEST(NullMove, MateScoreCutOffCountsAsTheHighestEvaluation) {
  const char* fen = "7k/5K2/8/8/8/8/8/R7 w - - 0 1";
  uint16_t pv[PlyLimit];
  board_t* board = node_board(fen);
  EXPECT_EQ(full_search(board, 28999, 29000, 5, 1, pv, CutNode), EvalMax);
  board = node_board(fen);
  EXPECT_GT(full_search(board, 28999, 29000, 6, 1, pv, CutNode), EvalMax);
}

// Futility pruning at a non-PV node of depth 1 far below alpha: no capture or check exists,
// so every move is pruned and the node scores the futility value, static value + 80 + 20.
// The hand-written evaluation, for which no pawn move gains 100: a network may value a
// pawn's advance in this ending above that, and the PV node's fail-low would not show.
TEST(Futility, QuietMovesFarBelowAlphaScoreTheFutilityValue) {
  const char* fen = "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1";
  uint16_t pv[PlyLimit];
  search_test_startup();
  setoption_apply("Use NNUE", "false");
  board_t* board = node_board(fen);
  const int value = eval(board);
  EXPECT_EQ(full_search(board, value + 500, value + 501, 1, 1, pv, AllNode), value + 100);
  EXPECT_EQ(pv[0], NoMove);
  // Never at a PV node: the moves are searched and the node fails low below the value.
  board = node_board(fen);
  EXPECT_LT(full_search(board, value + 500, value + 501, 1, 1, pv, PvNode), value + 100);
  setoption_apply("Use NNUE", "true");
}

// A mate bound in the table counts at any depth; other bounds only at their own draft.
TEST(TransCutoffs, MateBoundsCountAtAnyDepth) {
  const char* fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
  uint16_t pv[PlyLimit];
  struct case_t {
    int low, high;  // table bounds, stored at draft 1
    int alpha;
    int expected;  // at height 2; 0 means "searched, not cut"
  };
  const case_t cases[] = {
      {29990, ScoreInfinite, 100, 29990 - 2},      // mate found: lower bound, any depth
      {-ScoreInfinite, -29990, -100, -29990 + 2},  // mated: upper bound, any depth
      {500, ScoreInfinite, 100, 0},                // ordinary bound of draft 1: no cut at 4
  };
  for (const case_t& c : cases) {
    board_t* board = node_board(fen);
    trans_store(board->key, NoMove, 1, c.low, c.high);
    const int64_t nodes = SearchCurrent.nodes;
    int v = full_search(board, c.alpha, c.alpha + 1, 4, 2, pv, CutNode);
    if (c.expected != 0) {
      EXPECT_EQ(v, c.expected) << c.low << " " << c.high;
      EXPECT_EQ(SearchCurrent.nodes, nodes + 1) << "cut at once";
    } else {
      EXPECT_GT(SearchCurrent.nodes, nodes + 1) << "searched";
    }
  }
  // Equal bounds of a sufficient draft inside a wide window give the score itself.
  const int equal_bounds[][3] = {{37, 37, 1}, {37, 38, 0}};  // low, high, cut
  for (const auto& b : equal_bounds) {
    board_t* board = node_board(fen);
    trans_store(board->key, NoMove, 4, b[0], b[1]);
    const int64_t nodes = SearchCurrent.nodes;
    int v = full_search(board, -100, 100, 4, 2, pv, CutNode);
    if (b[2] != 0) {
      EXPECT_EQ(v, 37);
      EXPECT_EQ(SearchCurrent.nodes, nodes + 1) << "cut at once";
    } else {
      EXPECT_GT(SearchCurrent.nodes, nodes + 1) << "searched";
    }
  }
}

// An aspiration window that the first root move fails is opened on that side and the move
// searched again: the best line is exact and scores what the full window gives.
TEST(RootSearch, FailedAspirationIsSearchedAgainOpened) {
  const char* fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
  root_prepare(fen);
  full_root(-ScoreInfinite, ScoreInfinite, 3, false);
  const int exact = SearchBest.score;
  ASSERT_EQ(SearchBest.bound, BoundExact);
  const int windows[][2] = {{exact - 500, exact - 470}, {exact + 470, exact + 500}};
  for (const auto& window : windows) {
    SCOPED_TRACE(window[0]);
    root_prepare(fen);
    full_root(window[0], window[1], 3, false);
    EXPECT_EQ(SearchBest.bound, BoundExact);
    EXPECT_EQ(SearchBest.score, exact);
  }
}

// After an exact root search every position of the best line is in the table with its
// move, the quiescence part of the line included (those positions are stored by nothing
// else).
TEST(RootSearch, BestLineIsWrittenIntoTheTable) {
  // The pawn e4 forks knight and bishop: 1. Ke2 exf3 Kxf3, the capture and the recapture
  // found by the quiescence search below depth 1. The hand-written evaluation chooses that
  // line; a network may prefer a line that ends sooner (1. Bxe4 dxe4), so it is off here.
  search_test_startup();
  setoption_apply("Use NNUE", "false");
  root_prepare("7k/6pp/8/3p4/4p3/3N1B2/8/4K3 w - - 0 1");
  full_root(-ScoreInfinite, ScoreInfinite, 1, true);
  setoption_apply("Use NNUE", "true");
  ASSERT_EQ(SearchBest.bound, BoundExact);
  board_t board = SearchInput.position;
  int length = 0;
  for (int i = 0; SearchBest.line[i] != NoMove; i++) {
    int move, low_draft, high_draft, low, high;
    ASSERT_TRUE(trans_retrieve(board.key, &move, &low_draft, &high_draft, &low, &high))
        << "ply " << i;
    EXPECT_EQ(move, SearchBest.line[i]) << "ply " << i;
    undo_t undo;
    move_do(&board, SearchBest.line[i], &undo);
    length++;
  }
  EXPECT_GE(length, 3) << "the line should reach into the quiescence search";
}

// The root moves are ordered by square, then the table move goes first.
TEST(RootSearch, TableMoveIsSearchedFirst) {
  const char* fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
  root_prepare(fen);
  const int usual_first = SearchRoot.moves.moves[0];
  board_t board;
  board_from_fen(&board, fen);
  const int h2h3 = move_from_text("h2h3", &board);
  ASSERT_NE(usual_first, h2h3);
  search_test_startup();
  trans_clear();
  trans_store(board.key, h2h3, 1, -ScoreInfinite, ScoreInfinite);
  board_from_fen(&SearchInput.position, fen);
  gen_legal_moves(&SearchInput.root_list, &SearchInput.position);
  search_full_init(&SearchInput.root_list, &SearchInput.position);
  EXPECT_EQ(SearchRoot.moves.moves[0], h2h3);
  EXPECT_EQ(SearchRoot.moves.count, SearchInput.root_list.count);
}

// A later root move that fails high above the aspiration window is reported as a lower
// bound (the window is opened only for the first move), and marks the best move changed.
TEST(RootSearch, LaterMoveAboveTheWindowIsALowerBound) {
  // Black's queen on d4 hangs to the knight; h2h3, put first by the table, does not take it.
  const char* fen = "rnb1kbnr/pppp1ppp/8/4p3/3qP3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 0 1";
  search_test_startup();
  trans_clear();
  board_t board;
  board_from_fen(&board, fen);
  trans_store(board.key, move_from_text("h2h3", &board), 1, -ScoreInfinite, ScoreInfinite);
  root_prepare(fen);
  ASSERT_EQ(move_text(SearchRoot.moves.moves[0]), "h2h3");
  SearchRoot.prev_score = -500;  // no score drop, which would clear the flags as well
  SearchRoot.obvious_move = true;
  SearchRoot.stop_pending = true;
  full_root(-30, 30, 2, false);
  EXPECT_EQ(move_text(SearchBest.root_move), "f3d4");
  EXPECT_GE(SearchBest.score, 30);
  EXPECT_EQ(SearchBest.bound, BoundLower);
  // The change of best move tells the time control to look further.
  EXPECT_TRUE(SearchRoot.best_changed);
  EXPECT_FALSE(SearchRoot.obvious_move);
  EXPECT_FALSE(SearchRoot.stop_pending);
}

// The end of an iteration: which time rule asks the search to stop, measured at the
// elapsed time, with a soft limit of 5 s.
TEST(SearchDriver, IterationEndAppliesTheTimeRules) {
  const double soft = 5.0;
  struct case_t {
    const char* what;
    int depth;
    double elapsed;
    int lead;           // first root move's value over the second's
    bool dropped;       // the score fell by 50 or more in this iteration
    bool best_changed;  // a later root move took the lead in this iteration
    bool obvious;       // an obvious move found after depth 1
    bool stop;
    bool obvious_after;
  };
  const case_t cases[] = {
      {"a lead of 150 is obvious, below a fifth", 1, soft * 0.2 - 0.01, 150, false, false, false,
       false, true},
      {"an obvious move at a fifth", 1, soft * 0.2, 150, false, false, false, true, true},
      {"a lead of 149 is not obvious", 1, soft * 0.2, 149, false, false, false, false, false},
      {"an obvious move later on", 4, soft * 0.2, 0, false, false, true, true, true},
      {"below three fifths", 3, soft * 0.6 - 0.01, 0, false, false, false, false, false},
      {"at three fifths", 3, soft * 0.6, 0, false, false, false, true, false},
      {"at three fifths, the best move changed", 3, soft * 0.6, 0, false, true, false, false,
       false},
      {"at three fifths, the score dropped", 3, soft * 0.6, 0, true, false, false, false, false},
      {"at the soft limit, the best move changed", 3, soft, 0, false, true, false, true, false},
      {"at the soft limit, the score dropped", 3, soft, 0, true, false, false, false, false},
      {"far past the soft limit, the score dropped", 3, 4 * soft, 0, true, true, false, false,
       false},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    search_test_startup();
    search_clear();
    SearchLimits.time_capped = true;
    SearchLimits.soft_time = soft;
    SearchLimits.hard_time = 100 * soft;
    SearchCurrent.elapsed = c.elapsed;
    SearchRoot.moves.count = 2;
    SearchRoot.moves.values[0] = int16_t(40 + c.lead);
    SearchRoot.moves.values[1] = 40;
    SearchRoot.dropped = c.dropped;
    SearchRoot.best_changed = c.best_changed;
    SearchRoot.obvious_move = c.obvious;
    SearchBest.score = 77;
    EXPECT_EQ(search_iteration_end(c.depth), c.stop);
    EXPECT_EQ(SearchRoot.stop_pending, c.stop);
    EXPECT_EQ(SearchRoot.obvious_move, c.obvious_after);
    EXPECT_TRUE(SearchInfo.may_abort);
    EXPECT_EQ(SearchRoot.prev_score, 77);
    if (c.depth > 1) {
      EXPECT_EQ(SearchRoot.dropped_prev, c.dropped);
      EXPECT_FALSE(SearchRoot.dropped);
    }
  }

  // A stop that the limits ask for waits in an infinite search; "stop" itself does not.
  search_clear();
  SearchLimits.time_capped = true;
  SearchLimits.soft_time = soft;
  SearchLimits.until_stopped = true;
  SearchCurrent.elapsed = soft;
  EXPECT_FALSE(search_iteration_end(3));
  EXPECT_TRUE(SearchRoot.stop_pending);
  SearchInfo.stop_requested = true;
  EXPECT_TRUE(search_iteration_end(4));
  search_clear();
}

// The default search's factor on its soft time: a best move that keeps its place over the
// iterations and takes most of the nodes needs less time, one that changes, or a score that
// falls, more; the drop's part is bounded both ways.
TEST(SearchDriver, TheDefaultSearchScalesItsTimeByHowSettledTheBestMoveIs) {
  struct case_t {
    int stable, drop;
    double share, scale;
  };
  const case_t cases[] = {
      {0, 0, -1.0, 1.6},                     // just changed, nodes not counted
      {3, 0, -1.0, 1.0},                     // three iterations settled: the soft time itself
      {6, 0, -1.0, 0.75},                    // settled for long
      {40, 0, -1.0, 0.75},                   // ... no less later on
      {3, 75, -1.0, 1.5},                    // fell by 75: half as much again
      {3, 300, -1.0, 1.6},                   // ... but at most 1.6
      {3, -300, -1.0, 0.85},                 // rose: at least 0.85
      {3, 0, 0.5, 1.4},                      // half the nodes on the best move
      {3, 0, 1.0, 0.7},                      // all of them
      {0, 100, 0.2, 1.6 * 1.6 * 1.3 * 1.4},  // all three together
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stable << " " << c.drop << " " << c.share);
    EXPECT_NEAR(limits_time_scale(c.stable, c.drop, c.share), c.scale, 1e-9);
  }

  // After an iteration at 0.7 of a 1 s soft time: a settled move (unchanged for six
  // iterations, 90 % of the nodes) stops, a move that just took the lead with a third of
  // them goes on, and no factor stretches the time past the hard limit.
  struct iteration_t {
    const char* what;
    int stable;
    int64_t best_nodes;
    double elapsed, hard;
    bool stop;
  };
  const iteration_t iterations[] = {
      {"settled", 6, 900, 0.7, 10.0, true},
      {"just changed", 0, 300, 0.7, 10.0, false},
      {"just changed, past the hard limit", 0, 300, 1.2, 1.2, true},
  };
  search_test_startup();
  setoption_apply("Classic Search", "false");
  for (const iteration_t& it : iterations) {
    SCOPED_TRACE(it.what);
    search_clear();
    SearchLimits.time_capped = true;
    SearchLimits.soft_time = 1.0;
    SearchLimits.hard_time = it.hard;
    SearchCurrent.elapsed = it.elapsed;
    SearchRoot.moves.count = 2;
    SearchRoot.moves.values[0] = SearchRoot.moves.values[1] = 0;
    SearchRoot.prev_score = SearchBest.score = 20;
    SearchBest.root_move = SearchRoot.last_best = 0x1234;
    SearchRoot.stable_iterations = it.stable - 1;  // the iteration's end counts one more
    SearchRoot.best_move_nodes = it.best_nodes;
    SearchRoot.iteration_nodes = 1000;
    EXPECT_EQ(search_iteration_end(5), it.stop);
    EXPECT_EQ(SearchRoot.stable_iterations, it.stable);
    EXPECT_LE(SearchLimits.scaled_time, it.hard);
  }
  setoption_apply("Classic Search", "true");
  search_clear();
}

// Delta pruning at a null-window quiescence node far below alpha: a capture is pruned when
// the node's value + 50 + the captured piece cannot reach alpha, and the node scores that
// sum; the exceptions are searched.
TEST(Quiescence, DeltaPruningAndItsExceptions) {
  const char* knight = "7k/6pp/2n5/8/3N4/8/P7/K7 w - - 0 1";
  struct case_t {
    const char* what;
    const char* fen;
    int above;  // alpha = the node's lazy value + above
    int width;  // beta - alpha
    bool pruned;
    int value;  // when pruned: the score over the lazy value
  };
  const case_t cases[] = {
      {"a knight", knight, 5000, 1, true, 50 + 325},
      {"a knight, alpha just reached", knight, 50 + 325, 1, true, 50 + 325},
      {"a knight, alpha not reached", knight, 50 + 324, 1, false, 0},
      {"a knight in a wider window", knight, 5000, 2, false, 0},
      {"en passant counts a pawn", "7k/6pp/8/3pP3/8/8/P7/K7 w - d6 0 1", 5000, 1, true, 50 + 100},
      {"a queen", "7k/6pp/2q5/8/3N4/8/P7/K7 w - - 0 1", 5000, 1, false, 0},
      {"a pawn about to promote", "7k/6pp/8/8/3N4/8/P1p5/K7 w - - 0 1", 5000, 1, false, 0},
      {"a pawn that reaches the seventh", "7k/2n3pp/1P6/8/8/8/P7/K7 w - - 0 1", 5000, 1, false, 0},
      {"a capture that gives check", "7k/5p1p/8/4N3/8/8/P7/K7 w - - 0 1", 5000, 1, false, 0},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    board_t* board = node_board(c.fen);
    const int lazy = lazy_estimate(board);
    const int alpha = lazy + c.above;
    uint16_t pv[PlyLimit];
    const int64_t nodes = SearchCurrent.nodes;
    int v = full_quiescence(board, alpha, alpha + c.width, 0, 1, pv, alpha - 100);
    if (c.pruned) {
      EXPECT_EQ(SearchCurrent.nodes, nodes + 1) << "nothing searched";
      EXPECT_EQ(v, lazy + c.value);
      EXPECT_EQ(pv[0], NoMove);
    } else {
      EXPECT_GT(SearchCurrent.nodes, nodes + 1) << "the capture searched";
    }
  }
}

// History pruning with every quiet move at a cut-off rate of 1 in 4 (4096): after three
// moves, the second tier reduces a move by one ply, and at depth 3 the floor of
// 2 x history value / 3 then skips it. With a "History Threshold" of 0 there is no floor
// and the reduced moves are searched. Each searched move leaves its position in the table.
TEST(HistoryPruning, ReducedMovesBelowTheFloorAreSkipped) {
  // Ten quiet moves, none a check; Black's null move refutes every one at once.
  const char* fen = "6nk/8/8/8/8/8/PPP5/K1N5 w - - 0 1";
  struct case_t {
    const char* threshold;
    int searched;
  };
  const case_t cases[] = {{"60", 3}, {"0", 10}};
  search_test_startup();  // before the options are set: it applies the defaults
  setoption_apply("Futility Pruning", "false");
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.threshold);
    setoption_apply("History Threshold", c.threshold);
    board_t* board = node_board(fen);
    for (int i = 0; i < HistorySize; i++) {
      HistHit[i] = 1;
      HistTot[i] = 4;
    }
    const int alpha = eval(board) + 1000;
    uint16_t pv[PlyLimit];
    full_search(board, alpha, alpha + 1, 3, 1, pv, AllNode);
    list_t legal;
    gen_legal_moves(&legal, board);
    ASSERT_EQ(legal.count, 10);
    int searched = 0;
    for (int i = 0; i < legal.count; i++) {
      board_t child = *board;
      undo_t undo;
      move_do(&child, legal.moves[i], &undo);
      int move, low_draft, high_draft, low, high;
      if (trans_retrieve(child.key, &move, &low_draft, &high_draft, &low, &high)) searched++;
    }
    EXPECT_EQ(searched, c.searched);
  }
  setoption_apply("History Threshold", "60");
  setoption_apply("Futility Pruning", "true");
  search_params_read();
}

// The null move's search is four plies shallower. With "NullMove Pruning" "Fail High" and
// the reduction 3 it is left out at depth 5 and more when the static value is below beta,
// and tried at depths 2 to 4 as always.
TEST(NullMove, SearchedFourPliesShallowerAndInFailHighModeOnlyWhereTheValueReachesBeta) {
  const char* fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
  uint16_t pv[PlyLimit];
  search_test_startup();  // before the options are set: it applies the defaults
  // Depths 2 to 4: the same tree in both modes.
  for (int depth = 2; depth <= 4; depth++) {
    SCOPED_TRACE(depth);
    int64_t nodes[2];
    const char* modes[] = {"Always", "Fail High"};
    for (int i = 0; i < 2; i++) {
      setoption_apply("NullMove Pruning", modes[i]);
      board_t* board = node_board(fen);
      const int beta = eval(board) + 50;
      full_search(board, beta - 1, beta, depth, 1, pv, CutNode);
      nodes[i] = SearchCurrent.nodes;
    }
    EXPECT_EQ(nodes[1], nodes[0]);
  }
  // From depth 5: the null move's own search, four plies shallower, stores the position
  // after it at that draft.
  struct case_t {
    const char* mode;
    int depth;
    int beta_over_eval;
    bool tried;
  };
  const case_t cases[] = {
      {"Always", 5, 50, true},
      {"Always", 7, 50, true},
      {"Fail High", 5, 50, false},
      {"Fail High", 5, -50, true},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " depth " + std::to_string(c.depth) + " beta " +
                 std::to_string(c.beta_over_eval));
    setoption_apply("NullMove Pruning", c.mode);
    board_t* board = node_board(fen);
    const int beta = eval(board) + c.beta_over_eval;
    full_search(board, beta - 1, beta, c.depth, 1, pv, CutNode);
    board_t after_null = *board;
    undo_t undo;
    null_move_make(&after_null, &undo);
    int move, low_draft, high_draft, low, high;
    bool found = trans_retrieve(after_null.key, &move, &low_draft, &high_draft, &low, &high);
    EXPECT_EQ(found, c.tried);
    if (found) {
      EXPECT_EQ(std::max(low_draft, high_draft), c.depth - 4);
    }
  }
  setoption_apply("NullMove Pruning", "Always");
  search_params_read();
}

// The fifty-move rule's hundredth half-move is a draw unless the side to move is mated.
TEST(Search, FiftyMoveDrawYieldsToMate) {
  struct case_t {
    const char* fen;
    bool draw;
  };
  const case_t cases[] = {
      {"6Qk/5K2/8/8/8/8/P7/8 b - - 100 80", false},  // mated
      {"6Qk/5K2/8/8/8/8/P7/8 b - - 101 80", true},
      {"7k/8/5K2/8/8/8/P7/7Q b - - 100 80", true},  // in check, Kg8 escapes
      {"7k/8/5K2/8/8/8/P7/6Q1 b - - 100 80", true},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.fen);
    board_t* board = node_board(c.fen);
    EXPECT_EQ(node_draw_test(board), c.draw);
  }
  uint16_t pv[PlyLimit];
  board_t* board = node_board(cases[0].fen);
  EXPECT_EQ(full_search(board, -ScoreInfinite, ScoreInfinite, 2, 1, pv, PvNode), 1 - ScoreMate);
}
