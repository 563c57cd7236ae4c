// The command loop driven through real pipes, as a GUI drives it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

const char Banner[] = "Quillfin based on Tamsack 2.1 by Orlavin";

// The "uci" answer with the default values; `hash` replaces the Hash value.
std::vector<std::string> uci_answer(const std::string& hash = "16",
                                    const std::string& book_file = "book_small.bin",
                                    const std::string& futility_depth = "3") {
  return {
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
      "uciok",
  };
}

std::vector<std::string> with_banner(std::vector<std::string> lines) {
  lines.insert(lines.begin(), Banner);
  return lines;
}

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(CommandLoop, UciAnswersIdentityAndTheTwentyThreeOptions) {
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

TEST(CommandLoop, IgnoresUnknownAndMalformedCommandsWithoutReply) {
  const char* ignored[] = {
      "go",             // no blank after the word
      "isready\r",      // a carriage return stays part of the line
      "isready ",       " isready",  "ISREADY",  "uci ",  "Uci",
      "quit ",          "quitting",  "debug on", "debug",  "",  " ",
      "stop",           "ponderhit",  // nothing to stop or hit while idle
      "ucinewgame",     // before init: nothing to clear
      "setoption name Hash",           // no value
      "setoption value 64 name Hash",  // value before name
      "setoption name NoSuchOption value 1",
      "position",       "positionfen 8/8/8/8/8/8/8/8 w - - 0 1",
      "banana",
  };
  std::string input;
  for (const char* line : ignored) input += std::string(line) + "\n";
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
      "setoption name BookFile value my opening book.bin\n"   // blanks belong to the value
      "setoption name futility depth value 9\n"               // no range check
      "setoption  name  Futility Depth value 1\n"             // the name is \" Futility Depth\"
      "setoption name Futility Depth  value 2\n"              // the name is \"Futility Depth \"
      "setoption name Ponder\n"
      "isready\n"
      "setoption name Hash value 2\n"  // after init: stored, the table is left alone
      "uci\n";
  run_result_t run = run_engine(input);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(split_lines(run.out),
            with_banner(concat({"readyok"}, uci_answer("2", "my opening book.bin", "9"))));
}

TEST(CommandLoop, RefusesAnOptionValueTooLongForOneOutputLine) {
  // "option name BookFile type string default " and the value must fit in 4095 characters.
  const std::string prefix = "option name BookFile type string default ";
  const std::string longest(4095 - prefix.size(), 'f');
  const std::string too_long = longest + "g";

  run_result_t refused = run_engine("setoption name BookFile value " + too_long + "\nuci\n");
  EXPECT_EQ(refused.status, 0);
  EXPECT_EQ(split_lines(refused.out), with_banner(uci_answer()));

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
  // 65535 characters fit; longer lines keep their whole words, the rest is dropped.
  for (size_t length : {size_t(65535), size_t(65536), size_t(200000)}) {
    const std::string setoption = line_of("setoption name BookFile value", "x", length);
    run_result_t run = run_engine(setoption + "\nisready\n");
    EXPECT_EQ(run.status, 0) << length;
    EXPECT_EQ(split_lines(run.out), with_banner({"readyok"})) << length;
  }

  // What follows the cut, though it reads like a command, is thrown away with the line.
  for (const char* tail : {"quit", "isready", " quit", "uci"}) {
    const std::string cut_line = std::string(65534, 'x') + " " + tail;
    run_result_t run = run_engine(cut_line + "\nisready\n");
    EXPECT_EQ(run.status, 0) << tail;
    EXPECT_EQ(split_lines(run.out), with_banner({"readyok"})) << tail;
  }
  // The same when the limit falls inside a command word: no part of it is carried out.
  const std::string split_word = std::string(65531, ' ') + "isready";
  run_result_t run = run_engine(split_word + "\nuci\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(split_lines(run.out), with_banner(uci_answer()));
}

}  // namespace
