/*
 * Defines the search's records and puts them back to their starting values. The thread_local
 * records can only be reset by their own thread, so search_clear covers the shared input and the
 * caller's copies, and another thread has to run search_clear_thread itself. The abort point and
 * thread index are not touched.
 */
#include "search/search.h"

#include "board/move.h"
#include "search/limits.h"
#include "search/threads.h"

search_input_t SearchInput;
thread_local search_info_t SearchInfo;
thread_local search_root_t SearchRoot;
thread_local search_current_t SearchCurrent;
thread_local search_best_t SearchBest;
thread_local search_multipv_t SearchMulti;

void search_clear() {
  limits_clear();
  list_clear(&SearchInput.search_moves);
  search_clear_thread();
  threads_clear_counts();
}

void search_clear_thread() {
  SearchInfo.may_abort = false;
  SearchInfo.stop_requested = false;
  SearchInfo.check_countdown = 10000;
  SearchInfo.check_interval = 10000;
  SearchInfo.last_report = 0.0;

  SearchBest.root_move = NoMove;
  SearchBest.score = 0;
  SearchBest.bound = BoundNone;
  SearchBest.at_depth = 0;
  // The terminator in the first place makes this an empty line, so pv_copy stops at once.
  SearchBest.line[0] = NoMove;

  SearchMulti.width = 1;
  SearchMulti.shown = 1;
  SearchMulti.depth = 0;
  SearchMulti.count = 0;

  SearchRoot.iter_depth = 0;
  SearchRoot.cur_move = NoMove;
  SearchRoot.cur_index = 0;
  SearchRoot.prev_score = 0;
  SearchRoot.dropped = false;
  SearchRoot.dropped_prev = false;
  SearchRoot.best_changed = false;
  SearchRoot.obvious_move = false;
  SearchRoot.stop_pending = false;
  SearchRoot.score_before = 0;
  SearchRoot.last_best = NoMove;
  SearchRoot.stable_iterations = 0;
  SearchRoot.best_move_nodes = 0;
  SearchRoot.iteration_nodes = 0;

  SearchCurrent.sel_depth = 0;
  SearchCurrent.nodes = 0;
  SearchCurrent.total_nodes = 0;
  SearchCurrent.tb_hits = 0;
  SearchCurrent.total_tb_hits = 0;
  SearchCurrent.elapsed = 0.0;
  SearchCurrent.nps = 0.0;
  SearchCurrent.cpu_load = 0.0;
}

// Halves plies into moves: ScoreMate - 1 gives 1, ScoreMate - 3 gives 2, -ScoreMate + 2 gives -1.
// A score of exactly -ScoreMate gives 0, like a centipawn score.
int search_mate_count(int score) {
  if (score < -ScoreEvalMax) return -((score + ScoreMate) / 2);
  if (score > ScoreEvalMax) return (ScoreMate + 1 - score) / 2;
  return 0;
}
