// The search driver: a book move when the book has one, otherwise iterative deepening over
// the root search within the depth, time and node limits of SearchInput.
#pragma once

#include "board/board.h"
#include "movegen/list.h"

// Runs the whole search of SearchInput.position on the main thread, with the helper
// threads that "Threads" asks for; SearchBest holds the result.
void search();
// A helper thread's search of SearchInput.position from the main thread's ordered
// `root_moves`, with its own records; it ends when the stop flag rises (or after the last
// depth) and reports nothing. `index` (1 ..) varies the depths it searches.
void search_helper(int index, const list_t* root_moves);
// Whether helper `index` leaves out iteration `depth`: the helpers are spread over the
// depths, so that they run ahead of the main thread rather than repeat its work.
bool search_helper_skips(int index, int depth);
// The depth that helper `index` searches after depth `last` while the main thread searches
// `main_depth`: the next depth that it does not leave out, but never more than `lead`
// depths beyond the main thread's; a helper that has got that far searches that depth
// again until the main thread moves on. The classic search keeps its helpers at the main
// thread's depth (lead 0): helpers ahead of it fill the table with bounds from deeper
// searches than its own; its principal-variation nodes, which take no cut-off from the
// table, then keep disagreeing with their null-window searches and re-search them. With
// helpers free to run ahead, a search to a fixed depth took up to a hundred times its nodes
// in one run in six on a queen ending. The stronger search does not show this (the same
// ending at depth 22 with 8 threads took 11.6 to 13.8 million nodes in six runs), and its
// helpers run free.
int search_helper_next_depth(int index, int last, int main_depth, int lead);
// The bookkeeping after a completed iteration of `depth`: the obvious move (after depth 1),
// the score-drop flags, the previous score, then the depth, time and node limits measured at
// SearchCurrent.elapsed. True when the search is to end here.
bool search_iteration_end(int depth);
// Prepares the root: moves, working board, stopwatch, table date, learning tables, stage
// table, parameters from the options and the root move order.
void search_full_init(list_t* list, board_t* board);
