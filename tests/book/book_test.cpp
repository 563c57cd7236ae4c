// Opening book: entries of a small book file written here, the binary search over
// unsigned keys, the weighted choice, and the match against the legal moves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/hash.h"
#include "board/move.h"
#include "board/move_do.h"
#include "board/piece.h"
#include "board/square.h"
#include "book/book.h"
#include "movegen/attack.h"
#include "shell/startup.h"
#include "test_support.h"

namespace {

void tables_once() {
  static bool done = false;
  if (done) return;
  done = true;
  startup_fill_tables();
}

uint64_t key_of(const char* fen) {
  tables_once();
  static board_t board;
  board_from_fen(&board, fen);
  return board.key;
}

// Book move of a 64-index pair.
int book_squares(const char* text) {
  return ((text[1] - '1') * 8 + (text[0] - 'a')) << 6 | ((text[3] - '1') * 8 + (text[2] - 'a'));
}

struct raw_entry_t {
  uint64_t key;
  int move;
  int weight;
};

// Writes big-endian 16-byte entries, sorted by key (stable), plus `tail` stray bytes, to a
// fresh temporary file.
std::string write_book(std::vector<raw_entry_t> entries, int tail = 0) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const raw_entry_t& a, const raw_entry_t& b) { return a.key < b.key; });
  char path[] = "/tmp/quillfin_book_XXXXXX";
  int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  std::string bytes;
  for (const raw_entry_t& e : entries) {
    for (int i = 7; i >= 0; i--) bytes += char((e.key >> (8 * i)) & 0xFF);
    bytes += char((e.move >> 8) & 0xFF);
    bytes += char(e.move & 0xFF);
    bytes += char((e.weight >> 8) & 0xFF);
    bytes += char(e.weight & 0xFF);
    bytes += std::string(4, '\0');
  }
  bytes += std::string(size_t(tail), '\x7F');
  EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  close(fd);
  return path;
}

