// The match runner's command line: engine definitions with --each under them, every time
// control form, the openings settings, and errors that name the argument at fault.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "tools/match_args.h"
#include "tools/match_openings.h"

namespace {

// The arguments are taken by value because argv needs pointers to writable characters that live
// for the whole call. There is no program name in front: the first string is already the first
// flag.
bool parse(std::vector<std::string> args, match_config_t* config, std::string* error) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(&arg[0]);
  return match_args_parse(static_cast<int>(argv.size()), argv.data(), config, error);
}

using options_t = std::vector<std::pair<std::string, std::string>>;

TEST(MatchArgs, EnginesTakeTheirOwnSettingsOverTheSharedOnes) {
  match_config_t config;
  std::string error;
  ASSERT_TRUE(parse({"--each", "option.Hash=16", "option.OwnBook=false", "tc=10+0.1", "--engine",
                     "name=dev", "cmd=build/quillfin", "dir=/tmp", "option.hash=64", "args=--a  b",
                     "--engine", "name=base", "cmd=/usr/bin/base", "nodes=5000"},
                    &config, &error))
      << error;
  const match_engine_t& dev = config.engines[0];
  EXPECT_EQ(dev.name, "dev");
  // The value of args= is split at blanks, and the two blanks between --a and b do not make an
  // empty argument.
  EXPECT_EQ(dev.argv, (std::vector<std::string>{"build/quillfin", "--a", "b"}));
  EXPECT_EQ(dev.dir, "/tmp");
  // an option named again replaces the shared value (names compare without case)
  EXPECT_EQ(dev.options, (options_t{{"Hash", "64"}, {"OwnBook", "false"}}));
  // The clock comes from --each: 10 seconds are 10000000 microseconds and the increment of 0.1
  // seconds is 100000.
  EXPECT_EQ(dev.limit.kind, LimitClock);
  EXPECT_EQ(dev.limit.base_us, 10000000);
  EXPECT_EQ(dev.limit.increment_us, 100000);
  const match_engine_t& base = config.engines[1];
  EXPECT_EQ(base.name, "base");
  EXPECT_EQ(base.argv, (std::vector<std::string>{"/usr/bin/base"}));
  // The 64 set for dev must not leak into the shared options, so base still gets 16.
  EXPECT_EQ(base.options, (options_t{{"Hash", "16"}, {"OwnBook", "false"}}));
  // An engine's own limit replaces the shared one altogether: nodes=5000 turns the shared clock
  // off for base alone.
  EXPECT_EQ(base.limit.kind, LimitNodes);
  EXPECT_EQ(base.limit.nodes, 5000);

  // the shorthand: a command (through the shell when it holds a blank), NAME=VALUE options
  ASSERT_TRUE(parse({"--engine", "sh x.sh", "History Pruning=false", "--engine", "/bin/e",
                     "--depth", "3", "--variant", "fischerandom"},
                    &config, &error))
      << error;
  // With exec the shell replaces itself by the program, so the process that was started is the
  // engine and not a shell waiting for it.
  EXPECT_EQ(config.engines[0].argv, (std::vector<std::string>{"/bin/sh", "-c", "exec sh x.sh"}));
  // The variant adds UCI_Chess960 behind the options given by hand, and the blank inside an option
  // name survives.
  EXPECT_EQ(config.engines[0].options,
            (options_t{{"History Pruning", "false"}, {"UCI_Chess960", "true"}}));
  EXPECT_EQ(config.engines[1].argv, (std::vector<std::string>{"/bin/e"}));
  EXPECT_EQ(config.engines[1].options, (options_t{{"UCI_Chess960", "true"}}));
  EXPECT_EQ(config.engines[1].limit.depth, 3);
  // The same config held an engine named dev after the first parse, so an empty name also shows
  // that nothing is carried over.
  EXPECT_TRUE(config.engines[0].name.empty());
}

