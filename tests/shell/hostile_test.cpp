// Hostile input through real pipes: lines at and past the length limit, huge move lists,
// broken and impossible FENs, absurd option values and "go" numbers, and book paths that
// are not files. Each ends the way the protocol says: a fatal message with status 1 where
// a FEN cannot be accepted, otherwise the engine goes on and answers "isready".
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "board/fen.h"
#include "board/move.h"
#include "movegen/move_gen.h"
#include "shell/startup.h"
#include "test_support.h"

namespace {

const char StartPosition[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const char BookOff[] = "setoption name OwnBook value false";

// "position startpos moves" and the knights' dance g1f3 g8f6 f3g1 f6g8 repeated, `count`
// moves in all, with `pad` extra blanks before the first move.
std::string knight_shuffle(int count, int pad = 0) {
  const char* steps[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  std::string line = "position startpos moves " + std::string(size_t(pad), ' ');
  for (int i = 0; i < count; i++) {
    if (i > 0) line += ' ';
    line += steps[i % 4];
  }
  return line;
}

struct hostile_case_t {
  std::string name;
  std::vector<std::string> lines;  // sent in order, then "isready", then end of input
  const char* fen;                 // the position every "go" searches; null for a fatal case
  const char* fatal;               // the whole standard error of a fatal case
};

// The engine answers every "go" with a legal move of `fen`, then "readyok", and ends with
// status 0; or, for a fatal case, prints exactly its message, answers nothing, status 1.
void expect_outcome(const hostile_case_t& c) {
  std::string input;
  int searches = 0;
  for (const std::string& line : c.lines) {
    input += line + "\n";
    if (line.compare(0, 3, "go ") == 0) searches++;
  }
  input += "isready\n";
  run_result_t run = run_engine(input, 120000);
  std::vector<std::string> out = split_lines(run.out);

  if (c.fatal != nullptr) {
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_EQ(run.err, c.fatal) << c.name;
    for (const std::string& line : out) EXPECT_NE(line, "readyok") << c.name;
    return;
  }
  EXPECT_EQ(run.status, 0) << c.name << "\n" << run.err;
  EXPECT_EQ(run.err, "") << c.name;
  ASSERT_FALSE(out.empty()) << c.name;
  EXPECT_EQ(out.back(), "readyok") << c.name;
  const std::vector<std::string> legal = legal_move_texts(c.fen);
  int answered = 0;
  for (const std::string& line : out) {
    if (line.compare(0, 9, "bestmove ") != 0) continue;
    answered++;
    std::string move = line.substr(9, line.find(' ', 9) - 9);
    bool found = false;
    for (const std::string& text : legal) found = found || text == move;
    EXPECT_TRUE(found) << c.name << ": " << line;
  }
  EXPECT_EQ(answered, searches) << c.name;
}

const char Illegal[] = "board_init_list(): illegal position\n";

TEST(HostileInput, LongLinesAndHugeMoveLists) {
  // 12 blanks make the line exactly 65535 characters with its last move ending at the
  // limit: all 13100 moves are played and White is to move in the start position.
  const std::string exact = knight_shuffle(13100, 12);
  ASSERT_EQ(exact.size(), 65535u);
  // 200000 characters: the moves that fit whole in the first 65535 count (13102 of them,
  // so both knights stand out) and the rest of the line is dropped.
  std::string longer = knight_shuffle(40000);
  longer.resize(200000, ' ');
  const hostile_case_t cases[] = {
      {"65535 characters", {BookOff, exact, "go depth 1"}, StartPosition, nullptr},
      {"200000 characters",
       {BookOff, longer, "go depth 1"},
       "rnbqkb1r/pppppppp/5n2/8/8/5N2/PPPPPPPP/RNBQKB1R w KQkq - 4 3",
       nullptr},
      {"6000 moves repeating the same positions, go depth 5",
       {BookOff, knight_shuffle(6000), "go depth 5"},
       StartPosition,
       nullptr},
  };
  for (const hostile_case_t& c : cases) expect_outcome(c);
}

TEST(HostileInput, BrokenAndImpossibleFens) {
  const hostile_case_t cases[] = {
      {"half-move clock 100000",
       {BookOff, "position fen 4k3/8/8/8/8/8/8/4K2R w K - 100000 1", "go depth 4"},
       "4k3/8/8/8/8/8/8/4K2R w K - 0 1",
       nullptr},
      {"placement only",
       {"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR"},
       nullptr,
       "board_from_fen(): bad FEN (pos=43)\n"},
      {"no en-passant field",
       {"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq"},
       nullptr,
       "board_from_fen(): bad FEN (pos=50)\n"},
      {"no counters (accepted, clock 0)",
       {BookOff, "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "go depth 2"},
       StartPosition,
       nullptr},
      {"empty FEN", {"position fen "}, nullptr, "board_from_fen(): bad FEN (pos=0)\n"},
      {"nine pawns in a rank",
       {"position fen rnbqkbnr/ppppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
       nullptr,
       "board_from_fen(): bad FEN (pos=17)\n"},
      {"a digit running past file h",
       {"position fen rnbqkbnr/pppppppp/54/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
       nullptr,
       "board_from_fen(): bad FEN (pos=19)\n"},
      {"two white kings", {"position fen 4k3/8/8/8/8/8/8/K3K3 w - - 0 1"}, nullptr, Illegal},
      {"side not to move in check",
       {"position fen 4k3/8/8/8/8/8/8/4R1K1 w - - 0 1"},
       nullptr,
       Illegal},
      {"white pawn on the first rank",
       {"position fen 4k3/8/8/8/8/8/8/P3K3 w - - 0 1"},
       nullptr,
       Illegal},
      {"black pawn on the eighth rank",
       {"position fen p3k3/8/8/8/8/8/8/4K3 b - - 0 1"},
       nullptr,
       Illegal},
      {"en-passant rank of the wrong side",
       {"position fen 4k3/8/8/8/4P3/8/8/4K3 w - e3 0 1"},
       nullptr,
       "board_from_fen(): bad FEN (pos=27)\n"},
      {"en-passant file off the board",
       {"position fen 4k3/8/8/8/8/8/8/4K3 w - i6 0 1"},
       nullptr,
       "board_from_fen(): bad FEN (pos=24)\n"},
      {"en-passant square without a capturer (dropped)",
       {BookOff, "position fen 4k3/8/8/8/4P3/8/8/4K3 b - e3 0 1", "go depth 3"},
       "4k3/8/8/8/4P3/8/8/4K3 b - - 0 1",
       nullptr},
  };
  for (const hostile_case_t& c : cases) expect_outcome(c);
}

TEST(HostileInput, AbsurdOptionValuesAndGoNumbers) {
  const char* KingsOnly = "8/8/8/4k3/8/8/8/4K3 w - - 0 1";
  const hostile_case_t cases[] = {
      {"Hash 4000000",
       {BookOff, "setoption name Hash value 4000000", "isready", "position startpos", "go depth 3"},
       StartPosition,
       nullptr},
      {"Hash -1",
       {BookOff, "setoption name Hash value -1", "isready", "go depth 3"},
       StartPosition,
       nullptr},
      {"Hash abc",
       {BookOff, "setoption name Hash value abc", "isready", "go depth 3"},
       StartPosition,
       nullptr},
      {"go wtime -5", {BookOff, "position startpos", "go wtime -5"}, StartPosition, nullptr},
      {"go movetime 0", {BookOff, "position startpos", "go movetime 0"}, StartPosition, nullptr},
      {"go depth 0", {BookOff, "position startpos", "go depth 0"}, StartPosition, nullptr},
      {"go depth 999 (ends by itself)",
       {BookOff, std::string("position fen ") + KingsOnly, "go depth 999"},
       KingsOnly,
       nullptr},
  };
  for (const hostile_case_t& c : cases) expect_outcome(c);
}

TEST(HostileInput, DeepSearchKeepsAnsweringUntilStopped) {
  // "go depth 999" from the start position runs until "stop"; it answers meanwhile.
  engine_t engine;
  ASSERT_TRUE(engine_open(&engine));
  engine_send(&engine, BookOff);
  engine_send(&engine, "position startpos");
  engine_send(&engine, "go depth 999");
  usleep(300000);
  std::string line;
  engine_send(&engine, "isready");
  ASSERT_TRUE(engine_wait_for(&engine, "readyok", &line, 20000));
  engine_send(&engine, "stop");
  ASSERT_TRUE(engine_wait_for(&engine, "bestmove ", &line, 20000));
  const std::vector<std::string> legal = legal_move_texts(StartPosition);
  std::string move = line.substr(9, line.find(' ', 9) - 9);
  bool found = false;
  for (const std::string& text : legal) found = found || text == move;
  EXPECT_TRUE(found) << line;
  EXPECT_EQ(engine_close(&engine), 0);
}

TEST(HostileInput, BookFileThatIsADirectoryOrAFifo) {
  char folder[] = "/tmp/quillfin-hostile-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string fifo = std::string(folder) + "/book.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Neither can be read as a book: the engine plays on without one.
  for (const std::string& path : {std::string(folder), fifo}) {
    expect_outcome(
        {"BookFile " + path,
         {"setoption name BookFile value " + path, "isready", "position startpos", "go depth 2"},
         StartPosition,
         nullptr});
  }
  unlink(fifo.c_str());
  rmdir(folder);
}

}  // namespace
