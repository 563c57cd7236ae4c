// quillfin-tool match: the statistics on figures worked out by hand, the SAN text and the
// rules that end a game, and whole matches run through the built tool, between copies of
// the engine and against small broken engines (shell scripts in tests/data/match).
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

#include "board/fen.h"
#include "board/move.h"
#include "movegen/list.h"
#include "movegen/move_gen.h"
#include "shell/startup.h"
#include "test_support.h"
#include "tools/match_game.h"
#include "tools/match_stats.h"
#include "tools/pgn.h"
#include "tools/uci_client.h"

namespace {

// ---------------------------------------------------------------------------------------
// SAN and the rules

// Boards, the move generator and the PGN reader need the engine's fixed tables.
struct with_tables_t : testing::Test {
  void SetUp() override { startup_fill_tables(); }
};
using MatchGameSan = with_tables_t;
using MatchGameRules = with_tables_t;
using MatchRun = with_tables_t;

std::string move_text(int move) {
  char text[MoveStringSize];
  move_to_string(move, text, sizeof text);
  return text;
}

TEST_F(MatchGameSan, EveryLegalMoveReadsBackAsItself) {
  static match_game_t game;
  for (const std::string& fen : perft_fens()) {
    ASSERT_TRUE(match_game_start(&game, fen)) << fen;
    list_t list;
    gen_legal_moves(&list, &game.board);
    for (int i = 0; i < list.count; i++) {
      const std::string san = match_game_san(&game.board, list.moves[i]);
      int move = NoMove;
      EXPECT_EQ(san_to_move(san.c_str(), &game.board, &move), SanOk) << fen << " " << san;
      EXPECT_EQ(move, list.moves[i]) << fen << " " << san;
    }
  }
}

TEST_F(MatchGameSan, DisambiguatesCapturesPromotesAndMarksChecks) {
  struct san_case_t {
    const char* fen;
    const char* move;
    const char* san;
  };
  const san_case_t cases[] = {
      {"4k3/8/8/8/8/5N2/8/RN2K3 w - - 0 1", "b1d2", "Nbd2"},  // file is enough
      {"4k3/8/8/8/R7/8/8/R3K3 w - - 0 1", "a1a3", "R1a3"},    // same file: rank
      {"8/k7/8/8/4Q2Q/8/8/K6Q w - - 0 1", "h4e1", "Qh4e1"},   // neither alone
      {"8/k7/8/8/4Q2Q/8/8/K6Q w - - 0 1", "h1h3", "Q1h3"},
      {"4k3/8/8/8/8/8/8/4K2Q w - - 0 1", "h1h5", "Qh5+"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", "O-O"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", "O-O-O"},
      {"3qk3/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7d8q", "exd8=Q+"},
      {"4k3/8/8/8/8/8/p7/4K3 b - - 0 1", "a2a1n", "a1=N"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", "exd6"},
      {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "a1a8", "Ra8#"},
  };
  static match_game_t game;
  for (const san_case_t& c : cases) {
    ASSERT_TRUE(match_game_start(&game, c.fen)) << c.fen;
    const int move = match_game_find_move(&game, c.move);
    ASSERT_NE(move, NoMove) << c.fen << " " << c.move;
    EXPECT_EQ(match_game_san(&game.board, move), c.san) << c.fen;
  }
}

TEST_F(MatchGameRules, EndsGamesAsTheRulesOfChessSay) {
  struct rules_case_t {
    const char* fen;    // empty for the standard start
    const char* moves;  // played before the test
    int end;
  };
  const rules_case_t cases[] = {
      {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "a1a8", EndCheckmate},
      {"k7/P7/8/1K6/8/8/8/8 w - - 0 1", "b5b6", EndStalemate},
      {"8/8/3k4/8/8/8/8/R3K3 w - - 99 80", "", EndNone},
      {"8/8/3k4/8/8/8/8/R3K3 w - - 99 80", "a1a2", EndFiftyMoves},
      // a mate on the hundredth quiet ply is still a mate
      {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 99 80", "a1a8", EndCheckmate},
      // the start position a second time is no draw yet, the third time is
      {"", "g1f3 g8f6 f3g1 f6g8", EndNone},
      {"", "g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8", EndRepetition},
      // a position seen three times, but not always with the same side to move
      {"", "g1f3 g8f6 f3g1 f6g8 b1c3 b8c6 c3b1 c6b8 g1f3", EndNone},
      {"8/8/8/8/8/8/r1k5/K7 w - - 0 1", "a1a2", EndMaterial},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "", EndMaterial},
      {"4k3/8/8/8/8/8/8/3BK3 w - - 0 1", "", EndMaterial},
      {"4k3/8/8/8/8/8/8/3NK3 b - - 0 1", "", EndMaterial},
      {"2b1k3/8/8/8/8/8/8/3BKB2 w - - 0 1", "", EndMaterial},  // bishops on one colour
      {"3bk3/8/8/8/8/8/8/3BK3 w - - 0 1", "", EndNone},        // on both colours
      {"4k3/8/8/8/8/8/8/2NNK3 w - - 0 1", "", EndNone},        // two knights can mate
      {"3nk3/8/8/8/8/8/8/3BK3 w - - 0 1", "", EndNone},
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "", EndNone},
  };
  static match_game_t game;
  for (const rules_case_t& c : cases) {
    ASSERT_TRUE(match_game_start(&game, c.fen)) << c.fen;
    std::istringstream moves(c.moves);
    std::string text;
    while (moves >> text) {
      const int move = match_game_find_move(&game, text);
      ASSERT_NE(move, NoMove) << c.fen << " " << text;
      match_game_play(&game, move, "");
    }
    EXPECT_EQ(match_game_rules_end(&game), c.end) << c.fen << " " << c.moves;
  }
}

// ---------------------------------------------------------------------------------------
// Whole matches through the tool

std::string engine_command() { return QUILLFIN_ENGINE; }
std::string script(const std::string& name) { return "sh " + test_data_path("match/" + name); }

std::string temp_file(const std::string& name) {
  return testing::TempDir() + "quillfin_match_" + std::to_string(getpid()) + "_" + name;
}

struct played_t {
  run_result_t run;
  std::vector<pgn_game_t> games;  // as the engine's own PGN reader reads the output
  int unreadable = 0;
};

played_t play_match(std::vector<std::string> args, const std::string& name) {
  const std::string pgn = temp_file(name + ".pgn");
  std::remove(pgn.c_str());
  std::remove((pgn + ".state").c_str());
  args.insert(args.begin(), "match");
  args.push_back("--pgn");
  args.push_back(pgn);
  played_t played;
  played.run = run_tool(args, 120000);
  pgn_reader_t reader;
  if (pgn_open(&reader, pgn.c_str())) {
    pgn_game_t game;
    int got;
    while ((got = pgn_read_game(&reader, &game)) != PgnGameNone) {
      if (got == PgnGameOk) {
        played.games.push_back(game);
      } else {
        played.unreadable++;
      }
    }
    pgn_close(&reader);
  }
  std::remove(pgn.c_str());
  std::remove((pgn + ".state").c_str());
  return played;
}

std::string tag(const pgn_game_t& game, const std::string& name) {
  for (const auto& pair : game.tags) {
    if (pair.first == name) return pair.second;
  }
  return "";
}

// The lines of the output that start with `prefix`.
std::vector<std::string> lines_with(const std::string& text, const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : split_lines(text)) {
    if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line);
  }
  return found;
}

