// The command loop driven through real pipes, as a GUI drives it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nnue/network.h"
#include "tb/tb.h"
#include "test_support.h"

namespace {

const char Banner[] = "Quillfin based on Tamsack 2.1 by Orlavin";

// The "uci" answer with the default values; `hash` replaces the Hash value.
std::vector<std::string> uci_answer(const std::string& hash = "16",
                                    const std::string& book_file = "book_small.bin",
                                    const std::string& futility_depth = "3") {
  std::vector<std::string> lines = {
      "id name Quillfin 1.0 QZ",
      "id author Orlavin, and Tessaly",
      "option name Hash type spin default " + hash + " min 4 max 1024",
      "option name Ponder type check default false",
      "option name OwnBook type check default true",
      "option name BookFile type string default " + book_file,
      "option name NullMove Pruning type combo default Always var Always var Fail High var Never",
      "option name NullMove Reduction type spin default 3 min 1 max 3",
      "option name Verification Search type combo default Always var Always var Endgame var Never",
      "option name Verification Reduction type spin default 5 min 1 max 6",
      "option name History Pruning type check default true",
      "option name History Threshold type spin default 60 min 0 max 100",
      "option name Futility Pruning type check default true",
      "option name Futility Base type spin default 80 min 0 max 500",
      "option name Futility Step type spin default 20 min 0 max 100",
      "option name Futility Depth type spin default " + futility_depth + " min 0 max 5",
      "option name Delta Pruning type check default true",
      "option name Delta Margin type spin default 50 min 0 max 500",
      "option name Quiescence Check Plies type spin default 1 min 0 max 2",
      "option name Quiescence Capture Pruning type check default true",
      "option name Material type spin default 100 min 0 max 400",
      "option name Piece Activity type spin default 100 min 0 max 400",
      "option name King Safety type spin default 100 min 0 max 400",
      "option name Pawn Structure type spin default 100 min 0 max 400",
      "option name Passed Pawns type spin default 100 min 0 max 400",
      "option name Move Overhead type spin default 10 min 0 max 5000",
      "option name Threads type spin default 1 min 1 max 256",
  };
  if (TbBuilt) {
    lines.insert(lines.end(), {
                                  "option name SyzygyPath type string default <empty>",
                                  "option name SyzygyProbeDepth type spin default 1 min 1 max 100",
                                  "option name Syzygy50MoveRule type check default true",
                                  "option name SyzygyProbeLimit type spin default 7 min 0 max 7",
                              });
  }
  lines.push_back("option name UCI_Chess960 type check default false");
  lines.insert(lines.end(), {
                                "option name MultiPV type spin default 1 min 1 max 256",
                                "option name UCI_LimitStrength type check default false",
                                "option name UCI_Elo type spin default 1500 min 1350 max 2450",
                                "option name Clear Hash type button",
                                "option name Classic Search type check default false",
                            });
  const std::string network = network_builtin_name();
  lines.push_back("option name EvalFile type string default " +
                  (network.empty() ? "<empty>" : network));
  lines.push_back("option name Use NNUE type check default true");
  lines.push_back("uciok");
  return lines;
}

std::vector<std::string> with_banner(std::vector<std::string> lines) {
  lines.insert(lines.begin(), Banner);
  return lines;
}

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(CommandLoop, UciAnswersIdentityAndEveryOption) {
  run_result_t run = run_engine("uci\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(split_lines(run.out), with_banner(uci_answer()));
  EXPECT_EQ(run.err, "");
}

TEST(CommandLoop, EndOfInputAndQuitEndWithStatusZero) {
  run_result_t silent = run_engine("");
  EXPECT_EQ(silent.status, 0);
  EXPECT_EQ(split_lines(silent.out), with_banner({}));

  // The last line may lack its newline; "quit" ends at once, later lines are not read.
  run_result_t unterminated = run_engine("isready");
  EXPECT_EQ(unterminated.status, 0);
  EXPECT_EQ(split_lines(unterminated.out), with_banner({"readyok"}));

  run_result_t quit = run_engine("isready\nquit\nisready\nuci\n");
  EXPECT_EQ(quit.status, 0);
  EXPECT_EQ(split_lines(quit.out), with_banner({"readyok"}));
}

TEST(CommandLoop, CommandsWithNothingToDoAreSilent) {
  const char* silent[] = {
      "debug on",   "", " ", "stop",
      "ponderhit",   // nothing to stop or hit while idle
      "ucinewgame",  // before init: nothing to clear
  };
  std::string input;
  for (const char* line : silent) input += std::string(line) + "\n";
  input += "isready\nuci\n";
  run_result_t run = run_engine(input);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(split_lines(run.out), with_banner(concat({"readyok"}, uci_answer())));
  EXPECT_EQ(run.err, "");
}

TEST(CommandLoop, IsreadyIsAnsweredEveryTime) {
  engine_t engine;
  ASSERT_TRUE(engine_open(&engine));
  std::string line;
  ASSERT_TRUE(engine_wait_for(&engine, Banner, &line));
  for (int i = 0; i < 3; i++) {
    engine_send(&engine, "isready");
    ASSERT_TRUE(engine_read_line(&engine, &line));
    EXPECT_EQ(line, "readyok");
  }
  EXPECT_EQ(engine_close(&engine), 0);
}

TEST(CommandLoop, SetoptionMatchesNamesInAnyCaseAndShowsInUci) {
  const std::string input =
      "setoption name hASH value 64\n"
      "setoption name BookFile value my opening book.bin\n"  // blanks belong to the value
      "setoption name futility depth value 9\n"              // no range check
      "setoption  name  Futility Depth value 1\n"            // the name is \" Futility Depth\"
      "setoption name Futility Depth  value 2\n"             // the name is \"Futility Depth \"
      "setoption name Ponder\n"
      "isready\n"
      "setoption name Hash value 2\n"  // after init: stored, the table is left alone
      "uci\n";
  run_result_t run = run_engine(input);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(split_lines(run.out),
            with_banner(concat(
                {
                    "info string option Futility Depth: \"9\" is above its maximum 5; 5 is used",
                    "info string unknown option \" Futility Depth\" is ignored",
                    "info string unknown option \"Futility Depth \" is ignored",
                    "info string option Ponder needs a value: setoption name Ponder value <value>",
                    "readyok",
                    "info string option Hash: \"2\" is below its minimum 4; the table keeps its "
                    "size",
                },
                uci_answer("2", "my opening book.bin", "9"))));
}

TEST(CommandLoop, RefusesAnOptionValueTooLongForOneOutputLine) {
  // "option name BookFile type string default " and the value must fit in 4095 characters.
  const std::string prefix = "option name BookFile type string default ";
  const std::string longest(4095 - prefix.size(), 'f');
  const std::string too_long = longest + "g";

  run_result_t refused = run_engine("setoption name BookFile value " + too_long + "\nuci\n");
  EXPECT_EQ(refused.status, 0);
  EXPECT_EQ(split_lines(refused.out),
            with_banner(concat({"info string option BookFile: a value of 4055 characters is too "
                                "long; BookFile stays \"book_small.bin\""},
                               uci_answer())));

  run_result_t kept = run_engine("setoption name BookFile value " + longest + "\nuci\n");
  EXPECT_EQ(kept.status, 0);
  std::vector<std::string> lines = split_lines(kept.out);
  EXPECT_EQ(lines, with_banner(uci_answer("16", longest)));
  ASSERT_GT(lines.size(), 6u);
  EXPECT_EQ(lines[6].size(), 4095u);
}

// A line of `length` characters made of blank-separated copies of `word`, padded at the end.
std::string line_of(const std::string& start, const std::string& word, size_t length) {
  std::string line = start;
  while (line.size() + 1 + word.size() <= length) line += " " + word;
  line.append(length - line.size(), ' ');
  return line;
}

TEST(CommandLoop, LongLinesAreReadWholeOrCutWithoutTrace) {
  // 65535 characters fit; longer lines keep their whole words, the rest is dropped. The
  // value is too long for an option line either way, and is refused with one message.
  const std::string refused =
      "info string option BookFile: a value of 65505 characters is too long; BookFile stays "
      "\"book_small.bin\"";
  for (size_t length : {size_t(65535), size_t(65536), size_t(200000)}) {
    const std::string setoption = line_of("setoption name BookFile value", "x", length);
    run_result_t run = run_engine(setoption + "\nisready\n");
    EXPECT_EQ(run.status, 0) << length;
    EXPECT_EQ(split_lines(run.out), with_banner({refused, "readyok"})) << length;
  }

  // What follows the cut, though it reads like a command, is thrown away with the line:
  // what is left is the unknown command of the x's alone.
  const std::string unknown = "info string unknown command \"" + std::string(64, 'x') + "...\"";
  for (const char* tail : {"quit", "isready", " quit", "uci"}) {
    const std::string cut_line = std::string(65534, 'x') + " " + tail;
    run_result_t run = run_engine(cut_line + "\nisready\n");
    EXPECT_EQ(run.status, 0) << tail;
    EXPECT_EQ(split_lines(run.out), with_banner({unknown, "readyok"})) << tail;
  }
  // The same when the limit falls inside a command word: no part of it is carried out.
  const std::string split_word = std::string(65531, ' ') + "isready";
  run_result_t run = run_engine(split_word + "\nuci\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(split_lines(run.out), with_banner(uci_answer()));
}

}  // namespace

// The lines that are not progress lines.
std::vector<std::string> without_info(const std::vector<std::string>& lines) {
  std::vector<std::string> kept;
  for (const std::string& line : lines) {
    if (line.compare(0, 5, "info ") != 0) kept.push_back(line);
  }
  return kept;
}

std::vector<std::string> without_info(const std::string& text) {
  return without_info(split_lines(text));
}

// Black is checkmated: a search has no move to try and completes every iteration at once.
const char Mated[] = "position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1";

TEST(CommandLoop, HoldsTheBestMoveOfAnInfiniteSearchUntilStopOrPonderhit) {
  for (const char* release : {"stop", "ponderhit"}) {
    const std::string input = std::string(Mated) + "\n" +
                              "go infinite\n"  // ends by itself: the best move is held
                              "isready\n"
                              "go depth 1\n"                    // ignored while holding
                              "position startpos\n"             // ignored
                              "setoption name Hash value 64\n"  // ignored
                              "uci\n" +
                              release + "\n" +     // sends the held best move
                              "stop\nponderhit\n"  // nothing left to send
                              "go depth 1\n";      // still the mated position
    run_result_t run = run_engine(input);
    EXPECT_EQ(run.status, 0) << release;
    std::vector<std::string> lines = without_info(run.out);
    ASSERT_EQ(lines.size(), 2 + uci_answer().size() + 2) << release;
    const std::string held = lines[lines.size() - 2];
    const std::string again = lines[lines.size() - 1];
    lines.resize(lines.size() - 2);
    EXPECT_EQ(lines, concat({Banner, "readyok"}, uci_answer())) << release;
    // Both searches ran on the mated position: "position startpos" was not carried out.
    EXPECT_EQ(held.compare(0, 9, "bestmove "), 0) << held;
    EXPECT_EQ(again, held) << release;
  }
}

// The end of input sends a held best move before the engine exits.
TEST(CommandLoop, EndOfInputSendsTheHeldBestMove) {
  run_result_t run = run_engine(std::string(Mated) + "\ngo infinite\nisready\n");
  EXPECT_EQ(run.status, 0);
  std::vector<std::string> lines = without_info(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  EXPECT_EQ(lines[1], "readyok");
  EXPECT_EQ(lines[2].compare(0, 9, "bestmove "), 0) << lines[2];
}

TEST(CommandLoop, IgnoresPositionOptionAndGoWhileSearching) {
  engine_t engine;
  ASSERT_TRUE(engine_open(&engine));
  std::string line;
  ASSERT_TRUE(engine_wait_for(&engine, Banner, &line));
  engine_send(&engine, "position startpos");
  engine_send(&engine, "go infinite");
  engine_send(&engine, "isready");  // answered at once, the search goes on
  ASSERT_TRUE(engine_wait_for(&engine, "readyok", &line));
  // Were these carried out, the bad FEN would end the engine and "go" would start again.
  engine_send(&engine, "position fen this is no fen");
  engine_send(&engine, "setoption name Hash value 1024");
  engine_send(&engine, "ucinewgame");
  engine_send(&engine, "go depth 1");
  engine_send(&engine, "uci");
  std::vector<std::string> seen;
  ASSERT_TRUE(engine_wait_for(&engine, "uciok", &line, 10000, &seen));
  EXPECT_EQ(without_info(seen), uci_answer());  // Hash still 16, and no best move yet
  engine_send(&engine, "stop");
  seen.clear();
  ASSERT_TRUE(engine_wait_for(&engine, "bestmove ", &line, 10000, &seen));
  EXPECT_NE(line, "bestmove 0000");
  engine_send(&engine, "isready");
  seen.clear();
  ASSERT_TRUE(engine_wait_for(&engine, "readyok", &line, 10000, &seen));
  EXPECT_EQ(seen, std::vector<std::string>{"readyok"});  // one best move only
  EXPECT_EQ(engine_close(&engine), 0);
}

TEST(CommandLoop, QuitDuringASearchEndsWithoutBestMove) {
  engine_t engine;
  ASSERT_TRUE(engine_open(&engine));
  std::string line;
  engine_send(&engine, "go infinite");
  engine_send(&engine, "isready");
  ASSERT_TRUE(engine_wait_for(&engine, "readyok", &line));
  engine_send(&engine, "quit");
  std::vector<std::string> seen;
  EXPECT_FALSE(engine_wait_for(&engine, "bestmove", &line, 5000, &seen));
  EXPECT_EQ(engine_close(&engine), 0);
}

// A FEN the engine cannot take: one "info string" in a user's words, then the fatal
// message and status 1, with nothing else answered.
TEST(CommandLoop, BadFenIsExplainedThenEndsTheEngineWithItsMessage) {
  struct Case {
    const char* line;
    const char* told;
    const char* message;
  };
  const Case cases[] = {
      // Rank 1 has seven squares: the error is at the blank after it.
      {"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN w KQkq - 0 1",
       "rank 1 of the FEN (\"RNBQKBN\") has 7 squares, not 8",
       "board_from_fen(): bad FEN (pos=42)\n"},
      // The FEN text ends at the blank before "moves ".
      {"position fen 8/8 moves e2e4", "the FEN has 2 ranks, not 8",
       "board_from_fen(): bad FEN (pos=3)\n"},
      {"position fen ", "the FEN is empty", "board_from_fen(): bad FEN (pos=0)\n"},
      {"position fen 8/8/8/8/8/8/8/8 w - - 0 1", "White has no king",
       "board_init_list(): illegal position\n"},
      {"position fen 8/8/8/8/8/8/8/Kk6 w - - 0 1", "the kings stand next to each other",
       "board_init_list(): illegal position\n"},
      // A Chess960 start with the option off.
      {"position fen bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
       "castling field \"HFhf\" needs UCI_Chess960 set to true",
       "board_from_fen(): bad FEN (pos=55)\n"},
  };
  for (const Case& c : cases) {
    run_result_t run = run_engine(std::string(c.line) + "\nisready\n");
    EXPECT_EQ(run.status, 1) << c.line;
    EXPECT_EQ(run.err, c.message) << c.line;
    EXPECT_EQ(split_lines(run.out),
              with_banner({std::string("info string position refused: ") + c.told}))
        << c.line;
  }
}

TEST(CommandLoop, LongPositionLinesWork) {
  // Several hundred moves of a real game shape (the knights' dance repeats the position),
  // then lines of 65535 and 200000 characters; a search still runs on the result.
  const char* steps[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  for (size_t length : {size_t(23 + 5 * 801), size_t(65535), size_t(200000)}) {
    std::string line = "position startpos moves";
    for (int i = 0; line.size() < length; i++) line += std::string(" ") + steps[i % 4];
    line.resize(length);
    run_result_t run = run_engine(line + "\nisready\ngo depth 2\n");
    EXPECT_EQ(run.status, 0) << length;
    std::vector<std::string> lines = without_info(run.out);
    ASSERT_EQ(lines.size(), 3u) << length;
    EXPECT_EQ(lines[1], "readyok");
    EXPECT_EQ(lines[2].compare(0, 9, "bestmove "), 0) << lines[2];
  }
}
