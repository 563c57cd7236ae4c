/*
 * Counts move paths by making and taking back moves on a single board, and runs the three
 * subcommands over one position. Each subcommand strips the Chess960 flag, checks its arguments,
 * sets up the shared ToolBoard from a FEN and prints its answer to stdout. Since they share that
 * board, two of them must not run at once.
 */
#include "tools/perft.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "board/fen.h"
#include "board/move.h"
#include "board/move_do.h"
#include "movegen/list.h"
#include "movegen/move_gen.h"
#include "movegen/move_legal.h"
#include "movegen/see.h"
#include "tools/tool.h"

namespace {

enum { PerftDepthMax = 64, FenTextSize = 4096 };

// Sets the board from the FEN given as the remaining arguments; false when too long.
bool board_from_args(board_t* board, int count, char** args, bool chess960) {
  char fen[FenTextSize];
  if (!tool_join_args(count, args, fen, sizeof fen)) return false;
  board_from_fen(board, fen, chess960);
  return true;
}

// Boards hold a key stack of several thousand entries: keep them off the stack.
board_t ToolBoard;

}  // namespace

// `depth` must not be negative. The board is back in its starting position on return. From the
// start position at depth 2, each of the 20 moves is made and its 20 replies are counted without
// being played, which gives 400. A position without legal moves above the last ply adds 0.
uint64_t perft(board_t* board, int depth) {
  if (depth == 0) return 1;
  // The last ply only needs the number of legal moves, not the moves themselves.
  if (depth == 1) return static_cast<uint64_t>(count_legal_moves(board));
  list_t list;
  gen_legal_moves(&list, board);
  uint64_t nodes = 0;
  for (int i = 0; i < list.count; i++) {
    const int move = list.moves[i];
    undo_t undo;
    move_do(board, move, &undo);
    nodes += perft(board, depth - 1);
    // Needs the same move and undo record as move_do; otherwise the rest of the list would be
    // played from the wrong position.
    move_undo(board, move, &undo);
  }
  return nodes;
}

int tool_perft(int argc, char** argv) {
  const bool chess960 = tool_take_chess960(&argc, &argv);
  int depth = 0;
  if (argc < 1 || !tool_read_int(argv[0], 0, PerftDepthMax, &depth)) return ToolBadUsage;
  board_t* board = &ToolBoard;
  // With the depth alone there is no FEN to join, so the start position is used.
  if (argc == 1) {
    board_from_fen(board, StartFen, chess960);
  } else if (!board_from_args(board, argc - 1, argv + 1, chess960)) {
    return ToolBadUsage;
  }
  move_text_set_chess960(chess960, board);
  // At depth 0 the root is itself the one leaf, so no moves are listed and the total is 1.
  uint64_t total = 1;
  if (depth > 0) {
    total = 0;
    list_t list;
    gen_legal_moves(&list, board);
    for (int i = 0; i < list.count; i++) {
      const int move = list.moves[i];
      undo_t undo;
      move_do(board, move, &undo);
      // The root ply is played here rather than inside perft to get a count per move; at depth 1
      // each move shows 1.
      const uint64_t nodes = perft(board, depth - 1);
      move_undo(board, move, &undo);
      char text[MoveStringSize];
      move_to_string(move, text, sizeof text);
      std::printf("%s: %" PRIu64 "\n", text, nodes);
      total += nodes;
    }
  }
  std::printf("\nNodes searched: %" PRIu64 "\n", total);
  return 0;
}

int tool_key(int argc, char** argv) {
  const bool chess960 = tool_take_chess960(&argc, &argv);
  // There is no default position here, unlike perft: a FEN is required.
  if (argc < 1) return ToolBadUsage;
  board_t* board = &ToolBoard;
  if (!board_from_args(board, argc, argv, chess960)) return ToolBadUsage;
  std::printf("0x%016" PRIx64 "\n", board->key);
  return 0;
}

int tool_see(int argc, char** argv) {
  const bool chess960 = tool_take_chess960(&argc, &argv);
  // The last argument is the move and those before it form the FEN, so at least two are needed.
  if (argc < 2) return ToolBadUsage;
  board_t* board = &ToolBoard;
  if (!board_from_args(board, argc - 1, argv, chess960)) return ToolBadUsage;
  move_text_set_chess960(chess960, board);
  const char* text = argv[argc - 1];
  const int move = move_from_text(text, board);
  // The move has to take up the whole argument, so trailing characters are refused as well as
  // illegal moves. Both checks come before see_move, which is thus given a legal move.
  if (move_text_length(text) != static_cast<int>(std::strlen(text)) ||
      !move_is_legal(move, board)) {
    std::fprintf(stderr, "quillfin-tool see: not a legal move here: %s\n", text);
    return 2;
  }
  std::printf("%d\n", see_move(move, board));
  return 0;
}
