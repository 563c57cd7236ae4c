// The "go" command: its limits, the time allocation for the side to move, the search,
// and the best move sent at once or held until "stop" or "ponderhit".
#pragma once

#include <cstdint>

#include "board/board.h"
#include "board/move.h"
#include "movegen/list.h"

// The numbers of one "go" line; a keyword that did not occur is not `given`.
struct go_args_t {
  bool wtime_given, btime_given, winc_given, binc_given, movestogo_given, movetime_given,
      depth_given, mate_given, nodes_given;
  int64_t wtime, btime, winc, binc;  // milliseconds
  int64_t movetime;                  // milliseconds
  int64_t movestogo, depth, mate, nodes;
  bool infinite;
  bool ponder;
  int searchmoves_count;  // the words after "searchmoves", up to the next keyword
  char searchmoves[MoveListCapacity][MoveStringSize];
};

// Reads the words of a "go" line; fatal "parse_go(): missing argument" when a keyword
// that takes a value is the last word.
void go_read(const char* line, go_args_t* args);
// search_clear, then the depth, node and time limits of SearchInput for `turn` to move;
// `overhead_ms` (the GUI's lag, "Move Overhead") is taken off the clock and movetime first.
void go_set_limits(const go_args_t* args, int turn, bool ponder_option, int64_t overhead_ms = 0);
// SearchInput.search_moves from the "searchmoves" words that are legal moves on `board`
// (each once); words that are not are dropped.
void go_set_search_moves(const go_args_t* args, board_t* board);
// Carries out the whole command, search included.
void parse_go(const char* line);
