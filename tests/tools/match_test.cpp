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
#include "tb/tb.h"
#include "test_support.h"
#include "tools/match_game.h"
#include "tools/match_openings.h"
#include "tools/match_stats.h"
#include "tools/pgn.h"
#include "tools/uci_client.h"

namespace {

// ---------------------------------------------------------------------------------------
// SAN and the rules

// Boards, the move generator and the PGN reader need the engine's fixed tables.
struct with_tables_t : testing::Test {
  // googletest calls this before each test of the fixture, so any test can be run alone through a
  // filter.
  void SetUp() override { startup_fill_tables(); }
};
using MatchGameSan = with_tables_t;
using MatchGameRules = with_tables_t;
using MatchRun = with_tables_t;

// Coordinate text as the tests compare it. A castle appears with the square the king lands on,
// also in Chess960, where b1e1 sent by an engine reads b1g1 here.
std::string move_text(int move) {
  char text[MoveStringSize];
  move_to_string(move, text, sizeof text);
  return text;
}

// Writes each legal move as SAN and reads it back. Too little disambiguation would make the reader
// find two moves or the wrong one, so this covers more positions than the table of the next test
// can.
TEST_F(MatchGameSan, EveryLegalMoveReadsBackAsItself) {
  // One static object serves all positions and stays off the stack; match_game_start sets it up
  // anew for each of them.
  static match_game_t game;
  for (const std::string& fen : perft_fens()) {
    ASSERT_TRUE(match_game_start(&game, fen)) << fen;
    list_t list;
    gen_legal_moves(&list, &game.board);
    for (int i = 0; i < list.count; i++) {
      const std::string san = match_game_san(&game.board, list.moves[i]);
      // Reset for each move, so that a reader which fails without storing anything cannot pass
      // with the move before.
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
  // A second piece of the same kind that reaches the square forces a file, a rank or both into the
  // text. Queens on e4, h4 and h1 all reach e1: the file h fits two of them and the rank 4 fits
  // two, so only Qh4e1 is clear.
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
    // Stops here when the text matches no legal move, since there would be nothing sensible to
    // hand to the SAN writer.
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
  // The positions with a halfmove clock of 99 need one more quiet ply to reach the hundred of the
  // fifty-move rule: with no move played the game goes on, and after a1a2 it is over.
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
    // An empty move list gives no words, so the loop is skipped and the position is judged as it
    // was set up.
    std::istringstream moves(c.moves);
    std::string text;
    while (moves >> text) {
      const int move = match_game_find_move(&game, text);
      ASSERT_NE(move, NoMove) << c.fen << " " << text;
      match_game_play(&game, move, "");
    }
    // Asked once, after the last move, of the position then on the board and the game that led to
    // it.
    EXPECT_EQ(match_game_rules_end(&game), c.end) << c.fen << " " << c.moves;
  }
}

// ---------------------------------------------------------------------------------------
// Whole matches through the tool

std::string engine_command() { return QUILLFIN_ENGINE; }
// The blank makes the match tool run the command through the shell. Words after the script's name,
// as in "scripted.sh b5b6", become the script's arguments.
std::string script(const std::string& name) { return "sh " + test_data_path("match/" + name); }

// The process id keeps test programs that run at the same time from sharing files.
std::string temp_file(const std::string& name) {
  return testing::TempDir() + "quillfin_match_" + std::to_string(getpid()) + "_" + name;
}

// What one run of the tool left behind: its exit status and output, and the games read back from
// the PGN it wrote.
struct played_t {
  run_result_t run;
  std::vector<pgn_game_t> games;  // as the engine's own PGN reader reads the output
  int unreadable = 0;
};

// Runs the tool with a PGN file of its own and reads that file back. A match that fails before its
// first game leaves an empty list and is not an error here, so callers check the status and the
// number of games themselves.
played_t play_match(std::vector<std::string> args, const std::string& name, bool chess960 = false) {
  const std::string pgn = temp_file(name + ".pgn");
  // A PGN or state file left by an earlier run is removed first, so that the games read back can
  // only come from this one.
  std::remove(pgn.c_str());
  std::remove((pgn + ".state").c_str());
  args.insert(args.begin(), "match");
  args.push_back("--pgn");
  args.push_back(pgn);
  played_t played;
  played.run = run_tool(args, 120000);
  pgn_reader_t reader;
  if (pgn_open(&reader, pgn.c_str())) {
    // Set before the first game is read, as it decides how the castles in the moves are
    // understood.
    reader.chess960 = chess960;
    pgn_game_t game;
    int got;
    // Only the end of the file stops the loop. A game that does not parse is counted and reading
    // goes on, so one bad game does not hide those after it.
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

// An absent tag and an empty one look alike. The numbers are read with std::stoi, which throws on
// the empty string, so a game without a Round tag fails its test.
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
    // A line shorter than the prefix compares as unequal, so no length check is needed.
    if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line);
  }
  return found;
}

// Compares whole lines, so extra text at the end of a line fails where lines_with would still
// accept it.
bool has_line(const std::string& text, const std::string& line) {
  for (const std::string& each : split_lines(text)) {
    if (each == line) return true;
  }
  return false;
}

// Two copies of the engine that differ in one option play two openings with both colours.
// Everything the report says is then checked against the PGN.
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
  // Keyed by round, so two games claiming the same round would leave fewer than four entries. The
  // pointers stay valid because the list of games is not changed any more.
  std::map<int, const pgn_game_t*> rounds;
  for (const pgn_game_t& game : played.games) {
    // Two games run at once and may finish in either order, so the Round tag and not the place in
    // the file tells which game this is.
    const int round = std::stoi(tag(game, "Round"));
    rounds[round] = &game;
    // each opening twice, the first engine White in the odd rounds
    const bool first_white = round % 2 == 1;
    EXPECT_EQ(tag(game, "White"), first_white ? first : second);
    EXPECT_EQ(tag(game, "Black"), first_white ? second : first);
    // Only the second opening starts from a set-up position, so rounds 1 and 2 carry no FEN tag
    // and rounds 3 and 4 do.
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
  // Built from the results in the PGN, so the line is found only when the report and the file
  // agree.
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
  // Two rounds for each opening. White wins the first opening in both, whichever engine has White.
  const char* const results[] = {"1-0", "1-0", "1/2-1/2", "1/2-1/2", "1/2-1/2", "1/2-1/2"};
  for (const pgn_game_t& game : played.games) {
    const int round = std::stoi(tag(game, "Round"));
    EXPECT_EQ(game.result, results[round - 1]) << "round " << round;
    EXPECT_EQ(tag(game, "Termination"), "normal");
    // The openings bring no moves of their own, so the single move is the engine's, and the game
    // must end right after it.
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
  // The script is told the one move that stalemates, so the ending does not depend on what a real
  // engine would choose.
  const played_t stalemate = play_match(
      {"--engine", script("scripted.sh b5b6"), "--engine", script("scripted.sh b5b6"), "--depth",
       "1", "--openings", test_data_path("match/stalemate.pgn"), "--games", "1"},
      "stalemate");
  ASSERT_EQ(stalemate.run.status, 0) << stalemate.run.err;
  ASSERT_EQ(stalemate.games.size(), 1u);
  EXPECT_EQ(stalemate.games[0].result, "1/2-1/2");
  EXPECT_TRUE(has_line(stalemate.run.out, "endings: stalemate 1")) << stalemate.run.out;

  // The list holds the moves of both colours, so the same command serves either engine after the
  // colours are swapped.
  const std::string knights = script("scripted.sh g1f3 g8f6 f3g1 f6g8");
  const played_t repetition = play_match(
      {"--engine", knights, "--engine", knights, "--depth", "1", "--games", "2"}, "repetition");
  ASSERT_EQ(repetition.run.status, 0) << repetition.run.err;
  ASSERT_EQ(repetition.games.size(), 2u);
  for (const pgn_game_t& game : repetition.games) {
    EXPECT_EQ(game.result, "1/2-1/2");
    // The start position stands on the board at plies 0, 4 and 8, and the third time ends the
    // game.
    EXPECT_EQ(game.moves.size(), 8u);  // the start position the third time
  }
  EXPECT_TRUE(has_line(repetition.run.out, "endings: repetition 2")) << repetition.run.out;
}

// The knight shuffle repeats at ply 8; adjudication and the length limit end it first.
TEST_F(MatchRun, AdjudicationAndLengthLimitEndGamesEarly) {
  // The blank in front parts the moves from the score that is put before them on the script's
  // command line.
  const std::string moves = " g1f3 g8f6 f3g1 f6g8";
  struct adjudication_case_t {
    std::string first, second;  // the engines' scores from their own side
    std::vector<std::string> rule;
    std::string summary;  // the first engine's W-D-L
    std::string ending;
    // Plies count both sides' moves. Resigning on a second bad score takes 3 plies, White's first
    // and second move with one reply between them, and a limit of 3 moves lets 6 plies be played.
    size_t plies;
  };
  // Each pairing is played with both colours. In the resignation case White gives up in both
  // games, so the first engine loses game 1 and wins game 2, which gives 1-0-1.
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
      // both see -500 for themselves: White, the first to have done so twice, resigns
      {"cp=-500",
       "cp=-500",
       {"--resign", "movecount=2", "score=400"},
       "W-D-L 1-0-1",
       "resignation 2",
       3},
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
      // The PGN has one word for all four: a game stopped by the length limit or by a resignation
      // is tagged like one that was adjudicated.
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
  // 18 games are nine openings with both colours.
  std::vector<std::string> args = {"--engine",   script("illegal.sh"),
                                   "--engine",   script("illegal.sh"),
                                   "--depth",    "1",
                                   "--games",    "18",
                                   "--openings", test_data_path("pgn_counts.pgn")};
  args.insert(args.end(), extra.begin(), extra.end());
  const played_t played = play_match(args, "order");
  // Filled by round, so the order in which games reach the file does not matter. A game that is
  // missing leaves its entry empty.
  std::vector<std::string> order(18);
  for (const pgn_game_t& game : played.games) {
    // The FEN is empty for the standard start, which is why the texts expected further down begin
    // with a blank.
    std::string text = game.fen;
    for (const uint16_t move : game.moves) text += " " + move_text(move);
    const int round = std::stoi(tag(game, "Round"));
    // Keeps an unexpected round number from writing outside the list.
    if (round >= 1 && round <= 18) order[round - 1] = text;
  }
  return order;
}

TEST_F(MatchRun, OpeningsInFileOrderOrInAnOrderDrawnFromTheSeed) {
  const std::vector<std::string> in_file = opening_order({});
  const std::vector<std::string> seven = opening_order({"--seed", "7"});
  EXPECT_EQ(in_file[0], " e2e4 e7e5 g1f3 b8c6 f1c4 f8c5 e1g1 g8f6");
  EXPECT_EQ(in_file[4], " e2e4 c7c5");
  // The seed alone must settle the order, so a second run of the tool with 7 has to repeat it.
  EXPECT_EQ(seven, opening_order({"--seed", "7"}));
  EXPECT_NE(seven, opening_order({"--seed", "8"}));
  EXPECT_NE(seven, in_file);
  // each opening twice in a row (colours swapped), every opening once
  for (const std::vector<std::string>* order : {&in_file, &seven}) {
    for (int i = 0; i < 18; i += 2) EXPECT_EQ((*order)[i], (*order)[i + 1]) << i;
  }
  // Sorted copies are equal only when both runs played the same openings equally often, whatever
  // the order.
  std::vector<std::string> sorted_file(in_file), sorted_seven(seven);
  std::sort(sorted_file.begin(), sorted_file.end());
  std::sort(sorted_seven.begin(), sorted_seven.end());
  EXPECT_EQ(sorted_file, sorted_seven);
}

// A process id that is gone: neither running nor left unreaped.
bool process_gone(int pid) {
  // Up to 200 tries 10 ms apart, about two seconds, because a killed process takes a moment to
  // vanish.
  for (int i = 0; i < 200; i++) {
    // Signal 0 delivers nothing and only asks whether the process exists. ESRCH is the one answer
    // that means gone; a child that has ended but has not been waited for still counts as
    // existing.
    if (kill(pid, 0) != 0 && errno == ESRCH) return true;
    usleep(10000);
  }
  return false;
}

// Each faulty engine meets the real one twice. The fault must be booked to the right engine, name
// the ending and the PGN termination, and leave the match itself with status 0.
TEST_F(MatchRun, BrokenEnginesLoseByCrashIllegalMoveFlagOrSilence) {
  // hang.sh gets this path in the third case only; the process id read from it after the loop
  // belongs to the child it started.
  const std::string pid_file = temp_file("sleeper.pid");
  struct broken_case_t {
    std::string engine;
    std::string name;  // its "id name"
    std::vector<std::string> limit;
    std::string fault;  // the broken engine's counters in the report
    std::string ending;
    std::string termination;  // the PGN tag
  };
  // Silence has two endings: with a clock the flag falls, and with a node limit --move-timeout
  // runs out. Both are counted as time losses and tagged as time forfeits.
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
    // A generous bound, far above what half a second on the clock needs. It fails when the tool
    // waits for an engine that will not answer.
    EXPECT_LT(seconds, 20) << c.engine;
    ASSERT_EQ(played.games.size(), 2u) << c.engine << "\n" << played.run.out;
    for (const pgn_game_t& game : played.games) {
      EXPECT_EQ(tag(game, "Termination"), c.termination) << c.engine;
    }
    const std::vector<std::string> summary = lines_with(played.run.out, "Quillfin 1.0 QZ vs ");
    ASSERT_EQ(summary.size(), 1u) << played.run.out;
    // Two wins with the colours swapped, so the fault is charged to the broken engine as White and
    // as Black.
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
  // Must succeed before the check below: without a process id the test would ask about process 0.
  ASSERT_TRUE(file >> child);
  EXPECT_TRUE(process_gone(child)) << child;
  std::remove(pid_file.c_str());
}

TEST_F(MatchRun, AnEngineThatCannotStartEndsTheMatchBeforeItBegins) {
  const played_t played = play_match(
      {"--engine", engine_command(), "--engine", script("mute.sh"), "--nodes", "1000"}, "mute");
  // A match that cannot begin ends with status 1; a command line that cannot be read gives 2, as
  // the help test shows.
  EXPECT_EQ(played.run.status, 1);
  EXPECT_NE(played.run.err.find("match: engine 2"), std::string::npos) << played.run.err;
  EXPECT_EQ(played.games.size(), 0u);
}

// The first engine can only win or draw here, so the score keeps pointing the same way. Both kinds
// of pair score are needed, because the test makes no decision while all pairs have the same
// score.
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
    // Rounds count from 1 and the statistics from 0, so rounds 1 and 2 become games 0 and 1, the
    // first pair. The first engine cannot lose in this set-up, so any result but a draw counts as
    // its two half points.
    match_stats_add_game(&stats, std::stoi(tag(game, "Round")) - 1,
                         game.result == "1/2-1/2" ? 1 : 2);
  }
  // The command line gives only the two Elo bounds; 0.05 for alpha and beta are the values the
  // tool uses by itself.
  const match_sprt_t expected = match_stats_sprt(&stats, 0, 50, 0.05, 0.05);
  char llr[32];
  // The comma after the third decimal belongs to the text searched for, so a number with more
  // digits does not match.
  snprintf(llr, sizeof llr, "LLR %.3f,", expected.llr);
  EXPECT_NE(sprt[0].find(llr), std::string::npos) << sprt[0] << " " << llr;
  // Games still running when the test decides must not be announced without being written, or the
  // other way round.
  EXPECT_EQ(lines_with(played.run.out, "game ").size(), played.games.size());
}

