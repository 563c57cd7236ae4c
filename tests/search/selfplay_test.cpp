// Self-play through the pipes: the engine plays short games against itself while the test
// keeps the board with the engine's own move generator; every answer must be legal in the
// position it was asked for, and the process must stay alive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search_support.h"
#include "test_support.h"

namespace {

struct game_case_t {
  const char* fen;  // nullptr: the start position
  const char* go;
  int plies;
};

TEST(SelfPlay, EveryBestMoveIsLegalAndTheEngineSurvives) {
  search_test_startup();
  const game_case_t games[] = {
      {nullptr, "go depth 5", 60},
      {"r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/3P1N2/PPP2PPP/RNBQK2R w KQkq - 1 5", "go depth 4", 50},
      {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", "go movetime 30", 80},
      {"4k3/1P6/8/8/8/8/6p1/4K3 w - - 0 1", "go depth 6", 40},  // promotions on both sides
      {nullptr, "go wtime 4000 btime 4000 winc 20 binc 20", 40},
  };
  for (const game_case_t& game : games) {
    SCOPED_TRACE(game.fen != nullptr ? game.fen : "startpos");
    engine_t engine;
    ASSERT_TRUE(engine_open(&engine));
    engine_send(&engine, "setoption name OwnBook value false");
    engine_send(&engine, "ucinewgame");

    static board_t board;
    board_from_fen(&board, game.fen != nullptr ? game.fen : StartFen);
    std::string position = game.fen != nullptr ? std::string("position fen ") + game.fen
                                               : std::string("position startpos");
    std::string moves;
    for (int ply = 0; ply < game.plies; ply++) {
      engine_send(&engine, position + (moves.empty() ? "" : " moves" + moves));
      engine_send(&engine, game.go);
      std::string line;
      ASSERT_TRUE(engine_wait_for(&engine, "bestmove ", &line, 30000)) << "ply " << ply;
      size_t end = line.find(' ', 9);
      std::string text = line.substr(9, end == std::string::npos ? std::string::npos : end - 9);

      list_t legal;
      gen_legal_moves(&legal, &board);
      if (legal.count == 0) {
        EXPECT_EQ(text, "0000");
        break;
      }
      int move = move_from_text(text.c_str(), &board);
      ASSERT_NE(move, NoMove) << text;
      ASSERT_TRUE(list_contains(&legal, move)) << "illegal " << text << " at ply " << ply;
      // A ponder move, when given, must be legal after the best move.
      size_t ponder = line.find(" ponder ");
      move_do_game(&board, move);
      if (ponder != std::string::npos) {
        list_t replies;
        gen_legal_moves(&replies, &board);
        int reply = move_from_text(line.c_str() + ponder + 8, &board);
        EXPECT_TRUE(list_contains(&replies, reply)) << line;
      }
      moves += " " + text;
      if (board.halfmove_clock >= 100 || board_repeated(&board)) break;
    }
    EXPECT_EQ(engine_close(&engine), 0);
  }
}

}  // namespace
