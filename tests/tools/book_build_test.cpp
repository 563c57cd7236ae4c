// Books built from PGN: weights, order, encoding, the engine's own lookup on the result,
// the safe replacement of the output file, and `book show`.

#include "tools/book_build.h"
#include "shell/startup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "board/board.h"
#include "board/fen.h"
#include "board/move.h"
#include "board/move_do.h"
#include "book/book.h"
#include "movegen/move_legal.h"
#include "test_support.h"
#include "tools/book_show.h"
#include "tools/tool.h"

namespace {

// Declared early because the destructor of temp_folder_t needs it.
std::vector<std::string> folder_names(const std::string& folder);

// A fresh empty folder for the files of one test, removed with its files at the end.
struct temp_folder_t {
  std::string path;
  temp_folder_t() {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a string literal.
    char name[] = "/tmp/quillfin-book-XXXXXX";
    EXPECT_NE(mkdtemp(name), nullptr);
    path = name;
  }
  ~temp_folder_t() {
    // Only files directly in the folder are removed. rmdir needs an empty folder, so a test that
    // made a subfolder would leave both behind.
    for (const std::string& name : folder_names(path)) unlink((path + "/" + name).c_str());
    rmdir(path.c_str());
  }
};

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string read_file(const std::string& path) {
  std::string data;
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return data;
  char chunk[4096];
  size_t got;
  while ((got = fread(chunk, 1, sizeof(chunk), file)) > 0) data.append(chunk, got);
  fclose(file);
  return data;
}

void write_file(const std::string& path, const std::string& data) {
  FILE* file = fopen(path.c_str(), "wb");
  // A failed ASSERT returns from this helper only; the calling test carries on.
  ASSERT_NE(file, nullptr);
  fwrite(data.data(), 1, data.size(), file);
  fclose(file);
}

// Names come in the order readdir gives them, which is not sorted. The tests compare against a
// single name, so the order does not matter there.
std::vector<std::string> folder_names(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (struct dirent* item = readdir(dir)) {
    if (strcmp(item->d_name, ".") != 0 && strcmp(item->d_name, "..") != 0)
      names.push_back(item->d_name);
  }
  closedir(dir);
  return names;
}

// One raw 16-byte entry, big-endian.
std::string raw_entry(uint64_t key, uint16_t move, uint16_t weight) {
  // Starts as 16 zero bytes, so the four spare bytes at the end stay zero without being set.
  std::string entry(16, '\0');
  // The highest byte goes first: i = 0 shifts by 56 and i = 7 by 0.
  for (int i = 0; i < 8; i++) entry[i] = static_cast<char>(key >> (56 - 8 * i));
  entry[8] = static_cast<char>(move >> 8);
  entry[9] = static_cast<char>(move);
  entry[10] = static_cast<char>(weight >> 8);
  entry[11] = static_cast<char>(weight);
  return entry;
}

uint64_t get_big_endian(const std::string& data, size_t at, int size) {
  uint64_t value = 0;
  // Without the unsigned cast, a byte of 0x80 or more could be sign-extended and spoil the higher
  // bits. The bytes 03 1C give 3 * 256 + 28 = 796.
  for (int i = 0; i < size; i++) value = (value << 8) | static_cast<unsigned char>(data[at + i]);
  return value;
}

// Key of the position reached from `fen` by moves in coordinate notation.
uint64_t key_after(const char* fen, const std::vector<std::string>& moves) {
  static board_t board;
  board_from_fen(&board, fen);
  for (const std::string& text : moves) {
    // Each text is read against the board as it stands after the earlier moves, so the list must
    // be in playing order.
    int move = move_from_text(text.c_str(), &board);
    EXPECT_TRUE(move_is_legal(move, &board)) << text;
    move_do_game(&board, move);
  }
  return board.key;
}

// Book move of a coordinate text ("e2e4", "b7b8q").
uint16_t book_move_of(const std::string& text) {
  // Squares count from a1 = 0 to h8 = 63. For "e2e4", from is 4 + 8 * 1 = 12 and to is 4 + 8 * 3 =
  // 28, giving 12 * 64 + 28 = 796 = 0x031C.
  int from = (text[0] - 'a') + 8 * (text[1] - '1');
  int to = (text[2] - 'a') + 8 * (text[3] - '1');
  // No promotion is 0, then n, b, r, q are 1 to 4. "b7b8q" packs 4, 49 and 57 into 0x4C79.
  int promote = text.size() > 4 ? static_cast<int>(strchr("nbrq", text[4]) - "nbrq") + 1 : 0;
  return static_cast<uint16_t>((promote << 12) | (from << 6) | to);
}

// One expected book entry. The position is given by its moves and not by its key, so the key is
// worked out with the engine's own code.
struct expected_entry_t {
  const char* fen;
  std::vector<std::string> path;  // moves from fen to the position
  const char* move;
  int weight;
};

// The pawn on b7 promotes at once, to a queen in one game and a knight in another, so the two book
// moves differ only in the bits from 12 up.
const char PromotionFen[] = "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1";

// Every entry that tests/data/pgn_counts.pgn must give, with the games counted by hand.
const std::vector<expected_entry_t>& counts_entries() {
  // These 23 rows cover 15 different positions, the numbers the build summary must print. The row
  // for g1f3 from the start stays at 1 although the knights' return to their home squares lets it
  // be played again in that game.
  static const std::vector<expected_entry_t> entries = {
      {StartFen, {}, "e2e4", 3},
      {StartFen, {}, "d2d4", 2},
      {StartFen, {}, "c2c4", 1},
      {StartFen, {}, "g1f3", 1},  // twice in one game: counted once
      {StartFen, {"e2e4"}, "e7e5", 2},
      {StartFen, {"e2e4"}, "c7c5", 1},
      {StartFen, {"e2e4", "e7e5"}, "g1f3", 2},
      {StartFen, {"e2e4", "e7e5", "g1f3"}, "b8c6", 2},
      {StartFen, {"e2e4", "e7e5", "g1f3", "b8c6"}, "f1c4", 2},
      {StartFen, {"e2e4", "e7e5", "g1f3", "b8c6", "f1c4"}, "f8c5", 2},
      {StartFen, {"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "f8c5"}, "e1g1", 2},
      {StartFen, {"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "f8c5", "e1g1"}, "g8f6", 1},
      {StartFen, {"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "f8c5", "e1g1"}, "d7d6", 1},
      {StartFen, {"d2d4"}, "d7d5", 1},
      {StartFen, {"d2d4"}, "g8f6", 1},
      {StartFen, {"g1f3"}, "g8f6", 1},
      {StartFen, {"g1f3"}, "d7d5", 1},
      {StartFen, {"g1f3", "g8f6"}, "f3g1", 1},
      {StartFen, {"g1f3", "g8f6", "f3g1"}, "f6g8", 1},
      {PromotionFen, {}, "b7b8q", 1},
      {PromotionFen, {}, "b7b8n", 1},
      {PromotionFen, {"b7b8q"}, "e8d7", 1},
      {PromotionFen, {"b7b8n"}, "e8e7", 1},
  };
  return entries;
}

// Fixture for tests that handle boards in this process. key_after and book_move_for run here and
// not in the child, so the tables must be filled here too.
class BookBuild : public ::testing::Test {
 protected:
  void SetUp() override { startup_fill_tables(); }
};

TEST(BookWeights, ScaledTogetherKeepingRatios) {
  struct weights_case_t {
    std::vector<uint64_t> counts;
    std::vector<uint16_t> weights;
  };
  // When the largest count exceeds 65535 it becomes 65535 and the others shrink by the same
  // factor, rounded to nearest: 50000 * 65535 / 100000 = 32767.5 gives 32768. In {1000000, 1} the
  // small count would round to 0, but it must stay 1.
  const weights_case_t cases[] = {
      {{65535, 3, 1}, {65535, 3, 1}},                   // fits: counts stay
      {{100000, 50000, 25000}, {65535, 32768, 16384}},  // halves stay halves
      {{70000, 70000}, {65535, 65535}},
      {{1000000, 1}, {65535, 1}},  // a played move keeps a weight
      {{131070, 65535, 3}, {65535, 32768, 2}},
      {{5}, {5}},
  };
  for (const weights_case_t& c : cases) {
    std::vector<uint16_t> weights(c.counts.size());
    book_scale_weights(c.counts.data(), static_cast<int>(c.counts.size()), weights.data());
    EXPECT_EQ(weights, c.weights) << c.counts[0];
  }
}

TEST_F(BookBuild, RoundTripThroughTheEngineLookup) {
  temp_folder_t temp;
  const std::string& folder = temp.path;
  std::string out = folder + "/counts.bin";
  // The build runs in a child process; the checks after it work on the file it leaves and on its
  // printed summary.
  run_result_t run = run_tool({"book", "build", out, test_data_path("pgn_counts.pgn")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "games read 9, games skipped 0, positions 15, entries 23\n");

  // Raw layout: whole entries sorted by key as unsigned numbers, weights falling within a
  // key and equal weights by rising move, the two spare fields zero.
  std::string data = read_file(out);
  ASSERT_EQ(data.size(), 23u * 16u);
  int equal_weights = 0;
  for (size_t at = 0; at < data.size(); at += 16) {
    EXPECT_EQ(get_big_endian(data, at + 12, 4), 0u) << at;
    // The first entry has no predecessor to compare with.
    if (at == 0) continue;
    uint64_t key = get_big_endian(data, at, 8);
    uint64_t before = get_big_endian(data, at - 16, 8);
    // Equal neighbours are allowed, because a position with several moves has one entry per move
    // under the same key.
    EXPECT_LE(before, key) << at;
    if (before == key) {
      uint64_t weight = get_big_endian(data, at + 10, 2);
      uint64_t weight_before = get_big_endian(data, at - 16 + 10, 2);
      EXPECT_GE(weight_before, weight) << at;
      if (weight_before == weight) {
        // Strictly rising, so this also rules out the same move stored twice in a row with equal
        // weight.
        EXPECT_LT(get_big_endian(data, at - 16 + 8, 2), get_big_endian(data, at + 8, 2)) << at;
        equal_weights++;
      }
    }
  }
  // Without this, the tie check above could pass without ever having run.
  EXPECT_GT(equal_weights, 0);  // c2c4 and g1f3 at the start, at least
  // The start position's entries open with its key; e2e4 is stored as 03 1C.
  size_t e2e4_at = data.find(std::string("\x46\x3B\x96\x18\x16\x91\xFC\x9C\x03\x1C", 10));
  ASSERT_NE(e2e4_at, std::string::npos);
  // A match at a multiple of 16 starts an entry; any other offset would mean the bytes were found
  // across fields or entries.
  EXPECT_EQ(e2e4_at % 16, 0u);
  EXPECT_EQ(get_big_endian(data, e2e4_at + 10, 2), 3u);

  // Every counted move comes back through the engine's lookup with its weight, and
  // nothing else does.
  FILE* file = fopen(out.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  // The file has 368 bytes, and 368 / 16 = 23.
  int64_t count = book_entry_count(file);
  EXPECT_EQ(count, 23);
  std::map<uint64_t, std::map<uint16_t, int>> expected;
  for (const expected_entry_t& e : counts_entries()) {
    // Grouped by key, so rows that lead to the same position by different paths would share one
    // group.
    expected[key_after(e.fen, e.path)][book_move_of(e.move)] = e.weight;
  }
  for (const auto& position : expected) {
    // Room for 16 moves is well above the four that the start position, the largest group, needs.
    entry_t entries[16];
    int found = book_lookup(file, count, position.first, entries, 16);
    // A wrong number found stops the test here, before the results are compared move by move.
    ASSERT_EQ(found, static_cast<int>(position.second.size()));
    std::map<uint16_t, int> got;
    for (int i = 0; i < found; i++) got[entries[i].move] = entries[i].weight;
    EXPECT_EQ(got, position.second);
  }
  fclose(file);

  // The engine's choice follows the weights 3 : 2 : 1 : 1 at the start, and the castle
  // stored as the king's move e1g1 comes back as the engine's castling move.
  ASSERT_TRUE(book_open_file(out.c_str()));
  static board_t board;
  board_from_fen(&board, StartFen);
  // A fixed seed makes the C library's rand sequence repeat from run to run, so a pass does not
  // depend on luck.
  srand(12345);
  std::map<std::string, int> chosen;
  const int draws = 7000;
  for (int i = 0; i < draws; i++) {
    char text[MoveStringSize];
    move_to_string(book_move_for(&board), text, sizeof(text));
    chosen[text]++;
  }
  // Must come before the loop below, because chosen[...] there inserts any move that is missing
  // and would change the size.
  EXPECT_EQ(chosen.size(), 4u);
  const std::pair<const char*, int> shares[] = {{"e2e4", 3}, {"d2d4", 2}, {"c2c4", 1}, {"g1f3", 1}};
  for (const auto& share : shares) {
    // The weights add up to 7, so 7000 draws should give about 3000, 2000, 1000 and 1000.
    double expect = draws * share.second / 7.0;
    EXPECT_NEAR(chosen[share.first], expect, 150) << share.first;  // about 4 standard deviations
  }
  // The position after e2e4 e7e5 g1f3 b8c6 f1c4 f8c5. It has a single book move, so the draw has
  // one possible result.
  board_from_fen(&board, "r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
  int castle = book_move_for(&board);
  EXPECT_TRUE(move_is_castle(castle));
  // The low 12 bits hold the from and to squares in both encodings: e1g1 is 4 * 64 + 6 = 262. The
  // mask drops the engine's bits above them.
  EXPECT_EQ(castle & 0xFFF, book_move_of("e1g1"));
  // The book opened above is shared state in this process, so it is closed before other tests run.
  book_close();
}

TEST_F(BookBuild, PliesAndMinCountLimitTheEntries) {
  temp_folder_t temp;
  const std::string& folder = temp.path;
  std::string out = folder + "/limited.bin";
  struct limit_case_t {
    std::vector<std::string> options;
    // Compared with the length of path, which is the number of moves already played: a limit of 1
    // keeps only moves from a game's first position.
    int max_plies;  // entries expected: those of counts_entries() within these limits
    int min_count;
  };
  // One ply leaves six entries, four from the start and two promotions. The 99 acts as no limit,
  // since the longest path has 7 moves. Three plies with a count of 2 leave e2e4, d2d4, e7e5 and
  // g1f3. Zero plies must still succeed and give an empty book.
  const limit_case_t cases[] = {
      {{"--plies", "1"}, 1, 1},
      {{"--min-count", "2"}, 99, 2},
      {{"--plies", "3", "--min-count", "2"}, 3, 2},
      {{"--plies", "0"}, 0, 1},
  };
  for (const limit_case_t& c : cases) {
    SCOPED_TRACE(c.options[0] + " " + c.options[1]);
    // Every case writes to the same path, so each build after the first must also replace an
    // existing book.
    std::vector<std::string> args = {"book", "build", out, test_data_path("pgn_counts.pgn")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    run_result_t run = run_tool(args);
    ASSERT_EQ(run.status, 0) << run.err;
    std::set<std::pair<uint64_t, uint16_t>> expected;
    for (const expected_entry_t& e : counts_entries()) {
      if (static_cast<int>(e.path.size()) < c.max_plies && e.weight >= c.min_count) {
        expected.insert({key_after(e.fen, e.path), book_move_of(e.move)});
      }
    }
    book_file_t book;
    ASSERT_TRUE(book_file_read(out.c_str(), &book));
    std::set<std::pair<uint64_t, uint16_t>> got;
    // Sets drop order and weights; this test only asks which entries survive the limits.
    for (const entry_t& entry : book.records) got.insert({entry.key, entry.move});
    EXPECT_EQ(got, expected);
  }
}

TEST_F(BookBuild, FixtureBookHoldsTheGoodGamesAndReportsTheBadOnes) {
  temp_folder_t temp;
  const std::string& folder = temp.path;
  std::string out = folder + "/fixture.bin";
  std::string pgn = test_data_path("pgn_fixture.pgn");
  run_result_t run = run_tool({"book", "build", out, pgn});
  ASSERT_EQ(run.status, 0) << run.err;
  // Bad games are reported in file order on standard error, yet the build goes on and ends with
  // status 0.
  EXPECT_EQ(run.err, pgn + ":22: illegal move: Bxg5; game at line 19 skipped\n" + pgn +
                         ":24: unterminated string: \"Broken tag; game at line 24 skipped\n");
  // The good games have 20 + 7 + 13 = 40 moves. Two of them begin at the standard start with
  // different moves, so 40 entries share 39 positions.
  EXPECT_EQ(run.out, "games read 5, games skipped 2, positions 39, entries 40\n");

  struct game_t {
    const char* fen;
    std::vector<std::string> moves;
  };
  // The games the builder must accept, as coordinate moves. The second starts from its own
  // position with Black to move, so its keys depend on the FEN being honoured.
  const game_t good_games[] = {
      {StartFen, {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6", "b5a4", "g8f6", "e1g1", "f8e7",
                  "f1e1", "b7b5", "a4b3", "d7d6", "c2c3", "e8g8", "h2h3", "c6b8", "d2d4", "b8d7"}},
      {"4k3/8/8/8/8/8/4P3/4K2R b K - 0 1",
       {"e8d7", "e2e4", "d7c6", "e1g1", "c6c5", "f1f5", "c5d4"}},
      {StartFen,
       {"d2d4", "g8f6", "c2c4", "e7e6", "b1c3", "f8b4", "e2e3", "e8g8", "f1d3", "d7d5", "g1f3",
        "c7c5", "e1g1"}},
  };
  std::set<std::pair<uint64_t, uint16_t>> expected;
  for (const game_t& game : good_games) {
    for (size_t i = 0; i < game.moves.size(); i++) {
      // The first i moves lead to the position in which move i is played.
      std::vector<std::string> path(game.moves.begin(), game.moves.begin() + i);
      expected.insert({key_after(game.fen, path), book_move_of(game.moves[i])});
    }
  }
  book_file_t book;
  ASSERT_TRUE(book_file_read(out.c_str(), &book));
  std::set<std::pair<uint64_t, uint16_t>> got;
  for (const entry_t& entry : book.records) {
    got.insert({entry.key, entry.move});
    EXPECT_EQ(entry.weight, 1);
  }
  EXPECT_EQ(got, expected);
  // The sets would hide a repeated entry; comparing the sizes catches it.
  EXPECT_EQ(book.records.size(), expected.size());
}

TEST_F(BookBuild, LargeCountsAreScaledInTheFile) {
  temp_folder_t temp;
  const std::string& folder = temp.path;
  std::string pgn = folder + "/many.pgn";
  std::string text;
  // The file holds 70000 + 35000 + 1 = 105001 one-move games, enough to push a count past the
  // 16-bit weight.
  for (int i = 0; i < 70000; i++) text += "1. e4 *\n";
  for (int i = 0; i < 35000; i++) text += "1. c4 *\n";
  text += "1. d4 *\n";
  write_file(pgn, text);
  std::string out = folder + "/many.bin";
  book_build_options_t options = {BookBuildPliesDefault, BookBuildMinCountDefault};
  book_build_summary_t summary;
  // Calls the builder directly in this process, so its summary can be read as numbers instead of
  // printed text.
  ASSERT_TRUE(book_build(out.c_str(), {pgn}, options, &summary, stderr));
  EXPECT_EQ(summary.games_read, 105001);
  book_file_t book;
  ASSERT_TRUE(book_file_read(out.c_str(), &book));
  // Each game has a single move from the same start, so one position with three moves remains.
  ASSERT_EQ(book.records.size(), 3u);
  // Within one key the heaviest move comes first. The factor is 65535 / 70000, so 35000 becomes
  // 32767.5, rounded to 32768, and 1 becomes about 0.94, rounded to 1.
  EXPECT_EQ(book.records[0].move, book_move_of("e2e4"));
  EXPECT_EQ(book.records[0].weight, 65535);
  EXPECT_EQ(book.records[1].move, book_move_of("c2c4"));
  EXPECT_EQ(book.records[1].weight, 32768);
  EXPECT_EQ(book.records[2].move, book_move_of("d2d4"));
  EXPECT_EQ(book.records[2].weight, 1);
}

TEST_F(BookBuild, FailedBuildLeavesTheOldBookAndNoTemporaryFile) {
  temp_folder_t temp;
  const std::string& folder = temp.path;
  std::string out = folder + "/book.bin";
  // Exactly 16 bytes, the size of one entry, and easy to recognise if a failed build touched it.
  write_file(out, "old book, 16 byt");

  run_result_t missing =
      run_tool({"book", "build", out, test_data_path("pgn_counts.pgn"), folder + "/no-such.pgn"});
  // The readable PGN is named first, so the run fails although one of its inputs is good. Status 1
  // means the work failed, unlike status 2 for bad arguments.
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("no-such.pgn"), std::string::npos) << missing.err;
  EXPECT_EQ(read_file(out), "old book, 16 byt");
  // The old book must be the only name left; a temporary file beside it would show up here.
  EXPECT_EQ(folder_names(folder), std::vector<std::string>{"book.bin"});

  // The output folder does not exist, so the build must fail at creating its file.
  run_result_t no_folder =
      run_tool({"book", "build", folder + "/none/book.bin", test_data_path("pgn_counts.pgn")});
  EXPECT_EQ(no_folder.status, 1);
  EXPECT_NE(no_folder.err.find("cannot create"), std::string::npos) << no_folder.err;

  // A complete build replaces the old file, with the permissions of any new file.
  run_result_t ok = run_tool({"book", "build", out, test_data_path("pgn_counts.pgn")});
  ASSERT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(read_file(out).size(), 23u * 16u);
  EXPECT_EQ(folder_names(folder), std::vector<std::string>{"book.bin"});
  struct stat info;
  ASSERT_EQ(stat(out.c_str(), &info), 0);
  // umask can only be read by setting it, so it is set to 0 and put back at once. With a mask of
  // 022 the expected permissions are 0644.
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

// Covers missing words, missing or bad numbers and unknown options. Each must be refused with
// status 2 and an empty standard output.
TEST(BookBuildArguments, BadArgumentsGiveUsageAndStatusTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {"book"},
      {"book", "compile"},
      {"book", "build"},
      {"book", "build", "out.bin"},
      {"book", "build", "out.bin", "a.pgn", "--plies"},
      {"book", "build", "out.bin", "a.pgn", "--plies", "-3"},
      {"book", "build", "out.bin", "a.pgn", "--min-count", "0"},
      {"book", "build", "out.bin", "a.pgn", "--min-count", "2x"},
      {"book", "build", "out.bin", "a.pgn", "--depth", "3"},
      {"book", "show"},
  };
  for (const auto& args : cases) {
    run_result_t run = run_tool(args);
    std::string joined;
    // Joined only to show in a failure message which argument list was at fault.
    for (const auto& arg : args) joined += arg + " ";
    EXPECT_EQ(run.status, 2) << joined;
    // rfind with position 0 can match only at the start of the text, so usage must be the first
    // thing printed.
    EXPECT_EQ(run.err.rfind("usage: quillfin-tool book", 0), 0u) << joined << run.err;
    EXPECT_EQ(run.out, "") << joined;
  }
}

TEST_F(BookBuild, ShowListsLargestFirstAndMarksIllegalMoves) {
  temp_folder_t temp;
  const std::string& folder = temp.path;
  std::string path = folder + "/hand.bin";
  const char* fen = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
  uint64_t key = key_after(fen, {});
  uint64_t start = key_after(StartFen, {});
  // Sorted as the builder sorts; e1h1 is castling written as king-takes-rook.
  std::vector<std::pair<uint64_t, std::string>> sorted = {{key, "a"}, {start, "b"}};
  // Keys are compared as unsigned numbers, the order the lookup expects in the file.
  if (start < key) std::swap(sorted[0], sorted[1]);
  std::string data;
  for (const auto& item : sorted) {
    if (item.first == key) {
      // The weights are written as 2, 5, 1, out of order on purpose, so a listing that starts with
      // a1a8 proves that the tool sorts them.
      data += raw_entry(key, book_move_of("e1g1"), 2) + raw_entry(key, book_move_of("a1a8"), 5) +
              raw_entry(key, book_move_of("e1h1"), 1);
    } else {
      data += raw_entry(start, book_move_of("e2e4"), 9);
    }
  }
  write_file(path, data);

  // The FEN goes in as six separate arguments, as a shell would split it without quotes.
  std::vector<std::string> args = {"book", "show", path, "r3k2r/8/8/8/8/8/8/R3K2R", "w", "KQkq",
                                   "-",    "0",    "1"};
  run_result_t run = run_tool(args);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  char header[80];
  // The total is 2 + 5 + 1 = 8, so the shares are 62.50%, 25.00% and 12.50%. The entry that is not
  // legal still counts in the total.
  snprintf(header, sizeof(header), "key 0x%016llx: 3 entries, total weight 8",
           static_cast<unsigned long long>(key));
  EXPECT_EQ(split_lines(run.out),
            (std::vector<std::string>{header, "a1a8      5  62.50%", "e1g1      2  25.00%",
                                      "e1h1      1  12.50% not legal"}));

  // Without a FEN the tool shows the start position.
  run_result_t start_run = run_tool({"book", "show", path});
  ASSERT_EQ(start_run.status, 0) << start_run.err;
  EXPECT_EQ(split_lines(start_run.out),
            (std::vector<std::string>{"key 0x463b96181691fc9c: 1 entry, total weight 9",
                                      "e2e4      9 100.00%"}));

  // Only four FEN fields, without the move counters. A position absent from the book is a normal
  // answer: one header line and status 0.
  run_result_t none = run_tool({"book", "show", path, "4k3/8/8/8/8/8/8/4K3", "w", "-", "-"});
  ASSERT_EQ(none.status, 0) << none.err;
  EXPECT_EQ(split_lines(none.out).size(), 1u);
  EXPECT_NE(none.out.find(": 0 entries, total weight 0"), std::string::npos) << none.out;
}

TEST_F(BookBuild, ShowWarnsAboutOddSizeAndUnsortedKeys) {
  temp_folder_t temp;
  const std::string& folder = temp.path;
  std::string odd = folder + "/odd.bin";
  // Two whole entries and half of a third: 16 + 16 + 8 = 40 bytes.
  write_file(odd, raw_entry(0x463B96181691FC9CULL, book_move_of("e2e4"), 1) +
                      raw_entry(0xFFFFFFFFFFFFFFFFULL, 1, 1) + std::string(8, '\0'));
  run_result_t run = run_tool({"book", "show", odd});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.err.find("size 40 is not a multiple of 16"), std::string::npos) << run.err;
  // The all-ones key is last in unsigned order. Read as a signed number it would be -1 and wrongly
  // look unsorted.
  EXPECT_EQ(run.err.find("not sorted"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("e2e4      1 100.00%"), std::string::npos) << run.out;

  // A key with its top bit set sorts after every key without it.
  std::string unsorted = folder + "/unsorted.bin";
  // The same two entries swapped. The fault gives only a warning: the status stays 0 and e2e4 is
  // still listed.
  write_file(unsorted, raw_entry(0xFFFFFFFFFFFFFFFFULL, 1, 1) +
                           raw_entry(0x463B96181691FC9CULL, book_move_of("e2e4"), 1));
  run = run_tool({"book", "show", unsorted});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.err.find("keys are not sorted (entry 1"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("e2e4"), std::string::npos) << run.out;

  run = run_tool({"book", "show", folder + "/missing.bin"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("cannot read"), std::string::npos) << run.err;

  // This book was shown with status 0 above, so the failure here comes from the FEN alone. It
  // gives status 1, not the usage status 2.
  run = run_tool({"book", "show", odd, "not", "a", "fen"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("board_from_fen(): bad FEN"), std::string::npos) << run.err;
}

}  // namespace