TEST(MatchArgs, ReadsEveryTimeControlForm) {
  struct limit_case_t {
    std::string setting;
    int kind, moves;
    int64_t base_us, increment_us;
    long long nodes;
    int depth;
  };
  // Times are in seconds or minutes:seconds and end up in microseconds. For example 40/1:30+0.5 is
  // 40 moves in 90 seconds with half a second added per move, and 2:05.5 is 125.5 seconds.
  const limit_case_t cases[] = {
      {"tc=10", LimitClock, 0, 10000000, 0, 0, 0},
      {"tc=0:30+0.1", LimitClock, 0, 30000000, 100000, 0, 0},
      {"tc=40/1:30+0.5", LimitClock, 40, 90000000, 500000, 0, 0},
      {"tc=2:05.5", LimitClock, 0, 125500000, 0, 0, 0},
      {"tc=0.25+0.005", LimitClock, 0, 250000, 5000, 0, 0},
      {"st=0.5", LimitMoveTime, 0, 500000, 0, 0, 0},
      {"nodes=12345", LimitNodes, 0, 0, 0, 12345, 0},
      {"depth=7", LimitDepth, 0, 0, 0, 0, 7},
  };
  for (const limit_case_t& c : cases) {
    match_config_t config;
    std::string error;
    // The setting follows each cmd=, so it is read as that engine's own and not as a shared flag.
    ASSERT_TRUE(
        parse({"--engine", "cmd=a", c.setting, "--engine", "cmd=b", c.setting}, &config, &error))
        << c.setting << ": " << error;
    for (const match_engine_t& engine : config.engines) {
      EXPECT_EQ(engine.limit.kind, c.kind) << c.setting;
      EXPECT_EQ(engine.limit.moves, c.moves) << c.setting;
      EXPECT_EQ(engine.limit.base_us, c.base_us) << c.setting;
      EXPECT_EQ(engine.limit.increment_us, c.increment_us) << c.setting;
      EXPECT_EQ(engine.limit.nodes, c.nodes) << c.setting;
      EXPECT_EQ(engine.limit.depth, c.depth) << c.setting;
    }
  }
  const match_limit_t forty = {LimitClock, 40, 90000000, 500000, 0, 0};
  // The text gives the base in plain seconds, so 1:30 comes out as 90.
  EXPECT_EQ(match_args_limit_text(&forty), "40/90+0.5");
}

