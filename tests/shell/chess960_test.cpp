// Chess960 through real pipes, as a GUI plays it: "UCI_Chess960" on, Chess960 FENs and
// castles written as the king taking its own rook in both directions; off, the standard
// notation only.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/fen.h"
#include "board/move.h"
#include "board/move_do.h"
#include "movegen/move_gen.h"
#include "shell/startup.h"
#include "test_support.h"

namespace {

// White: knight, queen, bishops, rook, king, rook, knight (king f1 between rooks e1, g1).
const char Start[] = "nqbbrkrn/pppppppp/8/8/8/8/PPPPPPPP/NQBBRKRN w GEge - 0 1";

std::string bestmove_of(const std::string& line) {
  const size_t start = line.find(' ') + 1;
  return line.substr(start, line.find(' ', start) - start);
}

bool contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The board after `moves` from `fen`, read with Chess960 castling and played by the
// engine's library; its legal moves in king-takes-rook text, and its FEN.
std::unique_ptr<board_t> board_after(const std::string& fen,
                                     const std::vector<std::string>& moves) {
  static const bool filled = (startup_fill_tables(), true);
  (void)filled;
  auto board = std::make_unique<board_t>();
  board_from_fen(board.get(), fen.c_str(), true);
  move_text_set_chess960(true, board.get());
  for (const std::string& text : moves) {
    undo_t undo;
    move_do(board.get(), move_from_text(text.c_str(), board.get()), &undo);
  }
  return board;
}

std::vector<std::string> legal_after(const std::string& fen,
                                     const std::vector<std::string>& moves) {
  auto board = board_after(fen, moves);
  list_t list;
  gen_legal_moves(&list, board.get());
  std::vector<std::string> texts;
  for (int i = 0; i < list.count; i++) {
    char text[MoveStringSize];
    move_to_string(list.moves[i], text, sizeof text);
    texts.push_back(text);
  }
  move_text_set_chess960(false, board.get());  // the standard text for the other tests
  return texts;
}

std::string fen_after(const std::string& fen, const std::vector<std::string>& moves) {
  auto board = board_after(fen, moves);
  char text[128];
  board_to_fen(board.get(), text, sizeof text);
  move_text_set_chess960(false, board.get());
  return text;
}

// The moves of the principal variation of the last "info ... pv" line, or none.
std::vector<std::string> last_pv(const std::vector<std::string>& lines) {
  std::vector<std::string> pv;
  for (const std::string& line : lines) {
    const size_t at = line.find(" pv ");
    if (line.rfind("info ", 0) != 0 || at == std::string::npos) continue;
    pv.clear();
    std::istringstream words(line.substr(at + 4));
    for (std::string word; words >> word;) pv.push_back(word);
  }
  return pv;
}

std::string joined(const std::vector<std::string>& moves) {
  std::string text;
  for (const std::string& move : moves) text += " " + move;
  return text;
}

void open_chess960(engine_t* engine) {
  ASSERT_TRUE(engine_open(engine));
  engine_send(engine, "setoption name UCI_Chess960 value true");
  // The games' castles in the principal variations were found with the hand-written evaluation.
  engine_send(engine, "setoption name Use NNUE value false");
  engine_send(engine, "isready");
  std::string line;
  ASSERT_TRUE(engine_wait_for(engine, "readyok", &line));
}

}  // namespace

namespace {

// Plays `plies` plies from `start` through the engine's pipes: the scripted moves first,
// then the engine's own. Every "bestmove" and every move of the last principal variation
// must be legal where it is played; returns the castles seen in those variations.
int play_game(engine_t* engine, const std::string& start, const std::vector<std::string>& scripted,
              size_t plies, const std::string& go) {
  std::vector<std::string> moves;
  std::string line;
  int pv_castles = 0;
  while (moves.size() < plies) {
    const std::vector<std::string> legal = legal_after(start, moves);
    if (legal.empty()) break;  // the game is over
    engine_send(engine, "position fen " + start + " moves" + joined(moves));
    engine_send(engine, go);
    std::vector<std::string> seen;
    EXPECT_TRUE(engine_wait_for(engine, "bestmove", &line, 10000, &seen)) << joined(moves);
    const std::string best = bestmove_of(line);
    EXPECT_TRUE(contains(legal, best)) << best << " after" << joined(moves);
    std::vector<std::string> line_moves = moves;
    for (const std::string& pv_move : last_pv(seen)) {
      if (!contains(legal_after(start, line_moves), pv_move)) {
        ADD_FAILURE() << pv_move << " in the pv after" << joined(moves) << " from " << start;
        break;
      }
      auto before = board_after(start, line_moves);
      if (move_is_castle(move_from_text(pv_move.c_str(), before.get()))) pv_castles++;
      move_text_set_chess960(false, before.get());
      line_moves.push_back(pv_move);
    }
    const std::string next = moves.size() < scripted.size() ? scripted[moves.size()] : best;
    if (!contains(legal, next)) {
      ADD_FAILURE() << next << " after" << joined(moves) << " from " << start;
      break;
    }
    moves.push_back(next);
  }
  return pv_castles;
}

}  // namespace