bool has_line(const std::string& text, const std::string& line) {
  for (const std::string& each : split_lines(text)) {
    if (each == line) return true;
  }
  return false;
}

TEST_F(MatchRun, SelfPlayAtFixedNodesWritesEveryGameAsReadablePgn) {
  const played_t played =
      play_match({"--engine", engine_command(), "OwnBook=false", "--engine", engine_command(),
                  "OwnBook=false", "History Pruning=false", "--nodes", "3000", "--openings",
                  test_data_path("match/openings.pgn"), "--games", "4", "--concurrency", "2",
                  "--max-moves", "30"},
                 "selfplay");
  ASSERT_EQ(played.run.status, 0) << played.run.err;
  EXPECT_EQ(played.run.err, "");
  EXPECT_EQ(lines_with(played.run.out, "game ").size(), 4u) << played.run.out;
  ASSERT_EQ(played.games.size(), 4u) << played.run.out;
  EXPECT_EQ(played.unreadable, 0);

  const std::string first = "Quillfin 1.0 QZ";
  const std::string second = "Quillfin 1.0 QZ (History Pruning=false)";
  int wins = 0, draws = 0, losses = 0;
  std::map<int, const pgn_game_t*> rounds;
  for (const pgn_game_t& game : played.games) {
    const int round = std::stoi(tag(game, "Round"));
    rounds[round] = &game;
    // each opening twice, the first engine White in the odd rounds
    const bool first_white = round % 2 == 1;
    EXPECT_EQ(tag(game, "White"), first_white ? first : second);
    EXPECT_EQ(tag(game, "Black"), first_white ? second : first);
    EXPECT_EQ(tag(game, "FEN").empty(), round <= 2) << "round " << round;
    EXPECT_EQ(tag(game, "Result"), game.result);
    EXPECT_EQ(tag(game, "PlyCount"), std::to_string(game.moves.size()));
    // the opening's moves come first
    EXPECT_EQ(move_text(game.moves[0]), round <= 2 ? "e2e4" : "d5c4");
    if (game.result == "1/2-1/2") {
      draws++;
    } else if ((game.result == "1-0") == first_white) {
      wins++;
    } else {
      losses++;
    }
  }
  EXPECT_EQ(rounds.size(), 4u);
  const std::string summary = first + " vs " + second + ": W-D-L " + std::to_string(wins) + "-" +
                              std::to_string(draws) + "-" + std::to_string(losses) + " in 4 games";
  EXPECT_EQ(lines_with(played.run.out, summary).size(), 1u) << played.run.out;
  EXPECT_EQ(lines_with(played.run.out, "Elo: ").size(), 1u);
  EXPECT_TRUE(has_line(played.run.out, first + ": time losses 0, crashes 0, illegal moves 0"));
}