const char Start[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const char Castles[] = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
const char AfterE4[] = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";

TEST(BookFormat, StartKeyAndTheStoredBytesOfE2e4) {
  EXPECT_EQ(key_of(Start), 0x463B96181691FC9CULL);
  EXPECT_EQ(book_squares("e2e4"), 0x031C);
  std::string path = write_book({{key_of(Start), book_squares("e2e4"), 1}});
  FILE* file = fopen(path.c_str(), "rb");
  unsigned char bytes[16];
  ASSERT_EQ(fread(bytes, 1, 16, file), 16u);
  const unsigned char expected[10] = {0x46, 0x3B, 0x96, 0x18, 0x16, 0x91, 0xFC, 0x9C, 0x03, 0x1C};
  for (int i = 0; i < 10; i++) EXPECT_EQ(bytes[i], expected[i]) << i;
  fclose(file);
  unlink(path.c_str());
}

TEST(BookFile, SizeIgnoresATrailingPartialEntry) {
  tables_once();
  std::string path = write_book({{1, 1, 1}, {2, 2, 2}}, 8);  // 40 bytes
  ASSERT_TRUE(book_open_file(path.c_str()));
  EXPECT_EQ(BookSize, 2);
  entry_t entries[4];
  EXPECT_EQ(book_lookup(BookFile, BookSize, 2, entries, 4), 1);
  EXPECT_EQ(entries[0].weight, 2);
  EXPECT_EQ(book_lookup(BookFile, BookSize, 3, entries, 4), 0);  // past the last key
  book_close();
  unlink(path.c_str());

  path = write_book({});
  ASSERT_TRUE(book_open_file(path.c_str()));
  EXPECT_EQ(BookSize, 0);
  static board_t board;
  board_from_fen(&board, Start);
  EXPECT_EQ(book_move_for(&board), NoMove);
  book_close();
  unlink(path.c_str());
  EXPECT_FALSE(book_open_file("/nonexistent/book.bin"));
  EXPECT_EQ(BookFile, nullptr);
}

TEST(BookFile, KeysCompareUnsigned) {
  // Sorted as unsigned: keys with the top bit set come last.
  std::vector<raw_entry_t> entries;
  const uint64_t keys[] = {5, 0x7000000000000000ULL, 0x8000000000000001ULL, 0xF000000000000000ULL,
                           0xFFFFFFFFFFFFFFFFULL};
  for (uint64_t k : keys) {
    for (int w = 1; w <= 3; w++) entries.push_back({k, w, w});
  }
  std::string path = write_book(entries);
  ASSERT_TRUE(book_open_file(path.c_str()));
  for (uint64_t k : keys) {
    entry_t found[8];
    ASSERT_EQ(book_lookup(BookFile, BookSize, k, found, 8), 3) << std::hex << k;
    for (int i = 0; i < 3; i++) {
      EXPECT_EQ(found[i].key, k);
      EXPECT_EQ(found[i].weight, i + 1);  // in file order
    }
  }
  entry_t found[1];
  EXPECT_EQ(book_lookup(BookFile, BookSize, 0x8000000000000000ULL, found, 1), 0);
  book_close();
  unlink(path.c_str());
}

TEST(BookMove, WeightedChoiceMatchesALegalMove) {
  std::string path = write_book({
      {key_of(Start), book_squares("d2d4"), 1},
      {key_of(Start), book_squares("e2e4"), 3},
      {key_of(Start), book_squares("a2a5"), 0},  // weight 0: never chosen
      {key_of(AfterE4), book_squares("e7e5"), 0},
  });
  ASSERT_TRUE(book_open_file(path.c_str()));
  static board_t board;
  board_from_fen(&board, Start);
  srand(12345);
  int e4 = 0, d4 = 0, other = 0;
  for (int i = 0; i < 4000; i++) {
    int move = book_move_for(&board);
    if (move == move_from_text("e2e4", &board)) {
      e4++;
    } else if (move == move_from_text("d2d4", &board)) {
      d4++;
    } else {
      other++;
    }
  }
  EXPECT_EQ(other, 0);
  EXPECT_NEAR(double(e4) / (e4 + d4), 0.75, 0.03);

  board_from_fen(&board, AfterE4);  // only weight 0
  EXPECT_EQ(book_move_for(&board), NoMove);
  board_from_fen(&board, "4k3/8/8/8/8/8/8/4K3 w - - 0 1");  // not in the book
  EXPECT_EQ(book_move_for(&board), NoMove);
  book_close();
  unlink(path.c_str());
}

TEST(BookMove, StoredMovesNeedTheirLegalTwin) {
  std::string path = write_book({
      {key_of(Start), book_squares("e1h1"), 5},  // king takes own rook: not a move here
  });
  ASSERT_TRUE(book_open_file(path.c_str()));
  static board_t board;
  board_from_fen(&board, Start);
  EXPECT_EQ(book_move_for(&board), NoMove);
  book_close();
  unlink(path.c_str());

  // Castling stored as the king's own move comes back with its kind; a promotion's stored
  // piece is ignored (the first legal move on those squares is the queen promotion).
  const char* promote = "8/4P1k1/8/8/8/8/8/4K3 w - - 0 1";
  path = write_book({
      {key_of(Castles), book_squares("e1c1"), 5},
      {key_of(promote), book_squares("e7e8") | 0x1000, 5},
  });
  ASSERT_TRUE(book_open_file(path.c_str()));
  board_from_fen(&board, Castles);
  int move = book_move_for(&board);
  EXPECT_TRUE(move_is_castle(move));
  EXPECT_EQ(move_to(move), SquareC1);
  board_from_fen(&board, promote);
  move = book_move_for(&board);
  char text[MoveStringSize];
  move_to_string(move, text, sizeof text);
  EXPECT_STREQ(text, "e7e8q");
  book_close();
  unlink(path.c_str());
}

// Each entry replaces the choice with probability weight / total; the product of the
// running total and the random value must not overflow, however long the run.
TEST(BookChoice, LongRunsOfHeavyEntriesDoNotOverflow) {
  std::vector<entry_t> run(200000);
  for (size_t i = 0; i < run.size(); i++) run[i] = {7, uint16_t(i + 1), 65535, 0, 0};
  // total reaches 1.3e10, beyond 2^33: total * (2^31 - 1) no longer fits 64 bits.
  EXPECT_EQ(book_choose(run.data(), int(run.size()), [] { return 0x7FFFFFFF; }), 1);
  EXPECT_EQ(book_choose(run.data(), int(run.size()), [] { return 0; }), 200000 & 0xFFFF);
  EXPECT_EQ(book_choose(run.data(), int(run.size()), [] { return 0x40000000; }), 1);

  entry_t zero[2] = {{7, 11, 0, 0, 0}, {7, 12, 0, 0, 0}};
  EXPECT_EQ(book_choose(zero, 2, [] { return 0; }), NoMove);
}

TEST(BookEngine, BookMoveIsPlayedAtOnceButNotInInfiniteSearches) {
  std::string path = write_book({{key_of(Start), book_squares("g1f3"), 9}});
  run_result_t run = run_engine("setoption name BookFile value " + path +
                                "\nposition startpos\ngo depth 30\nisready\n");
  std::vector<std::string> lines = split_lines(run.out);
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(lines[1], "info string book file " + path);  // the first search names its book
  EXPECT_EQ(lines[2], "info string book move g1f3 (weight 100%)");
  // No search line is made up for it: no depth, score or pv.
  for (const std::string& line : lines) EXPECT_NE(line.rfind("info depth", 0), 0u) << line;
  EXPECT_EQ(lines[lines.size() - 2], "bestmove g1f3");

  engine_t engine;
  ASSERT_TRUE(engine_open(&engine));
  engine_send(&engine, "setoption name BookFile value " + path);
  engine_send(&engine, "position startpos");
  engine_send(&engine, "go infinite");
  std::string line;
  ASSERT_TRUE(engine_wait_for(&engine, "info depth 2", &line));  // searching, not booking
  engine_send(&engine, "stop");
  ASSERT_TRUE(engine_wait_for(&engine, "bestmove", &line));
  EXPECT_EQ(engine_close(&engine), 0);

  // With "OwnBook" off at the first isready, no book is opened.
  run = run_engine("setoption name OwnBook value false\nsetoption name BookFile value " + path +
                   "\nisready\nsetoption name OwnBook value true\nposition startpos\ngo depth 1\n"
                   "isready\n");
  lines = split_lines(run.out);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[2],
            "info string option OwnBook: no book was opened at the first \"isready\", "
            "\"position\" or \"go\", so the engine plays without one");
  EXPECT_EQ(lines[3], "info depth 1");
  // A book opened at the first isready is not used once "OwnBook" is switched off.
  run = run_engine("setoption name BookFile value " + path +
                   "\nisready\nsetoption name OwnBook value false\nposition startpos\ngo depth 1\n"
                   "isready\n");
  lines = split_lines(run.out);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1], "readyok");
  EXPECT_EQ(lines[2], "info depth 1");
  unlink(path.c_str());
}

