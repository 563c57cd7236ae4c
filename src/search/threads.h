// The helper threads of a parallel search. With "Threads" above 1 the main thread (the one
// that runs the command loop) is joined by helpers that search the same root with their
// own boards, learning tables, stacks and abort points, sharing only the transposition
// table, the options and the stop flag. The helpers say nothing: the main thread applies
// the limits and sends every line, its nodes counting theirs.
#pragma once

#include <cstdint>

#include "base/score.h"
#include "movegen/list.h"

enum {
  ThreadsMax = 256,            // search threads, the main thread included
  HelperCheckInterval = 1024,  // nodes between a helper's looks at the stop flag
};

// Makes the pool hold `count` - 1 helpers (count in 1 .. ThreadsMax), starting or
// ending helpers as needed; only while no search runs. If the system refuses a new
// thread, the pool keeps the helpers it has.
void threads_set_count(int count);
// The search threads that the next search runs with, the main thread included.
int threads_count();

// Starts every helper on SearchInput.position with `root_moves`, the main thread's ordered
// root moves; the caller has prepared the search (table date, options, stage table).
// `node_cap` (-1 for none) is the search's node limit: a helper that finds the reported
// nodes of every thread at it leaves its search, so that the sum stays near the limit even
// when the main thread, which ends the search, waits for a processor.
void threads_start(const list_t* root_moves, int64_t node_cap);
// Raises the stop flag and waits until every helper has left its search. Harmless when no
// helper searches.
void threads_stop();

// Sets the helpers' reported figures to 0 (search_clear, before every search).
void threads_clear_counts();
// Nodes that the helpers have searched in this search, as they last reported them.
int64_t threads_nodes();
// Table slots that the helpers first wrote in this search, as they last reported them.
uint32_t threads_fresh();
// Tree nodes that the helpers answered from the endgame tables, as they last reported them.
int64_t threads_tb_hits();

// The depth of the main thread's iteration in progress (set by the main thread at every
// iteration, read by the helpers).
void threads_set_main_depth(int depth);
int threads_main_depth();

// A helper's last completed iteration: its depth (0 for none yet in this search), score
// with its bound, and line, the root move first and ended by NoMove.
struct helper_result_t {
  int depth;
  int score;
  int bound;
  uint16_t line[PlyLimit];
};
// Helper `index` (1 ..) completed iteration `depth` with `score` (of `bound`) and `line`.
void threads_helper_publish(int index, int depth, int score, int bound, const uint16_t* line);
// Once the helpers have left their search (threads_stop): of the helpers' last completed
// iterations deeper than `depth` with a score of at least `score`, the deepest (the higher
// score between two as deep, the lower index between two alike); nullptr if none.
const helper_result_t* threads_best_result(int depth, int score);

// The main thread's nodes in this search, for the helpers' node-limit test (it reports
// them at every check).
void threads_report_main_nodes(int64_t nodes);
// A helper's periodic check (from search_check): reports its nodes, fresh slots and table
// hits, and tells whether its search should end: the stop flag is up, or the nodes of every
// thread have reached the node limit.
bool threads_helper_check();