// Each opening of endings.pgn ends the game in one way after the engine's first move.
TEST_F(MatchRun, GamesEndByMateFiftyMovesAndInsufficientMaterial) {
  const played_t played = play_match(
      {"--engine", engine_command(), "OwnBook=false", "--engine", engine_command(), "OwnBook=false",
       "--nodes", "2000", "--openings", test_data_path("match/endings.pgn"), "--games", "6"},
      "endings");
  ASSERT_EQ(played.run.status, 0) << played.run.err;
  ASSERT_EQ(played.games.size(), 6u) << played.run.out;
  const char* const results[] = {"1-0", "1-0", "1/2-1/2", "1/2-1/2", "1/2-1/2", "1/2-1/2"};
  for (const pgn_game_t& game : played.games) {
    const int round = std::stoi(tag(game, "Round"));
    EXPECT_EQ(game.result, results[round - 1]) << "round " << round;
    EXPECT_EQ(tag(game, "Termination"), "normal");
    EXPECT_EQ(game.moves.size(), 1u);
  }
  // the first engine wins with White in game 1 and loses with Black in game 2
  EXPECT_EQ(lines_with(played.run.out, "Quillfin 1.0 QZ vs Quillfin 1.0 QZ #2: W-D-L 1-4-1").size(),
            1u)
      << played.run.out;
  EXPECT_TRUE(has_line(played.run.out, "endings: checkmate 2, fifty moves 2, material 2"))
      << played.run.out;
}