// The GUI's log names the book move with its share of the position's weight, and a book
// move outside "go searchmoves" gives way to a search of the listed moves.
TEST(BookEngine, InfoStringNamesTheMoveAndItsShareAndSearchmovesOverrulesTheBook) {
  std::string path = write_book(
      {{key_of(Start), book_squares("e2e4"), 1}, {key_of(Start), book_squares("d2d4"), 3}});
  for (int run_index = 0; run_index < 4; run_index++) {
    run_result_t run = run_engine("setoption name BookFile value " + path +
                                  "\nposition startpos\ngo depth 5\nisready\n");
    std::vector<std::string> lines = split_lines(run.out);
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[1], "info string book file " + path);
    const std::string& bestmove = lines[lines.size() - 2];
    if (bestmove == "bestmove e2e4") {
      EXPECT_EQ(lines[2], "info string book move e2e4 (weight 25%)");
    } else {
      EXPECT_EQ(bestmove, "bestmove d2d4");
      EXPECT_EQ(lines[2], "info string book move d2d4 (weight 75%)");
    }
  }

  run_result_t run = run_engine("setoption name BookFile value " + path +
                                "\nposition startpos\ngo depth 2 searchmoves a2a3 e2e4 d2d4\n"
                                "isready\ngo depth 2 searchmoves g1f3\nisready\n");
  std::vector<std::string> lines = split_lines(run.out);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[1], "info string book file " + path);
  EXPECT_EQ(lines[2].rfind("info string book move ", 0), 0u) << lines[2];
  EXPECT_EQ(lines[lines.size() - 2].rfind("bestmove g1f3", 0), 0u) << lines[lines.size() - 2];
  for (const std::string& line : lines) {
    if (&line == &lines[1] || &line == &lines[2]) continue;
    EXPECT_EQ(line.find("info string"), std::string::npos) << line;
  }
  unlink(path.c_str());
}