TEST(MatchArgs, AnErrorNamesTheArgumentAndWhatWasExpected) {
  struct error_case_t {
    std::vector<std::string> args;
    std::string message;  // a part of the error
  };
  // A complete, valid command line. Whatever a case appends through with() is then its only fault,
  // and the error must be about that.
  const std::vector<std::string> two = {"--engine", "cmd=a", "--engine", "cmd=b", "--nodes", "1"};
  auto with = [&two](std::vector<std::string> more) {
    std::vector<std::string> args = two;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  // The last groups write out their own command lines, since their fault lies inside an engine
  // definition or in something left out. In tc=1:75 the seconds part goes past 59, and st=0 leaves
  // no time to move.
  const error_case_t cases[] = {
      {with({"--games", "x"}), "--games: expected a whole number from 1 to 1000000, not \"x\""},
      {with({"--games"}), "--games: expected"},
      {with({"--concurrency", "0"}), "--concurrency: expected"},
      {with({"--sprt", "5", "0"}), "--sprt: expected ELO0 ELO1"},
      {with({"--frobnicate"}), "expected a flag (see --help), not \"--frobnicate\""},
      {with({"--openings", "order=shuffled"}), "--openings order=: expected sequential or random"},
      {with({"--openings", "format=chess960"}), "--variant fischerandom"},
      {with({"--resign", "movecount=3"}), "--resign: expected score=N"},
      {with({"--draw", "movenumber=40", "movecount=8", "score=x"}), "--draw score="},
      {{"--engine", "cmd=a", "tc=1:75", "--engine", "cmd=b", "--nodes", "1"},
       "--engine tc=: expected [MOVES/]BASE[+INC]"},
      {{"--engine", "cmd=a", "st=0", "--engine", "cmd=b", "--nodes", "1"}, "--engine st="},
      {{"--engine", "cmd=a", "colour=red", "--engine", "cmd=b", "--nodes", "1"},
       "not \"colour=red\""},
      {{"--engine", "cmd=a", "--engine", "cmd=b"}, "engine 1: expected a time control"},
      {{"--engine", "cmd=a", "--nodes", "1"}, "--engine: expected two engines"},
      {{"--engine", "name=a", "--engine", "cmd=b", "--nodes", "1"}, "expected cmd=PROGRAM"},
      {{"--each", "name=x"}, "--each: expected dir="},
  };
  for (const error_case_t& c : cases) {
    match_config_t config;
    std::string error;
    EXPECT_FALSE(parse(c.args, &config, &error)) << c.message;
    // Only a part of the message is compared, so the wording around it may change without touching
    // the table.
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST(MatchArgs, OpeningsSettingsAndTheirShorthand) {
  match_config_t config;
  std::string error;
  ASSERT_TRUE(parse({"--engine", "cmd=a", "--engine", "cmd=b", "--nodes", "1", "--openings",
                     "file=book.txt", "format=epd", "order=random", "plies=6", "start=3"},
                    &config, &error))
      << error;
  EXPECT_EQ(config.openings, "book.txt");
  EXPECT_EQ(config.openings_format, OpeningsEpd);
  EXPECT_TRUE(config.random_order);
  // A random order does not imply a seed: the flag tells a seed from the command line apart from
  // none.
  EXPECT_FALSE(config.seed_given);
  EXPECT_EQ(config.plies, 6);
  EXPECT_EQ(config.start, 3);
  // the format follows the name's ending when it is not given
  const std::pair<const char*, int> names[] = {
      {"x.epd", OpeningsEpd}, {"x.EPD", OpeningsEpd}, {"x.pgn", OpeningsPgn}, {"x", OpeningsPgn}};
  // A bare name after --openings stands for file=. The ending is compared without case, and a name
  // with no ending is read as PGN.
  for (const auto& name : names) {
    ASSERT_TRUE(
        parse({"--engine", "cmd=a", "--engine", "cmd=b", "--nodes", "1", "--openings", name.first},
              &config, &error));
    EXPECT_EQ(config.openings_format, name.second) << name.first;
  }
}

// Scharnagl's numbering: the bishops (light squares b d f h, dark a c e g), the queen on
// one of six empty squares, the knights' pair, then rook, king, rook.
TEST(MatchOpenings, Chess960PositionsByTheirNumbers) {
  // 518 worked through: 518 % 4 = 2 puts a bishop on f, leaving 129; 129 % 4 = 1 puts the other on
  // c, leaving 32; 32 % 6 = 2 puts the queen on the third empty square, d, leaving 5; knight pair
  // 5 takes the second and fourth of a b e g h, which are b and g. Rook, king and rook fill a, e
  // and h.
  EXPECT_EQ(match_openings_chess960_fen(518),
            "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  EXPECT_EQ(match_openings_chess960_fen(0),
            "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w KQkq - 0 1");
  // The highest number takes the last choice at each step: bishops on h and g, the queen on f, the
  // knights on d and e.
  EXPECT_EQ(match_openings_chess960_fen(959),
            "rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/RKRNNQBB w KQkq - 0 1");
  std::set<std::string> ranks;
  for (int number = 0; number < 960; number++) {
    const std::string fen = match_openings_chess960_fen(number);
    // The board field ends at the first blank, and White's back rank is its last eight characters
    // because a full rank holds no digits.
    const std::string rank = fen.substr(fen.find(' ') - 8, 8);
    ranks.insert(rank);
    // bishops on squares of both colours, the king between the rooks
    const size_t b1 = rank.find('B'), b2 = rank.rfind('B');
    // On a single rank the colour of a square follows from whether its file index is odd or even.
    EXPECT_NE(b1 % 2, b2 % 2) << number;
    const size_t k = rank.find('K');
    EXPECT_LT(rank.find('R'), k) << number;
    EXPECT_GT(rank.rfind('R'), k) << number;
    // Black's rank opens the FEN and must mirror White's, file by file, in small letters.
    EXPECT_EQ(fen.substr(0, 8), [&] {
      std::string black = rank;
      for (char& c : black) c = static_cast<char>(tolower(c));
      return black;
    }()) << number;
  }
  // 960 different ranks from 960 numbers: no arrangement is given twice.
  EXPECT_EQ(ranks.size(), 960u);
}

}  // namespace