TEST_F(MatchRun, GamesEndByStalemateAndRepetition) {
  const played_t stalemate = play_match(
      {"--engine", script("scripted.sh b5b6"), "--engine", script("scripted.sh b5b6"), "--depth",
       "1", "--openings", test_data_path("match/stalemate.pgn"), "--games", "1"},
      "stalemate");
  ASSERT_EQ(stalemate.run.status, 0) << stalemate.run.err;
  ASSERT_EQ(stalemate.games.size(), 1u);
  EXPECT_EQ(stalemate.games[0].result, "1/2-1/2");
  EXPECT_TRUE(has_line(stalemate.run.out, "endings: stalemate 1")) << stalemate.run.out;

  const std::string knights = script("scripted.sh g1f3 g8f6 f3g1 f6g8");
  const played_t repetition = play_match(
      {"--engine", knights, "--engine", knights, "--depth", "1", "--games", "2"}, "repetition");
  ASSERT_EQ(repetition.run.status, 0) << repetition.run.err;
  ASSERT_EQ(repetition.games.size(), 2u);
  for (const pgn_game_t& game : repetition.games) {
    EXPECT_EQ(game.result, "1/2-1/2");
    EXPECT_EQ(game.moves.size(), 8u);  // the start position the third time
  }
  EXPECT_TRUE(has_line(repetition.run.out, "endings: repetition 2")) << repetition.run.out;
}

// The knight shuffle repeats at ply 8; adjudication and the length limit end it first.
TEST_F(MatchRun, AdjudicationAndLengthLimitEndGamesEarly) {
  const std::string moves = " g1f3 g8f6 f3g1 f6g8";
  struct adjudication_case_t {
    std::string first, second;  // the engines' scores from their own side
    std::vector<std::string> rule;
    std::string summary;  // the first engine's W-D-L
    std::string ending;
    size_t plies;
  };
  const adjudication_case_t cases[] = {
      // both report +-5 from move 2 on: a draw once two moves each stayed within 10
      {"cp=5",
       "cp=-5",
       {"--adjudicate-draw", "2", "2", "10"},
       "W-D-L 0-2-0",
       "adjudicated draw 2",
       4},
      // the first engine sees +500 and the second -500 from their own sides: they agree that
      // the first engine wins, whichever colour it has
      {"cp=500",
       "cp=-500",
       {"--adjudicate-win", "2", "400"},
       "W-D-L 2-0-0",
       "adjudicated win 2",
       4},
      // both claim +500 for themselves: no agreement, the game runs to the length limit
      {"cp=500",
       "cp=500",
       {"--adjudicate-win", "1", "400", "--max-moves", "3"},
       "W-D-L 0-2-0",
       "maximum length 2",
       6},
  };
  for (const adjudication_case_t& c : cases) {
    std::vector<std::string> args = {"--engine", script("scripted.sh " + c.first + moves),
                                     "--engine", script("scripted.sh " + c.second + moves),
                                     "--depth",  "1",
                                     "--games",  "2"};
    args.insert(args.end(), c.rule.begin(), c.rule.end());
    const played_t played = play_match(args, "adjudication");
    ASSERT_EQ(played.run.status, 0) << played.run.err;
    ASSERT_EQ(played.games.size(), 2u) << played.run.out;
    for (const pgn_game_t& game : played.games) {
      EXPECT_EQ(tag(game, "Termination"), "adjudication");
      EXPECT_EQ(game.moves.size(), c.plies) << c.ending;
    }
    EXPECT_EQ(lines_with(played.run.out, "Scripted vs Scripted #2: " + c.summary).size(), 1u)
        << played.run.out;
    EXPECT_TRUE(has_line(played.run.out, "endings: " + c.ending)) << played.run.out;
  }
}

