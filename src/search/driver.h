// The search driver: a book move when the book has one, otherwise iterative deepening over
// the root search within the depth, time and node limits of SearchInput.
#pragma once

#include "board/board.h"
#include "movegen/list.h"

// Runs the whole search of SearchInput.position; SearchBest holds the result.
void search();
// The bookkeeping after a completed iteration of `depth`: the obvious move (after depth 1),
// the score-drop flags, the previous score, then the depth, time and node limits measured at
// SearchCurrent.elapsed. True when the search is to end here.
bool search_iteration_end(int depth);
// Prepares the root: moves, working board, stopwatch, table date, learning tables, stage
// table, parameters from the options and the root move order.
void search_full_init(list_t* list, board_t* board);
// Reads the pruning and quiescence parameters from the options, each clamped to the
// option's announced range.
void search_read_options();
// An integer option clamped to the "min .. max" of its announced range.
int search_option_int(const char* name);