TEST(Chess960Pipes, GameWithCastlesBothWaysHasOnlyLegalMoves) {
  // Both castles in the first moves: White king-side (the king and rook swap f1 and g1),
  // Black queen-side (king f8 to c8, rook e8 to d8), then the engine plays on.
  const std::vector<std::string> scripted = {
      "d2d4", "d7d5", "f1g1", "c8f5", "c1f4", "e7e6", "e2e3", "d8e7", "h1g3", "f8e8",
  };
  engine_t engine;
  open_chess960(&engine);
  const int pv_castles = play_game(&engine, Start, scripted, 24, "go depth 3");
  EXPECT_GT(pv_castles, 0) << "no castle in any pv: the pv text of castles went untested";
  // The castles put king and rook on g1 and f1, c8 and d8.
  EXPECT_EQ(fen_after(Start, scripted),
            "nqkr2rn/ppp1bppp/4p3/3p1b2/3P1B2/4P1N1/PPP2PPP/NQ1BRRK1 w - - 3 1");
  EXPECT_EQ(engine_close(&engine), 0);
}

TEST(Chess960Pipes, EngineGamesFromOtherStartsHaveOnlyLegalMoves) {
  // Kings beside a rook or between close rooks, in both notations; the engine plays
  // both sides with the table kept from move to move, as in a game.
  const char* const starts[] = {
      "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1",
      "rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/RKRNNQBB w KQkq - 0 1",
      "nrkbqrbn/pppppppp/8/8/8/8/PPPPPPPP/NRKBQRBN w FBfb - 0 1",
      "rbbknnqr/pppppppp/8/8/8/8/PPPPPPPP/RBBKNNQR w KQkq - 0 1",
  };
  engine_t engine;
  open_chess960(&engine);
  int pv_castles = 0;
  for (const char* start : starts) pv_castles += play_game(&engine, start, {}, 30, "go nodes 5000");
  EXPECT_GT(pv_castles, 0);
  EXPECT_EQ(engine_close(&engine), 0);
}

TEST(Chess960Pipes, OnlyMoveIsACastleWrittenAsKingTakesRook) {
  // The king on g1 is boxed in; its castle moves only the rook, h1 to f1.
  engine_t engine;
  open_chess960(&engine);
  engine_send(&engine, "position fen k4r2/8/8/8/8/7p/7P/6KR w H - 0 1");
  engine_send(&engine, "go depth 2");
  std::string line;
  ASSERT_TRUE(engine_wait_for(&engine, "bestmove", &line));
  EXPECT_EQ(bestmove_of(line), "g1h1");
  EXPECT_EQ(engine_close(&engine), 0);
}

// A book answer is the info string that names the book move.
bool book_answer(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (line.rfind("info string book move ", 0) == 0) return true;
  }
  return false;
}

TEST(Chess960Pipes, StandardStartUsesNoBookAndCastlesAsKingTakesRook) {
  // The standard start position is one of the Chess960 ones: with the option on, the
  // book (of standard chess) is not asked, and e1h1 is the king-side castle.
  engine_t engine;
  open_chess960(&engine);
  engine_send(&engine, "position startpos");
  engine_send(&engine, "go depth 3");
  std::string line;
  std::vector<std::string> seen;
  ASSERT_TRUE(engine_wait_for(&engine, "bestmove", &line, 10000, &seen));
  EXPECT_FALSE(book_answer(seen));
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const std::string& info) {
    return info.rfind("info depth 3 ", 0) == 0;
  }));
  const std::vector<std::string> moves = {"g1f3", "g8f6", "g2g3", "g7g6", "f1g2", "f8g7", "e1h1"};
  engine_send(&engine, "position startpos moves" + joined(moves));
  engine_send(&engine, "go depth 3");
  ASSERT_TRUE(engine_wait_for(&engine, "bestmove", &line));
  const std::vector<std::string> legal = legal_after(StartFen, moves);
  EXPECT_TRUE(contains(legal, "e8h8"));  // Black to move: White's e1h1 was played
  EXPECT_TRUE(contains(legal, bestmove_of(line))) << line;
  EXPECT_EQ(engine_close(&engine), 0);

  // The same start with the option off is answered from the book, when the build has one.
  if (!std::ifstream("book_small.bin").good()) GTEST_SKIP() << "no book_small.bin here";
  const run_result_t standard = run_engine("position startpos\ngo depth 3\n");
  EXPECT_TRUE(book_answer(split_lines(standard.out))) << standard.out;
}

TEST(Chess960Pipes, OptionOffKeepsTheStandardNotation) {
  // Off: e1g1 castles and e1h1 is no move, so the list ends there; a rook-file castling
  // field is a bad FEN.
  const run_result_t standard = run_engine(
      "setoption name OwnBook value false\n"
      "position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1h1\n"
      "go depth 1\n"
      "position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1g1 e8c8\n"
      "go depth 1\n");
  EXPECT_EQ(standard.status, 0);
  std::vector<std::string> best;
  for (const std::string& line : split_lines(standard.out)) {
    if (line.rfind("bestmove ", 0) == 0) best.push_back(bestmove_of(line));
  }
  ASSERT_EQ(best.size(), 2u);
  // White still to move after the refused e1h1; White again after e1g1 e8c8.
  const std::vector<std::string> white = legal_move_texts("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  EXPECT_TRUE(contains(white, best[0])) << best[0];
  EXPECT_TRUE(contains(legal_move_texts("2kr3r/8/8/8/8/8/8/R4RK1 w - - 2 2"), best[1])) << best[1];

  const run_result_t shredder =
      run_engine("position fen nqbbrkrn/pppppppp/8/8/8/8/PPPPPPPP/NQBBRKRN w GEge - 0 1\n");
  EXPECT_EQ(shredder.status, 1);
  EXPECT_EQ(shredder.err, "board_from_fen(): bad FEN (pos=46)\n");
}