// The opening of each round, as the text of its moves (the illegal mover ends every game
// at its first move, so a game is its opening).
std::vector<std::string> opening_order(const std::vector<std::string>& extra) {
  std::vector<std::string> args = {"--engine",   script("illegal.sh"),
                                   "--engine",   script("illegal.sh"),
                                   "--depth",    "1",
                                   "--games",    "18",
                                   "--openings", test_data_path("pgn_counts.pgn")};
  args.insert(args.end(), extra.begin(), extra.end());
  const played_t played = play_match(args, "order");
  std::vector<std::string> order(18);
  for (const pgn_game_t& game : played.games) {
    std::string text = game.fen;
    for (const uint16_t move : game.moves) text += " " + move_text(move);
    const int round = std::stoi(tag(game, "Round"));
    if (round >= 1 && round <= 18) order[round - 1] = text;
  }
  return order;
}

TEST_F(MatchRun, OpeningsInFileOrderOrInAnOrderDrawnFromTheSeed) {
  const std::vector<std::string> in_file = opening_order({});
  const std::vector<std::string> seven = opening_order({"--seed", "7"});
  EXPECT_EQ(in_file[0], " e2e4 e7e5 g1f3 b8c6 f1c4 f8c5 e1g1 g8f6");
  EXPECT_EQ(in_file[4], " e2e4 c7c5");
  EXPECT_EQ(seven, opening_order({"--seed", "7"}));
  EXPECT_NE(seven, opening_order({"--seed", "8"}));
  EXPECT_NE(seven, in_file);
  // each opening twice in a row (colours swapped), every opening once
  for (const std::vector<std::string>* order : {&in_file, &seven}) {
    for (int i = 0; i < 18; i += 2) EXPECT_EQ((*order)[i], (*order)[i + 1]) << i;
  }
  std::vector<std::string> sorted_file(in_file), sorted_seven(seven);
  std::sort(sorted_file.begin(), sorted_file.end());
  std::sort(sorted_seven.begin(), sorted_seven.end());
  EXPECT_EQ(sorted_file, sorted_seven);
}

// A process id that is gone: neither running nor left unreaped.
bool process_gone(int pid) {
  for (int i = 0; i < 200; i++) {
    if (kill(pid, 0) != 0 && errno == ESRCH) return true;
    usleep(10000);
  }
  return false;
}