// The move to ponder on after a book move: the book's heaviest reply, else the move that
// the table holds for the position after the book move, else none.
TEST(BookEngine, PonderMoveComesFromTheBookElseFromTheTable) {
  const std::string replies = write_book({{key_of(Start), book_squares("e2e4"), 1},
                                          {key_of(AfterE4), book_squares("e7e5"), 5},
                                          {key_of(AfterE4), book_squares("c7c5"), 9},
                                          {key_of(AfterE4), book_squares("d7d5"), 9}});
  run_result_t run = run_engine("setoption name BookFile value " + replies +
                                "\nposition startpos\ngo depth 5\nisready\n");
  std::vector<std::string> lines = split_lines(run.out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "bestmove e2e4 ponder c7c5");  // the first of the heaviest

  // Without a reply in the book: the table's move from a search of the position after e2e4.
  const std::string alone = write_book({{key_of(Start), book_squares("e2e4"), 1}});
  engine_t engine;
  ASSERT_TRUE(engine_open(&engine));
  engine_send(&engine, "setoption name BookFile value " + alone);
  engine_send(&engine, "position startpos moves e2e4");
  engine_send(&engine, "go depth 6");
  std::string line;
  ASSERT_TRUE(engine_wait_for(&engine, "bestmove ", &line, 60000));
  const std::string searched = line.substr(9, line.find(' ', 9) - 9);
  engine_send(&engine, "position startpos");
  engine_send(&engine, "go depth 5");
  ASSERT_TRUE(engine_wait_for(&engine, "bestmove ", &line));
  EXPECT_EQ(line, "bestmove e2e4 ponder " + searched);
  EXPECT_EQ(engine_close(&engine), 0);
  // A first search has an empty table: the book move alone.
  run = run_engine("setoption name BookFile value " + alone + "\nposition startpos\ngo depth 5\n");
  lines = split_lines(run.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "bestmove e2e4");
  unlink(replies.c_str());
  unlink(alone.c_str());
}

// Runs `program` in the working folder `folder` with `input`.
run_result_t run_in_folder(const std::string& folder, const std::string& program,
                           const std::string& input) {
  return run_program({"/bin/sh", "-c", "cd \"$0\" && exec \"$1\"", folder, program}, input);
}

// Where the engine looks for its book: beside the program it really is when it is started
// through a symbolic link, through a link that names the book, and never beside the
// program when "BookFile" is an absolute path that names nothing.
TEST(BookEngine, BookFoundThroughSymbolicLinksButNotForAMissingAbsolutePath) {
  char base_template[] = "/tmp/quillfin-book-lookup-XXXXXX";
  ASSERT_NE(mkdtemp(base_template), nullptr);
  char resolved[PATH_MAX];
  ASSERT_NE(realpath(base_template, resolved), nullptr);
  const std::string base = resolved;
  const std::string program = base + "/program";  // the engine and its book
  const std::string links = base + "/links";      // a link to the engine, as in a bin folder
  const std::string work = base + "/work";        // the working folder, without a book
  for (const std::string& folder : {program, links, work}) {
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0) << folder;
  }
  ASSERT_EQ(run_program({"/bin/cp", QUILLFIN_ENGINE, program + "/quillfin"}, "").status, 0);
  const std::string book = program + "/book_small.bin";
  ASSERT_EQ(rename(write_book({{key_of(Start), book_squares("a2a3"), 1}}).c_str(), book.c_str()),
            0);
  ASSERT_EQ(symlink((program + "/quillfin").c_str(), (links + "/quillfin").c_str()), 0);
  const std::string other = program + "/other.bin";
  ASSERT_EQ(rename(write_book({{key_of(Start), book_squares("b2b3"), 1}}).c_str(), other.c_str()),
            0);
  ASSERT_EQ(symlink(other.c_str(), (work + "/linked.bin").c_str()), 0);

  struct lookup_case_t {
    std::string input;  // before "position startpos" and "go depth 3"
    std::string said;   // the "info string book file" line
    const char* move;   // the book move, or null when the engine searches
  } cases[] = {
      {"", "info string book file " + book, "a2a3"},
      {"setoption name BookFile value linked.bin\n", "info string book file " + other, "b2b3"},
      {"setoption name BookFile value " + work + "/book_small.bin\n",
       "info string book file " + work + "/book_small.bin not found, playing without a book",
       nullptr},
  };
  for (const lookup_case_t& c : cases) {
    SCOPED_TRACE(c.said);
    run_result_t run =
        run_in_folder(work, links + "/quillfin", c.input + "position startpos\ngo depth 3\n");
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> named, moved, best;
    bool searched = false;
    for (const std::string& line : split_lines(run.out)) {
      if (line.rfind("info string book file", 0) == 0) named.push_back(line);
      if (line.rfind("info string book move", 0) == 0) moved.push_back(line);
      if (line.rfind("bestmove ", 0) == 0) best.push_back(line);
      searched = searched || line.rfind("info depth 3 ", 0) == 0;
    }
    EXPECT_EQ(named, std::vector<std::string>{c.said});
    if (c.move != nullptr) {
      EXPECT_EQ(moved, std::vector<std::string>{std::string("info string book move ") + c.move +
                                                " (weight 100%)"});
      EXPECT_EQ(best, std::vector<std::string>{std::string("bestmove ") + c.move});
    } else {
      EXPECT_TRUE(moved.empty()) << run.out;
      EXPECT_TRUE(searched) << run.out;
    }
  }
  run_program({"/bin/rm", "-rf", base}, "");
}

}  // namespace
