// Shared set-up of the board and move-generation tests: the start-up tables (with real
// piece-square values, so that the incremental sums are checked against non-zero data)
// and boards read from FEN text.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/fen.h"
#include "board/move.h"
#include "board/move_do.h"
#include "eval/pst.h"
#include "movegen/list.h"
#include "shell/startup.h"
#include "tools/tool.h"

inline void board_test_tables() {
  static bool done = false;
  if (done) return;
  done = true;
  startup_fill_tables();
  pst_build_weights(256, 256, 256);
}

// A board is too big for comfort on the stack of deep helpers: tests hold it on the heap.
inline std::unique_ptr<board_t> board_make(const std::string& fen) {
  board_test_tables();
  std::unique_ptr<board_t> board(new board_t);
  board_from_fen(board.get(), fen.c_str());
  return board;
}

inline std::string move_text(int move) {
  char text[MoveStringSize];
  move_to_string(move, text, sizeof text);
  return text;
}

// The moves of a list as coordinate texts, in list order.
inline std::vector<std::string> list_texts(const list_t& list) {
  std::vector<std::string> texts;
  for (int i = 0; i < list.count; i++) texts.push_back(move_text(list.moves[i]));
  return texts;
}

// Plays moves given as coordinate text (each must be legal here).
inline void board_play(board_t* board, const std::vector<std::string>& moves) {
  for (const std::string& text : moves) {
    const int move = move_from_text(text.c_str(), board);
    undo_t undo;
    move_do(board, move, &undo);
  }
}

inline std::string fen_of(const board_t* board) {
  char text[128];
  board_to_fen(board, text, sizeof text);
  return text;
}
