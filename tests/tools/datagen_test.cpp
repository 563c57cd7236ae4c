// Training data: the record format round-trips, and a seeded run with one game slot
// repeats byte for byte, appending when started again.
#include "tools/datagen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>

#include "board/fen.h"
#include "shell/startup.h"
#include "test_support.h"

namespace {

// Reads in binary mode, so record bytes come back unchanged. A file that cannot be opened gives an
// empty string, which the size check in the seeded test then catches.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// mkstemp fills in the X's in place, which is why the name is a writable array. The file it
// creates is deleted again, because a run appends to what it finds and must start here with no
// file at all.
std::string temp_path() {
  char name[] = "/tmp/quillfin-datagen-XXXXXX";
  const int fd = mkstemp(name);
  close(fd);
  unlink(name);
  return name;
}

// The defaults go in first and are then overwritten, so a config used for an earlier run can be
// passed again without keeping its changes.
void tiny_config(datagen_config_t* config, const std::string& out) {
  datagen_default_config(config);
  config->out = out;
  config->engine = QUILLFIN_ENGINE;
  config->nodes = 300;
  config->games = 3;
  config->seed = 42;
  config->hash_mb = 1;
  config->max_plies = 120;
  config->progress_seconds = 3600;
}

}  // namespace

TEST(DatagenRecord, RoundTripsPositionsWithEveryMan) {
  startup_fill_tables();
  const struct {
    const char* fen;
    int score, result;
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0, DatagenDraw},
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 7 1", -32767, DatagenLoss},
      {"8/8/8/8/8/8/8/K6k w - - 99 1", 32767, DatagenWin},
      {"7k/P7/8/8/8/8/8/K7 b - - 0 1", -1, DatagenWin},
  };
  std::unique_ptr<board_t> board(new board_t);
  for (const auto& c : cases) {
    board_from_fen(board.get(), c.fen);
    datagen_position_t position, back;
    datagen_position_from_board(board.get(), c.score, c.result, &position);
    // 300 does not fit in one byte: a record that kept only the low eight bits would read back 44.
    position.move_number = 300;
    uint8_t record[DatagenRecordSize];
    datagen_pack(&position, record);
    ASSERT_TRUE(datagen_unpack(record, &back)) << c.fen;
    for (int sq = 0; sq < 64; sq++)
      EXPECT_EQ(back.piece[sq], position.piece[sq]) << c.fen << " " << sq;
    EXPECT_EQ(back.turn, board->turn) << c.fen;
    EXPECT_EQ(back.score, c.score) << c.fen;
    EXPECT_EQ(back.result, c.result) << c.fen;
    EXPECT_EQ(back.halfmove_clock, board->halfmove_clock) << c.fen;
    EXPECT_EQ(back.move_number, 300) << c.fen;
  }
  // Records that no packing makes.
  uint8_t bad[DatagenRecordSize] = {};
  datagen_position_t out;
  EXPECT_TRUE(datagen_unpack(bad, &out));  // an empty board is well formed
  // Byte 26 holds the result; one past the three known results must be refused.
  bad[26] = 3;
  EXPECT_FALSE(datagen_unpack(bad, &out)) << "result 3";
  bad[26] = 0;
  // The first eight bytes are one bit per occupied square and the piece codes start at byte 8, so
  // this is a single man with code 12.
  bad[0] = 1;
  bad[8] = 12;
  EXPECT_FALSE(datagen_unpack(bad, &out)) << "piece 12";
  for (int i = 0; i < 8; i++) bad[i] = 0xFF;  // 64 men
  bad[8] = 0;
  EXPECT_FALSE(datagen_unpack(bad, &out)) << "64 men";
}

TEST(Datagen, SeededRunWithOneSlotRepeatsAndAppends) {
  startup_fill_tables();
  const std::string first = temp_path(), second = temp_path();
  datagen_config_t config;
  tiny_config(&config, first);
  ASSERT_EQ(datagen_run(&config), 0);
  tiny_config(&config, second);
  ASSERT_EQ(datagen_run(&config), 0);
  const std::string a = read_file(first), b = read_file(second);
  ASSERT_GT(a.size(), 0u);
  EXPECT_EQ(a.size() % DatagenRecordSize, 0u);
  EXPECT_TRUE(a == b) << "the same seed gave other records";

  // Every record reads back, with its score inside the bound.
  for (size_t i = 0; i < a.size(); i += DatagenRecordSize) {
    datagen_position_t position;
    ASSERT_TRUE(datagen_unpack(reinterpret_cast<const uint8_t*>(a.data()) + i, &position));
    // The limit comes from the defaults, since tiny_config does not set one.
    EXPECT_LE(std::abs(position.score), config.score_limit);
  }

  // A second run appends new games: the old records stay as they were.
  tiny_config(&config, first);
  // The seed is still 42, so a run that ignored the existing records would play game 1 again and
  // write the same bytes; the comparison of 256 bytes below looks for that.
  config.games = 1;
  ASSERT_EQ(datagen_run(&config), 0);
  const std::string c = read_file(first);
  EXPECT_GT(c.size(), a.size());
  EXPECT_EQ(c.compare(0, a.size(), a), 0);
  EXPECT_NE(c.substr(a.size(), 256), a.substr(0, 256)) << "the resumed run replayed game 1";
  unlink(first.c_str());
  unlink(second.c_str());
}

TEST(Datagen, ReportsAnEngineThatCannotStart) {
  startup_fill_tables();
  const std::string out = temp_path();
  datagen_config_t config;
  tiny_config(&config, out);
  // With no program at this path no game can be played, and the run must return 1 instead of 0.
  config.engine = "/nonexistent/engine";
  EXPECT_EQ(datagen_run(&config), 1);
  unlink(out.c_str());
}
