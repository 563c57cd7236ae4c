// The "position" command in-process: the board it leaves in SearchInput.position.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "board/board.h"
#include "board/fen.h"
#include "board/hash.h"
#include "board/move.h"
#include "board/move_do.h"
#include "board/piece.h"
#include "board/square.h"
#include "movegen/attack.h"
#include "movegen/move_gen.h"
#include "search/search.h"
#include "shell/loop.h"
#include "shell/setoption.h"
#include "shell/startup.h"

namespace {

class Position : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    startup_fill_tables();
    setoption_defaults();
  }

  // Runs the command on a copy of `line` and returns the board it set up.
  static board_t position(const std::string& line) {
    std::string text = line;
    loop_position(&text[0]);
    return SearchInput.position;
  }
};

TEST_F(Position, SetsTheFenOrTheStartPositionThenPlaysTheMoves) {
  struct Case {
    const char* line;
    uint64_t key;
  };
  const Case cases[] = {
      {"position startpos", 0x463B96181691FC9Cull},
      {"position startpos moves e2e4", 0x823C9B50FD114196ull},
      {"position startpos moves e2e4 d7d5 e4e5 f7f5", 0x22A48B5A8E47FF78ull},
      {"position anything moves e2e4", 0x823C9B50FD114196ull},  // only "fen " is looked for
      {"position moves e2e4", 0x823C9B50FD114196ull},
      {"position startpos moves", 0x463B96181691FC9Cull},  // "moves" without its blank
      {"position startpos moves ", 0x463B96181691FC9Cull},
      {"position startpos moves  e2e4   d7d5 e4e5 f7f5  ",
       0x22A48B5A8E47FF78ull},  // runs of blanks
      {"position fen rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1",
       0x823C9B50FD114196ull},
      {"position fen rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1 moves d7d5 e4e5 f7f5",
       0x22A48B5A8E47FF78ull},
      {"position fen rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1 moves d7d5 e4e5 f7f5",
       0x22A48B5A8E47FF78ull},
  };
  for (const Case& c : cases) {
    board_t board = position(c.line);
    EXPECT_EQ(board.key, c.key) << c.line;
    EXPECT_TRUE(board_is_ok(&board)) << c.line;
  }
}

TEST_F(Position, PlaysPromotionsCastlesAndEnPassant) {
  struct Case {
    const char* line;
    const char* same_key_as;
  };
  const Case cases[] = {
      {"position fen 4k3/P7/8/8/8/8/8/4K3 w - - 0 1 moves a7a8n",
       "position fen N3k3/8/8/8/8/8/8/4K3 b - - 0 1"},
      {"position fen 4k3/P7/8/8/8/8/8/4K3 w - - 0 1 moves a7a8q",
       "position fen Q3k3/8/8/8/8/8/8/4K3 b - - 0 1"},
      {"position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1g1 e8c8",
       "position fen 2kr3r/8/8/8/8/8/8/R4RK1 w - - 0 1"},
      {"position startpos moves e2e4 a7a6 e4e5 d7d5 e5d6",
       "position fen rnbqkbnr/1pp1pppp/p2P4/8/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"},
  };
  for (const Case& c : cases) {
    board_t board = position(c.line);
    board_t expected = position(c.same_key_as);
    EXPECT_EQ(board.key, expected.key) << c.line;
    EXPECT_EQ(board.material_key, expected.material_key) << c.line;
  }
}

TEST_F(Position, MoveListEndsAtTheFirstTokenThatIsNotALegalMove) {
  struct Case {
    const char* line;
    const char* same_as;  // the legal prefix that the board must equal
  };
  const Case cases[] = {
      {"position startpos moves e2e5 e7e5", "position startpos"},  // illegal move
      {"position startpos moves e2e4 e2e4 g1f3",
       "position startpos moves e2e4"},  // empty from-square
      {"position startpos moves e2e4 e7e5x g8f6",
       "position startpos moves e2e4"},  // bad promotion letter
      {"position startpos moves e2e4 e7e5q",
       "position startpos moves e2e4"},  // letter on a non-promotion
      {"position startpos moves e2e4 E7E5", "position startpos moves e2e4"},
      {"position startpos moves e2e4 e7", "position startpos moves e2e4"},      // short token
      {"position startpos moves e2e4 e7e5e6", "position startpos moves e2e4"},  // long token
      {"position startpos moves e2e4 e7e5\r", "position startpos moves e2e4"},  // carriage return
      {"position startpos moves e2e4\te7e5", "position startpos"},              // a tab is no blank
      {"position startpos moves e1g1", "position startpos"},  // castle through pieces
      {"position startpos moves b1a3 a1a3", "position startpos moves b1a3"},  // own-piece capture
      {"position startpos moves e2e4 e7e5 e1e2 d8h4 e2e1 h4f2 e1e2",          // into check
       "position startpos moves e2e4 e7e5 e1e2 d8h4 e2e1 h4f2"},
      {"position startpos moves e2e4 null e7e5", "position startpos moves e2e4"},
      {"position startpos moves 0000 e2e4", "position startpos"},
      {"position startpos moves a1a1", "position startpos"},
      {"position fen 4k3/P7/8/8/8/8/8/4K3 w - - 0 1 moves a7a8",  // promotion without its letter
       "position fen 4k3/P7/8/8/8/8/8/4K3 w - - 0 1"},
  };
  for (const Case& c : cases) {
    board_t board = position(c.line);
    board_t expected = position(c.same_as);
    EXPECT_TRUE(board_equal(&board, &expected)) << c.line;
    EXPECT_TRUE(board_is_ok(&board)) << c.line;
  }
}