// A file that cannot be opened gives an empty text, so a missing log fails the searches made in
// it.
std::string read_text(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The stream is closed on return, so the content is on its way to the file before the tool is
// started to read it.
void write_text(const std::string& path, const std::string& text) {
  std::ofstream file(path);
  file << text;
}

// Both engines run the same program, so only the names given on the command line can tell them
// apart in the PGN, the report and the log.
TEST_F(MatchRun, EnginesWithNamesGoIntoThePgnTheReportAndTheLog) {
  const std::string log = temp_file("names.log");
  std::remove(log.c_str());
  const played_t played = play_match(
      {"--each", "option.OwnBook=false", "nodes=1000", "--engine", "name=dev",
       "cmd=" + engine_command(), "option.History Pruning=false", "--engine", "name=base",
       "cmd=" + engine_command(), "--games", "2", "--max-moves", "10", "--log", log},
      "names");
  ASSERT_EQ(played.run.status, 0) << played.run.err;
  ASSERT_EQ(played.games.size(), 2u);
  EXPECT_EQ(tag(played.games[0], "White"), "dev");
  EXPECT_EQ(tag(played.games[0], "Black"), "base");
  EXPECT_EQ(tag(played.games[1], "White"), "base");
  // A node limit is no time control, and the tag says so with a dash.
  EXPECT_EQ(tag(played.games[0], "TimeControl"), "-");
  EXPECT_EQ(lines_with(played.run.out, "dev vs base: W-D-L ").size(), 1u) << played.run.out;
  EXPECT_TRUE(has_line(played.run.out, "dev: time losses 0, crashes 0, illegal moves 0"));
  // every line both ways, with the time and the engine's name
  const std::string text = read_text(log);
  std::remove(log.c_str());
  int to_dev = 0, from_base = 0;
  for (const std::string& line : split_lines(text)) {
    // Each comparison adds 1 when the line matches. The arrows give the direction: > is sent to
    // the engine and < comes from it.
    to_dev += line.find(" dev > go nodes 1000") != std::string::npos;
    from_base += line.find(" base < bestmove ") != std::string::npos;
  }
  EXPECT_GE(to_dev, 10);
  EXPECT_GE(from_base, 10);
  EXPECT_NE(text.find(" dev > setoption name History Pruning value false"), std::string::npos);
}

// Each fails before the first game, with the reason in its words.
TEST_F(MatchRun, AMistypedOptionOrAMissingProgramEndsTheMatchBeforeItBegins) {
  const std::string talker = temp_file("talker.sh");
  // Takes the first line sent to it, complains on its error output and exits without answering,
  // which is how an engine that cannot load its data behaves.
  write_text(talker, "read line\necho 'cannot read weights.bin' >&2\nexit 3\n");
  struct start_case_t {
    std::vector<std::string> engine;
    std::string error;
  };
  const start_case_t cases[] = {
      {{"name=dev", "cmd=" + engine_command(), "option.Hashh=16"},
       "match: engine 2 (dev): option \"Hashh\" is not one the engine announces"},
      {{"name=dev", "cmd=/x/y"},
       "match: engine 2 (dev): cannot run /x/y: No such file or directory"},
      {{"name=dev", "cmd=" + engine_command(), "dir=/no/such/folder"},
       "match: engine 2 (dev): cannot enter /no/such/folder: No such file or directory"},
      {{"name=dev", "cmd=sh", "args=" + talker},
       "match: engine 2 (dev): the engine exited before \"uciok\" (it said: \"cannot read "
       "weights.bin\")"},
  };
  for (const start_case_t& c : cases) {
    // The first engine is sound in every case, so the error has to point at engine 2.
    std::vector<std::string> args = {"--engine", "cmd=" + engine_command(), "--engine"};
    args.insert(args.end(), c.engine.begin(), c.engine.end());
    args.insert(args.end(), {"--nodes", "1000"});
    const played_t played = play_match(args, "start");
    EXPECT_EQ(played.run.status, 1) << c.error;
    // The whole error output is compared, so one line is all the tool may print.
    EXPECT_EQ(played.run.err, c.error + "\n");
    EXPECT_EQ(played.games.size(), 0u);
  }
  std::remove(talker.c_str());
}

TEST_F(MatchRun, HelpListsEveryFlagAndABadArgumentIsNamed) {
  const run_result_t help = run_tool({"match", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  for (const char* flag : {"--engine",
                           "--each",
                           "--tc",
                           "--st",
                           "--nodes",
                           "--depth",
                           "--time-margin",
                           "--move-timeout",
                           "--openings",
                           "--plies",
                           "--seed",
                           "--variant",
                           "--games",
                           "--concurrency",
                           "--pgn",
                           "--log",
                           "--resume",
                           "--report",
                           "--sprt",
                           "--alpha",
                           "--beta",
                           "--draw",
                           "--resign",
                           "--tb",
                           "--max-moves",
                           "--adjudicate-draw",
                           "--adjudicate-win"}) {
    // Looks for the flag at the start of an indented line with a blank after it, so that --st
    // cannot be found inside a longer flag such as one starting with --st.
    EXPECT_NE(help.out.find(std::string("\n  ") + flag + " "), std::string::npos) << flag;
  }
  const run_result_t bad = run_tool(
      {"match", "--engine", "cmd=a", "--engine", "cmd=b", "--nodes", "1", "--games", "many"});
  // Status 2 and an empty standard output set a mistake on the command line apart from a match
  // that fails to start.
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(split_lines(bad.err)[0],
            "match: --games: expected a whole number from 1 to 1000000, not \"many\"");
}

// The scripted engine sleeps 0.3 s a move on a clock of 0.2 s + 0.1 s: each move overruns.
// Within the margin the overrun is forgiven and the clock stands at 0, so that every later
// "go" gives it the increment alone; without the margin it loses on time.
TEST_F(MatchRun, AnOverrunWithinTheMarginIsForgivenAndLeavesTheIncrementAlone) {
  const std::string log = temp_file("clock.log");
  const std::string knights = " g1f3 g8f6 f3g1 f6g8";
  struct clock_case_t {
    std::string margin;
    std::string ending;
    std::string faults;
  };
  // The same game under two margins. With 500 the slow engine lives to see the knights repeat at
  // ply 8; with 0 its first move costs it the game.
  const clock_case_t cases[] = {
      {"500", "endings: repetition 1", "time losses 0"},
      {"0", "endings: flag 1", "time losses 1"},
  };
  for (const clock_case_t& c : cases) {
    // Removed before each case, so that the clocks counted below belong to this case alone.
    std::remove(log.c_str());
    const played_t played = play_match(
        {"--engine", "name=slow", "cmd=sh",
         "args=" + test_data_path("match/scripted.sh") + " sleep=0.3" + knights, "--engine",
         "name=fast", "cmd=sh", "args=" + test_data_path("match/scripted.sh") + knights, "--tc",
         "0.2+0.1", "--time-margin", c.margin, "--games", "1", "--log", log},
        "clock");
    ASSERT_EQ(played.run.status, 0) << played.run.err;
    EXPECT_TRUE(has_line(played.run.out, c.ending)) << played.run.out;
    EXPECT_TRUE(has_line(played.run.out, "slow: " + c.faults + ", crashes 0, illegal moves 0"))
        << played.run.out;
    std::vector<std::string> clocks;  // the slow engine's own clock in each "go"
    for (const std::string& line : split_lines(read_text(log))) {
      const size_t go = line.find(" slow > go wtime ");
      // 17 is the length of " slow > go wtime ", so the number starts there and runs to the next
      // blank. The slow engine has White in the only game, and wtime is therefore its own clock.
      if (go != std::string::npos)
        clocks.push_back(line.substr(go + 17, line.find(' ', go + 17) - go - 17));
    }
    if (c.margin == "500") {
      // In milliseconds: it starts with 200, spends about 300, is set to 0 and gains 100. Each
      // later move spends more than the 100 it has and ends at the same place. Four moves make its
      // half of the 8 plies.
      EXPECT_EQ(clocks, (std::vector<std::string>{"200", "100", "100", "100"}));
    } else {
      EXPECT_EQ(clocks, (std::vector<std::string>{"200"}));
    }
  }
  std::remove(log.c_str());
}

TEST_F(MatchRun, EpdOpeningsWithTheirClocksAndABadLineLeftOut) {
  const std::string epd = temp_file("openings.epd");
  // The comment line and the blank line are skipped without a word; only the last line counts as
  // an opening that cannot be read, hence the "1 openings" in the warning.
  write_text(epd,
             "# two positions and a line that is none\n"
             "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - hmvc 2; fmvn 3;\n"
             "\n"
             "8/8/4k3/8/8/4K3/4P3/8 b - - id \"pawn ending\";\n"
             "this is no position\n");
  const played_t played = play_match(
      {"--engine", engine_command(), "OwnBook=false", "--engine", engine_command(), "OwnBook=false",
       "--nodes", "1000", "--openings", epd, "--games", "4", "--max-moves", "5"},
      "epd");
  std::remove(epd.c_str());
  ASSERT_EQ(played.run.status, 0) << played.run.err;
  EXPECT_NE(played.run.err.find("1 openings that cannot be read are left out"), std::string::npos)
      << played.run.err;
  ASSERT_EQ(played.games.size(), 4u) << played.run.out;
  // hmvc 2 and fmvn 3 become the two counters of the first FEN. The second position names neither
  // and gets 0 and 1.
  const char* const fens[] = {"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
                              "8/8/4k3/8/8/4K3/4P3/8 b - - 0 1"};
  for (const pgn_game_t& game : played.games) {
    const int round = std::stoi(tag(game, "Round"));
    // Two rounds share an opening: rounds 1 and 2 give index 0, rounds 3 and 4 give index 1.
    EXPECT_EQ(tag(game, "FEN"), fens[(round - 1) / 2]) << round;
  }
}

// Castles in Chess960 are the king's move to its own rook: the tool reads them so, sends
// them back so in the position command, and writes them as O-O and O-O-O.
TEST_F(MatchRun, Chess960GamesCastleBothWaysAndCarryTheirVariant) {
  const std::string epd = temp_file("castles.epd");
  const std::string log = temp_file("castles.log");
  std::remove(log.c_str());
  // The kings stand on b1 and b8 with rooks on a and e. So b1e1 takes the king to the rook on its
  // right, the short castle, and b8a8 to the one on its left, the long castle.
  write_text(epd, "rk2r3/pppppppp/8/8/8/8/PPPPPPPP/RK2R3 w KQkq -\n");
  const played_t scripted =
      play_match({"--variant", "fischerandom", "--engine", "cmd=sh",
                  "args=" + test_data_path("match/scripted.sh") + " b1e1 b8a8", "--engine",
                  "cmd=sh", "args=" + test_data_path("match/scripted.sh") + " b1e1 b8a8", "--depth",
                  "1", "--openings", epd, "--games", "2", "--max-moves", "1", "--log", log},
                 "castles", true);
  ASSERT_EQ(scripted.run.status, 0) << scripted.run.err;
  ASSERT_EQ(scripted.games.size(), 2u) << scripted.run.out;
  for (const pgn_game_t& game : scripted.games) {
    EXPECT_EQ(tag(game, "Variant"), "fischerandom");
    ASSERT_EQ(game.moves.size(), 2u);
    // O-O puts the king on g1, O-O-O on c8
    EXPECT_TRUE(move_is_castle(game.moves[0]));
    EXPECT_EQ(move_text(game.moves[0]), "b1g1");
    EXPECT_TRUE(move_is_castle(game.moves[1]));
    EXPECT_EQ(move_text(game.moves[1]), "b8c8");
  }
  const std::string text = read_text(log);
  EXPECT_NE(text.find("> setoption name UCI_Chess960 value true"), std::string::npos);
  // The engine must get the castle back in its own form, king to rook, and not as the b1g1 that
  // the board's text shows. The line break makes sure no further move follows.
  EXPECT_NE(text.find("> position fen rk2r3/pppppppp/8/8/8/8/PPPPPPPP/RK2R3 w KQkq - 0 1 moves "
                      "b1e1\n"),
            std::string::npos)
      << text;
  std::remove(epd.c_str());
  std::remove(log.c_str());

  // the engine against itself from numbered start positions, every move checked legal
  const played_t played =
      play_match({"--variant", "fischerandom", "--engine", engine_command(), "OwnBook=false",
                  "--engine", engine_command(), "OwnBook=false", "--nodes", "2000", "--openings",
                  "format=chess960", "start=100", "--games", "4", "--max-moves", "40"},
                 "chess960", true);
  ASSERT_EQ(played.run.status, 0) << played.run.err;
  ASSERT_EQ(played.games.size(), 4u) << played.run.out;
  // Every game has to be readable under Chess960 rules, castles included.
  EXPECT_EQ(played.unreadable, 0);
  for (const pgn_game_t& game : played.games) {
    EXPECT_EQ(tag(game, "Variant"), "fischerandom");
    EXPECT_NE(tag(game, "Termination"), "rules infraction") << played.run.out;
  }
  // start= counts from 1 and the numbering from 0, so the hundredth opening is position 99.
  EXPECT_EQ(tag(played.games[0], "FEN"), match_openings_chess960_fen(99));
  EXPECT_EQ(lines_with(played.run.out, "Quillfin 1.0 QZ: time losses 0, crashes 0, illegal moves 0")
                .size(),
            1u)
      << played.run.out;
}

TEST_F(MatchRun, TablebasesAdjudicateBeforeAnyMove) {
  // Without the library no table can be probed, and the games would be played out and fail the
  // checks below.
  if (!TbBuilt) GTEST_SKIP() << "built without the tablebase library";
  const std::string epd = temp_file("endings.epd");
  write_text(epd,
             "4k3/8/8/8/8/8/8/3QK3 w - -\n"    // a win for White
             "4k3/8/8/3r4/8/8/8/4K2R w - -\n"  // drawn
  );
  // the illegal mover would lose at its first move: the tables end the games first
  const played_t played =
      play_match({"--engine", script("illegal.sh"), "--engine", engine_command(), "--nodes", "1000",
                  "--openings", epd, "--games", "4", "--tb", test_data_path("syzygy")},
                 "tablebase");
  std::remove(epd.c_str());
  ASSERT_EQ(played.run.status, 0) << played.run.err;
  ASSERT_EQ(played.games.size(), 4u) << played.run.out;
  // Each position is played with both colours and the tables judge the position, so the result is
  // the same in both games of a pair.
  const char* const results[] = {"1-0", "1-0", "1/2-1/2", "1/2-1/2"};
  for (const pgn_game_t& game : played.games) {
    const int round = std::stoi(tag(game, "Round"));
    EXPECT_EQ(game.result, results[round - 1]) << round;
    EXPECT_EQ(game.moves.size(), 0u);
    EXPECT_EQ(tag(game, "Termination"), "adjudication");
  }
  EXPECT_TRUE(has_line(played.run.out, "endings: tablebase 4")) << played.run.out;
  // The illegal mover is the first engine: it wins with White, loses with Black and draws twice,
  // all without being asked for a move.
  EXPECT_EQ(lines_with(played.run.out, "Cheater vs Quillfin 1.0 QZ: W-D-L 1-2-1").size(), 1u)
      << played.run.out;
}

// Reads the output of a running tool until a line starts with `prefix`.
bool wait_for_line(engine_t* tool, const std::string& prefix, std::string* out) {
  std::string line;
  // The lines are collected even when the prefix does not come, so the caller can show what the
  // tool said instead. A read that fails ends the wait with false.
  while (engine_read_line(tool, &line, 60000)) {
    *out += line + "\n";
    if (line.compare(0, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

// The games as the summary compares them: round, players, result and moves.
std::vector<std::string> game_texts(const played_t& played) {
  std::vector<std::string> texts;
  for (const pgn_game_t& game : played.games) {
    std::string text = tag(game, "Round") + " " + tag(game, "White") + " - " + tag(game, "Black") +
                       " " + game.result + ":";
    for (const uint16_t move : game.moves) text += " " + move_text(move);
    texts.push_back(text);
  }
  // Sorted because an interrupted match may write its games in another order. The order is that of
  // text, not of round numbers, which does no harm as both lists are sorted alike.
  std::sort(texts.begin(), texts.end());
  return texts;
}

TEST_F(MatchRun, AnInterruptedMatchResumedEndsAsOneRunStraightThrough) {
  // Fixed nodes and no opening book let a game come out the same each time it is played. The
  // comparison move by move at the end depends on this; with a clock it could not hold.
  const std::vector<std::string> args = {"--engine",
                                         engine_command(),
                                         "OwnBook=false",
                                         "--engine",
                                         engine_command(),
                                         "OwnBook=false",
                                         "History Pruning=false",
                                         "--nodes",
                                         "2000",
                                         "--openings",
                                         test_data_path("match/openings.pgn"),
                                         "--games",
                                         "8",
                                         "--max-moves",
                                         "40",
                                         "--report",
                                         "2"};
  // The uninterrupted run comes first and is the yardstick for the games and the report of the
  // resumed one.
  const played_t straight = play_match(args, "straight");
  ASSERT_EQ(straight.run.status, 0) << straight.run.err;
  ASSERT_EQ(straight.games.size(), 8u);

  const std::string pgn = temp_file("resumed.pgn"), state = pgn + ".state";
  std::remove(pgn.c_str());
  std::remove(state.c_str());
  std::vector<std::string> argv = {QUILLFIN_TOOL, "match"};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.insert(argv.end(), {"--pgn", pgn});
  // Started as a child process whose output is read line by line, since the test has to act while
  // the match is running.
  engine_t tool;
  ASSERT_TRUE(engine_open(&tool, argv));
  std::string first;
  // After three of eight games there are results to keep and games left to play, which is what a
  // resumed match has to join together.
  ASSERT_TRUE(wait_for_line(&tool, "game 3/8:", &first)) << first;
  kill(tool.pid, SIGINT);
  // Reads on until the output ends, so that the closing report is complete before the process is
  // closed and its status taken.
  std::string line;
  while (engine_read_line(&tool, &line, 60000)) first += line + "\n";
  // SIGINT is 2, so this is 130, the status a shell reports for a program ended by that signal.
  EXPECT_EQ(engine_close(&tool), 128 + SIGINT) << first;
  EXPECT_NE(first.find("match interrupted after "), std::string::npos) << first;
  EXPECT_NE(first.find("--resume " + state), std::string::npos) << first;
  EXPECT_EQ(lines_with(first, "Elo: ").size(), 1u) << first;

  // the state file alone continues it; the PGN then holds every game once
  const run_result_t second = run_tool({"match", "--resume", state}, 120000);
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_NE(second.out.find("match: resumed from " + state), std::string::npos) << second.out;
  played_t resumed;
  pgn_reader_t reader;
  ASSERT_TRUE(pgn_open(&reader, pgn.c_str()));
  // Reading stops at the first game that does not parse. The list is then too short, and the
  // comparison with the straight run fails.
  pgn_game_t game;
  while (pgn_read_game(&reader, &game) == PgnGameOk) resumed.games.push_back(game);
  pgn_close(&reader);
  std::remove(pgn.c_str());
  std::remove(state.c_str());
  EXPECT_EQ(game_texts(resumed), game_texts(straight));
  // The statistics are compared as printed, so results from before the interruption must be
  // counted once and in the right pairs.
  for (const char* prefix : {"Quillfin 1.0 QZ vs ", "pentanomial ", "Elo: ", "endings: "}) {
    EXPECT_EQ(lines_with(second.out, prefix), lines_with(straight.run.out, prefix)) << prefix;
  }
  // a status line every 2 pairs, with the pentanomial counts
  EXPECT_EQ(lines_with(straight.run.out, "status: ").size(), 2u) << straight.run.out;

  // The state file was deleted above. Both forms, --resume alone and --resume behind the full
  // command line, must report that instead of starting a new match.
  for (const std::vector<std::string>& missing :
       {std::vector<std::string>{"match", "--resume", state}, [&] {
          std::vector<std::string> again = {"match"};
          again.insert(again.end(), args.begin(), args.end());
          again.insert(again.end(), {"--resume", state});
          return again;
        }()}) {
    const run_result_t none = run_tool(missing);
    EXPECT_EQ(none.status, 1);
    // Position 0 means that the error output begins with this message.
    EXPECT_EQ(none.err.find("match: cannot read " + state + ": No such file or directory"), 0u)
        << none.err;
  }
}

}  // namespace