TEST_F(MatchRun, BrokenEnginesLoseByCrashIllegalMoveFlagOrSilence) {
  const std::string pid_file = temp_file("sleeper.pid");
  struct broken_case_t {
    std::string engine;
    std::string name;  // its "id name"
    std::vector<std::string> limit;
    std::string fault;  // the broken engine's counters in the report
    std::string ending;
    std::string termination;  // the PGN tag
  };
  const broken_case_t cases[] = {
      {script("crash.sh"),
       "Crasher",
       {"--nodes", "1000"},
       "time losses 0, crashes 2, illegal moves 0",
       "crash 2",
       "abandoned"},
      {script("illegal.sh"),
       "Cheater",
       {"--nodes", "1000"},
       "time losses 0, crashes 0, illegal moves 2",
       "illegal move 2",
       "rules infraction"},
      {script("hang.sh " + pid_file),
       "Sleeper",
       {"--tc", "0.5+0"},
       "time losses 2, crashes 0, illegal moves 0",
       "flag 2",
       "time forfeit"},
      {script("hang.sh"),
       "Sleeper",
       {"--nodes", "1000", "--move-timeout", "0.3"},
       "time losses 2, crashes 0, illegal moves 0",
       "no answer 2",
       "time forfeit"},
      {script("flood.sh"),
       "Flooder",
       {"--tc", "0.5+0"},
       "time losses 2, crashes 0, illegal moves 0",
       "flag 2",
       "time forfeit"},
  };
  for (const broken_case_t& c : cases) {
    std::vector<std::string> args = {
        "--engine", engine_command(), "OwnBook=false", "--engine", c.engine, "--games", "2"};
    args.insert(args.end(), c.limit.begin(), c.limit.end());
    const int64_t start = uci_now_us();
    const played_t played = play_match(args, "broken");
    const double seconds = (uci_now_us() - start) / 1e6;
    ASSERT_EQ(played.run.status, 0) << c.engine << "\n" << played.run.err;
    EXPECT_LT(seconds, 20) << c.engine;
    ASSERT_EQ(played.games.size(), 2u) << c.engine << "\n" << played.run.out;
    for (const pgn_game_t& game : played.games) {
      EXPECT_EQ(tag(game, "Termination"), c.termination) << c.engine;
    }
    const std::vector<std::string> summary = lines_with(played.run.out, "Quillfin 1.0 QZ vs ");
    ASSERT_EQ(summary.size(), 1u) << played.run.out;
    EXPECT_NE(summary[0].find(": W-D-L 2-0-0 in 2 games"), std::string::npos) << summary[0];
    EXPECT_TRUE(
        has_line(played.run.out, "Quillfin 1.0 QZ: time losses 0, crashes 0, illegal moves 0"))
        << played.run.out;
    EXPECT_TRUE(has_line(played.run.out, c.name + ": " + c.fault)) << played.run.out;
    EXPECT_TRUE(has_line(played.run.out, "endings: " + c.ending)) << played.run.out;
  }
  // The sleeper's child is killed with it, not left behind.
  std::ifstream file(pid_file);
  int child = 0;
  ASSERT_TRUE(file >> child);
  EXPECT_TRUE(process_gone(child)) << child;
  std::remove(pid_file.c_str());
}

TEST_F(MatchRun, AnEngineThatCannotStartEndsTheMatchBeforeItBegins) {
  const played_t played = play_match(
      {"--engine", engine_command(), "--engine", script("mute.sh"), "--nodes", "1000"}, "mute");
  EXPECT_EQ(played.run.status, 1);
  EXPECT_NE(played.run.err.find("match: engine 2"), std::string::npos) << played.run.err;
  EXPECT_EQ(played.games.size(), 0u);
}

TEST_F(MatchRun, SprtStopsTheMatchWhenItDecides) {
  // Against the illegal mover the engine wins every open game; the stalemated opening is
  // drawn before any move. Wins and draws by turns decide for H1 long before 100 games.
  const played_t played =
      play_match({"--engine", engine_command(), "OwnBook=false", "--engine", script("illegal.sh"),
                  "--nodes", "1000", "--openings", test_data_path("match/sprt.pgn"), "--games",
                  "100", "--concurrency", "2", "--sprt", "0", "50"},
                 "sprt");
  ASSERT_EQ(played.run.status, 0) << played.run.err;
  const std::vector<std::string> sprt = lines_with(played.run.out, "SPRT: ");
  ASSERT_EQ(sprt.size(), 1u) << played.run.out;
  EXPECT_NE(sprt[0].find(": H1 accepted"), std::string::npos) << sprt[0];
  const int games = static_cast<int>(played.games.size());
  EXPECT_GT(games, 4);
  EXPECT_LT(games, 100);  // stopped early
  // the LLR printed is the one of the games written
  match_stats_t stats = match_stats_t();
  for (const pgn_game_t& game : played.games) {
    match_stats_add_game(&stats, std::stoi(tag(game, "Round")) - 1,
                         game.result == "1/2-1/2" ? 1 : 2);
  }
  const match_sprt_t expected = match_stats_sprt(&stats, 0, 50, 0.05, 0.05);
  char llr[32];
  snprintf(llr, sizeof llr, "LLR %.3f,", expected.llr);
  EXPECT_NE(sprt[0].find(llr), std::string::npos) << sprt[0] << " " << llr;
  EXPECT_EQ(lines_with(played.run.out, "game ").size(), played.games.size());
}

}  // namespace