// Deterministic pseudo-random legal game of at most `plies` moves from the start position,
// as coordinate text. Random play reaches captures, castles, promotions and en passant.
std::string random_game(int plies, uint32_t seed, int* played) {
  board_t board;
  board_from_fen(&board, StartFen);
  std::string text;
  *played = 0;
  for (int ply = 0; ply < plies; ply++) {
    list_t list;
    gen_legal_moves(&list, &board);
    if (list.count == 0) break;
    seed = seed * 1664525u + 1013904223u;
    int move = list.moves[(seed >> 8) % list.count];
    char move_text[MoveStringSize];
    move_to_string(move, move_text, sizeof move_text);
    text += " ";
    text += move_text;
    move_do_game(&board, move);
    ++*played;
  }
  return text;
}

TEST_F(Position, LongGamesGiveExactlyThePositionOfTheirMoves) {
  // Thousands of plies, far more than the key stack holds: every move must still be made.
  for (uint32_t seed : {1u, 2u, 3u}) {
    int played = 0;
    const std::string moves = random_game(5000, seed, &played);
    ASSERT_GT(played, 300) << seed;
    board_t board = position("position startpos moves" + moves);
    board_t reference;
    board_from_fen(&reference, StartFen);
    size_t start = 1;
    while (start < moves.size()) {
      size_t end = moves.find(' ', start);
      if (end == std::string::npos) end = moves.size();
      int move = move_from_text(moves.substr(start, end - start).c_str(), &reference);
      move_do_game(&reference, move);
      start = end + 1;
    }
    EXPECT_TRUE(board_equal(&board, &reference)) << seed;
    EXPECT_TRUE(board_is_ok(&board)) << seed;
    EXPECT_LE(board.key_stack_size, KeyStackGameLimit) << seed;
  }
}

// The knights' dance g1f3 g8f6 f3g1 f6g8, repeated to fill a line.
std::string knight_dance(const std::string& start, size_t length) {
  const char* steps[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  std::string line = start;
  for (int i = 0; line.size() < length; i++) line += std::string(" ") + steps[i % 4];
  line.resize(length);
  return line;
}

FILE* stream_of(const std::string& text) {
  FILE* file = tmpfile();
  fwrite(text.data(), 1, text.size(), file);
  rewind(file);
  return file;
}

TEST_F(Position, LineCutByTheLimitPlaysOnlyItsWholeMoves) {
  const std::string start = "position startpos moves";  // 23 characters
  // Move k ends at character 23 + 5k: 13102 moves fit in 65535 characters, the 13103rd is
  // cut after its first letter.
  const std::string whole = knight_dance(start, 23 + 5 * 13102);
  std::vector<char> line(LineSize);
  for (size_t length : {size_t(23 + 5 * 13102 + 3), size_t(65535 + 2), size_t(200000)}) {
    FILE* file = stream_of(knight_dance(start, length) + "\nisready\n");
    ASSERT_TRUE(loop_read_line(file, line.data()));
    EXPECT_EQ(std::string(line.data()).size(), whole.size() + 1) << length;  // its blank stays
    board_t board = position(line.data());
    board_t expected = position(whole);
    EXPECT_TRUE(board_equal(&board, &expected)) << length;
    // The rest of the cut line is gone: the next read is the next line.
    ASSERT_TRUE(loop_read_line(file, line.data()));
    EXPECT_STREQ(line.data(), "isready");
    EXPECT_FALSE(loop_read_line(file, line.data()));
    fclose(file);
  }

  // A line of exactly 65535 characters is read whole, its last move included: two more
  // blanks after "moves" make the 13102 moves end on the last character.
  const std::string exact = knight_dance(start + "  ", 65535);
  FILE* file = stream_of(exact + "\nisready\n");
  ASSERT_TRUE(loop_read_line(file, line.data()));
  EXPECT_EQ(std::string(line.data()), exact);
  board_t board = position(line.data());
  board_t expected = position(whole);
  EXPECT_TRUE(board_equal(&board, &expected));
  ASSERT_TRUE(loop_read_line(file, line.data()));
  EXPECT_STREQ(line.data(), "isready");
  fclose(file);
}

}  // namespace
