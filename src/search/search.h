// The search's state: five records (what to search, how it is stopped, the root moves and
// the iteration in progress, the working board with its statistics, and the best line so
// far). What to search is one record that every search thread reads; the other four are
// kept per thread, so that each thread searches with its own board, counters and abort
// point. The main thread's copies are the ones the command loop and the reports read.
#pragma once

#include <csetjmp>
#include <cstdint>

#include "base/score.h"
#include "base/system.h"
#include "board/board.h"
#include "board/move.h"
#include "movegen/list.h"

// What the search is asked to do; filled by "position" and "go" while no search runs (its
// limits are SearchLimits, search/limits.h).
struct search_input_t {
  board_t position;
  list_t root_list;     // legal moves of position, generated at search start
  list_t search_moves;  // go searchmoves: the root is limited to these legal moves (none: all)
};

// How the search is stopped.
struct search_info_t {
  jmp_buf abort_point;  // search_check jumps back here to abandon this thread's search
  int thread_index;     // 0 for the main thread; helpers 1 .. Threads - 1 report nothing
  bool may_abort;       // the first iteration is complete
  bool stop_requested;  // "stop" arrived
  int check_countdown;  // nodes left until the next search_check
  int check_interval;   // 10000
  double last_report;   // elapsed time of the last periodic "info time" line
};

// The root moves and the state of the iteration in progress.
struct search_root_t {
  list_t moves;  // ordered root moves; values are the last iteration's scores
  int iter_depth;
  int cur_move;
  int cur_index;
  int prev_score;     // best score of the last completed iteration
  bool dropped;       // the best score fell by 50 or more in this iteration
  bool dropped_prev;  // dropped as it stood at the end of the last iteration
  bool best_changed;  // a move other than the first took the lead in this iteration
  bool obvious_move;  // after depth 1 the first move led by 150 or more
  bool stop_pending;  // a limit says the search should end
  // For the default search's use of the clock, by this thread's own nodes:
  int score_before;            // best score of the iteration before the last completed one
  int last_best;               // best move of the last completed iteration
  int stable_iterations;       // completed iterations in a row that ended with last_best
  int64_t best_move_nodes;     // nodes spent on the best root move in this iteration
  int64_t iteration_nodes;     // nodes of the last completed iteration (0: not counted)
};

// The working board and the running statistics.
struct search_current_t {
  board_t work_board;
  stopwatch_t clock;
  int sel_depth;
  int64_t nodes;          // this thread's nodes
  int64_t total_nodes;    // every thread's nodes (the helpers' as they last reported them);
                          // refreshed by search_update_current
  int64_t tb_hits;        // tree nodes that this thread answered from the endgame tables
  int64_t total_tb_hits;  // the same for every thread, refreshed with total_nodes
  double elapsed;         // seconds, refreshed by search_update_current
  double nps;
  double cpu_load;  // 0 .. 1
};

// The best root move found so far and its principal variation.
struct search_best_t {
  int root_move;
  int score;
  int bound;
  int at_depth;
  uint16_t line[PlyLimit];  // root_move first, ended by NoMove
};

// The best lines of the last completed iteration when more than one root move is searched
// with an exact score (MultiPV, and the strength limit that chooses among them).
struct search_multipv_t {
  int width;  // root moves that get an exact score each iteration (1: the usual search)
  int shown;  // lines sent per iteration (at most width)
  int depth;  // iteration that produced the lines below; 0 before the first one completes
  int count;  // lines held: width, or fewer when the root has fewer moves
  int score[MoveListCapacity];                // best first
  uint16_t line[MoveListCapacity][PlyLimit];  // root move first, ended by NoMove
};

extern search_input_t SearchInput;
extern thread_local search_info_t SearchInfo;
extern thread_local search_root_t SearchRoot;
extern thread_local search_current_t SearchCurrent;
extern thread_local search_best_t SearchBest;
extern thread_local search_multipv_t SearchMulti;

// Resets the limits (SearchLimits), counters and results before a search (position and root lists,
// the working board and the stopwatch are left alone).
void search_clear();
// The same for the calling thread's own records only (SearchInput is left alone): a
// helper thread at the start of its search.
void search_clear_thread();

// Moves to mate printed for a mate score (positive: the side to move mates), 0 for a
// centipawn score.
int search_mate_count(int score);

// Principal variations are NoMove-terminated move arrays.
// Writes `move` followed by the child's line into `pv`.
inline void pv_cat(uint16_t* pv, int move, const uint16_t* child) {
  pv[0] = uint16_t(move);
  int i = 0;
  while (child[i] != NoMove) {
    pv[i + 1] = child[i];
    i++;
  }
  pv[i + 1] = NoMove;
}

// Copies the line `src` into `dst`.
inline void pv_copy(uint16_t* dst, const uint16_t* src) {
  int i = 0;
  while (src[i] != NoMove) {
    dst[i] = src[i];
    i++;
  }
  dst[i] = NoMove;
}
