#include "search/driver.h"

#include <csetjmp>

#include "base/output.h"
#include "base/system.h"
#include "board/move.h"
#include "board/move_do.h"
#include "book/book.h"
#include "movegen/attack.h"
#include "movegen/move_gen.h"
#include "movegen/move_legal.h"
#include "search/limits.h"
#include "search/options.h"
#include "search/params.h"
#include "search/pvs.h"
#include "search/quiesce.h"
#include "search/report.h"
#include "search/search.h"
#include "search/sort.h"
#include "search/strength.h"
#include "search/threads.h"
#include "search/trans.h"
#include "tb/tb.h"

enum {
  AspirationWindow = 30,
  ObviousMargin = 150,
};

// Square order: origin, then destination, then promotion piece.
static int root_order_key(int move) {
  return (move_from64(move) * 64 + move_to64(move)) * 4 + ((move >> 12) & 3);
}

void search_full_init(list_t* list, board_t* board) {
  SearchRoot.moves = *list;
  SearchCurrent.work_board = *board;
  stopwatch_reset(&SearchCurrent.clock);
  stopwatch_start(&SearchCurrent.clock);
  trans_next_date();
  search_params_read();
  ordering_reset();

  list_t* moves = &SearchRoot.moves;
  for (int i = 0; i < moves->count; i++) {
    moves->values[i] = int16_t(-root_order_key(moves->moves[i]));
  }
  list_sort_values(moves);

  int trans_move = NoMove;
  int low_draft, high_draft, low_score, high_score;
  if (!trans_retrieve(board->key, &trans_move, &low_draft, &high_draft, &low_score, &high_score)) {
    trans_move = NoMove;
  }
  if (moves->count >= 2) {
    for (int i = 0; i < moves->count; i++) {
      moves->values[i] =
          int16_t(move_value(moves->moves[i], &SearchCurrent.work_board, 0, trans_move));
    }
    list_sort_values(moves);
  }
}

// Limits the root list to the moves of "go searchmoves" that are legal here; with none of
// them left every legal move stays.
static void root_limit_to_search_moves(list_t* root) {
  const list_t* wanted = &SearchInput.search_moves;
  if (wanted->count == 0) return;
  list_t kept;
  list_clear(&kept);
  for (int i = 0; i < root->count; i++) {
    int move = root->moves[i];
    if (list_contains(wanted, move)) list_add_value(&kept, move, root->values[i]);
  }
  if (kept.count > 0) *root = kept;
}

// The book's move for the root, or NoMove; a book move outside "go searchmoves" is not
// played. The move is named in an "info string" line with its share of the book's weight.
static int search_book_move() {
  int weight = 0;
  int64_t total = 0;
  int move = book_move_weighted(&SearchInput.position, &weight, &total);
  if (move == NoMove) return NoMove;
  if (SearchInput.search_moves.count > 0 && !list_contains(&SearchInput.search_moves, move)) {
    return NoMove;
  }
  char text[MoveStringSize];
  move_to_string(move, text, sizeof text);
  int share = total > 0 ? int((int64_t(weight) * 100 + total / 2) / total) : 0;
  send("info string book move %s (weight %d%%)", text, share);
  return move;
}

// The move to ponder on after the book move `move`: the book's heaviest reply, else the
// table's move for the position after it when that is legal there; NoMove without one.
static int book_ponder_move(int move) {
  board_t* board = &SearchCurrent.work_board;  // copied afresh by the next search
  *board = SearchInput.position;
  undo_t undo;
  move_do(board, move, &undo);
  int reply = book_move_heaviest(board);
  if (reply != NoMove) return reply;
  int low_draft, high_draft, low_score, high_score;
  if (!trans_retrieve(board->key, &reply, &low_draft, &high_draft, &low_score, &high_score)) {
    return NoMove;
  }
  return move_is_legal(reply, board) ? reply : NoMove;
}

// With the strength limit on, the move to play is drawn from the best lines of the last
// completed iteration (not in infinite analysis, which shows the engine's own choice); a
// line other than the best becomes the best line and is sent. The best line too replaces
// what the search holds: the iteration that the budget cut short may have found another
// move, never compared with the other lines nor shown.
static void search_play_at_strength(const strength_plan_t* plan) {
  bool analysis = SearchLimits.until_stopped && !SearchLimits.pondering;
  if (!plan->limited || analysis || SearchMulti.depth == 0) return;
  int count = SearchMulti.count < plan->width ? SearchMulti.count : plan->width;
  if (count < 2) return;
  int k = strength_choose(SearchMulti.score, count, plan->margin, strength_random);
  if (k == 0 && SearchBest.root_move == SearchMulti.line[0][0]) return;  // the best line stands
  SearchBest.root_move = SearchMulti.line[k][0];
  SearchBest.score = SearchMulti.score[k];
  SearchBest.bound = BoundExact;
  SearchBest.at_depth = SearchMulti.depth;
  pv_copy(SearchBest.line, SearchMulti.line[k]);
  if (k != 0) search_update_best();  // the best line was sent with its iteration
}

// With helpers that run ahead, the move played comes from the deepest iteration that a
// helper completed beyond the main thread's, if its score is at least as good; its line is
// sent as the last one. Not for several lines, a strength level, a fixed depth or a root
// that the endgame tables rank.
static void search_take_helper_result(const strength_plan_t* plan) {
  if (!SearchParams.helper_results || threads_count() < 2 || SearchMulti.width > 1 ||
      plan->limited || SearchLimits.depth_capped || SearchBest.root_move == NoMove ||
      tb_root_value(SearchBest.root_move, 0) != 0) {
    return;
  }
  const helper_result_t* result = threads_best_result(SearchBest.at_depth, SearchBest.score);
  if (result == nullptr) return;
  SearchBest.root_move = result->line[0];
  SearchBest.score = result->score;
  SearchBest.bound = result->bound;
  SearchBest.at_depth = result->depth;
  pv_copy(SearchBest.line, result->line);
  search_update_best();
}

void search() {
  // Several lines for MultiPV, and for the choice of a limited strength.
  strength_plan_t plan = {false, 0, 0, 1};
  if (SearchOptions.limit_strength) plan = strength_plan(SearchOptions.elo);
  int shown = SearchOptions.multipv;
  SearchMulti.shown = shown;
  SearchMulti.width = plan.limited && shown < plan.width ? plan.width : shown;
  SearchMulti.depth = 0;
  SearchMulti.count = 0;

  // A strength level is measured with one thread: it searches alone, whatever "Threads" says.
  threads_set_count(plan.limited ? 1 : SearchOptions.threads);
  if (threads_count() > 1) {
    // The helpers' nodes add up between the main thread's checks: it looks at the input
    // and the limits as often as they look at the stop flag.
    SearchInfo.check_interval = HelperCheckInterval;
    SearchInfo.check_countdown = HelperCheckInterval;
  }

  // Book: the first search that may use it names the book file in use. It is a
  // standard-chess book, so Chess960 games play without it.
  bool own_book = SearchOptions.own_book && !SearchOptions.chess960;
  if (own_book) book_report();
  if (own_book && !SearchLimits.until_stopped && BookFile != nullptr && BookSize > 0) {
    int move = search_book_move();
    if (move != NoMove) {
      // No search line: the info string names the move, and the expected reply (from the
      // book, else from the table) is only the move to ponder on.
      SearchBest.root_move = move;
      SearchBest.line[0] = uint16_t(move);
      SearchBest.line[1] = uint16_t(book_ponder_move(move));
      SearchBest.line[2] = NoMove;
      return;
    }
  }

  if (plan.limited) {
    // A budget below the check interval needs checks that come often enough to keep it.
    if (!SearchLimits.nodes_capped || SearchLimits.node_cap > plan.node_budget) {
      SearchLimits.nodes_capped = true;
      SearchLimits.node_cap = plan.node_budget;
    }
    // Pondering keeps to the budget too (else a level would think without limit on the
    // opponent's time); the move is held until "ponderhit" or "stop".
    if (SearchLimits.pondering) SearchLimits.nodes_bind = true;
    int64_t interval = plan.node_budget / 8;
    if (interval < 64) interval = 64;
    if (interval < SearchInfo.check_interval) {
      SearchInfo.check_interval = int(interval);
      SearchInfo.check_countdown = int(interval);
    }
  }

  gen_legal_moves(&SearchInput.root_list, &SearchInput.position);
  if (SearchInput.root_list.count == 0) {
    // Mated or stalemated: nothing to search, and the best move stays NoMove.
    send("info depth 0 score %s 0", board_is_check(&SearchInput.position) ? "mate" : "cp");
    return;
  }
  root_limit_to_search_moves(&SearchInput.root_list);
  // In the endgame tables: only the moves that keep the best outcome are searched.
  tb_root_filter(&SearchInput.root_list, &SearchInput.position, &SearchCurrent.tb_hits);
  if (SearchInput.root_list.count <= 1) {
    SearchLimits.depth_capped = true;
    SearchLimits.depth_cap = 4;
  }

  if (setjmp(SearchInfo.abort_point) != 0) {
    // Abandoned by search_check: SearchBest keeps the best line found so far. The helpers
    // stop with the main thread, so that their last nodes count in the figures.
    threads_stop();
    search_update_current();
    search_take_helper_result(&plan);
    search_play_at_strength(&plan);
    return;
  }

  search_full_init(&SearchInput.root_list, &SearchInput.position);
  // A pondering or infinite search goes on past its node limit until "stop" or "ponderhit".
  const bool helpers_capped = SearchLimits.nodes_capped && !SearchLimits.until_stopped;
  threads_start(&SearchRoot.moves, helpers_capped ? SearchLimits.node_cap : -1);

  for (int depth = 1; depth < DepthLimit; depth++) {
    threads_set_main_depth(depth);
    send("info depth %d", depth);
    SearchRoot.dropped = false;
    SearchRoot.best_changed = false;
    SearchCurrent.work_board = SearchInput.position;

    if (SearchMulti.width > 1) {
      full_root_multi(depth);
      search_send_multipv();
    } else if (depth == 1) {
      full_root(-ScoreInfinite, ScoreInfinite, 1, true);
    } else {
      full_root(SearchRoot.prev_score - AspirationWindow, SearchRoot.prev_score + AspirationWindow,
                depth, false);
    }

    search_update_current();
    send("info depth %d seldepth %d time %.0f nodes %lld nps %.0f", depth, SearchCurrent.sel_depth,
         SearchCurrent.elapsed * 1000.0, (long long)SearchCurrent.total_nodes, SearchCurrent.nps);

    if (search_iteration_end(depth)) break;
    // While pondering, a strength level still keeps to its node budget.
    if (limits_budget_spent()) break;
  }
  threads_stop();
  search_take_helper_result(&plan);
  search_play_at_strength(&plan);
}

bool search_helper_skips(int index, int depth) {
  // Twenty patterns, repeated for helpers beyond twenty: in group g (g = 1, 2, 3, 4) 2g
  // helpers search g depths in every 2g, each starting at a different phase. The first
  // two search the even and the odd depths.
  int k = (index - 1) % 20;
  int size = 1;
  while (k >= 2 * size) {
    k -= 2 * size;
    size++;
  }
  return ((depth + k) / size) % 2 != 0;
}

int search_helper_next_depth(int index, int last, int main_depth, int lead) {
  int next = last + 1;
  while (next < DepthLimit && search_helper_skips(index, next)) next++;
  int most = main_depth + lead;
  if (most < 1) most = 1;
  return next < most ? next : most;
}

void search_helper(int index, const list_t* root_moves) {
  search_clear_thread();
  SearchInfo.thread_index = index;
  SearchInfo.check_interval = HelperCheckInterval;
  SearchInfo.check_countdown = HelperCheckInterval;
  SearchRoot.moves = *root_moves;
  ordering_reset();
  trans_fresh_reset();

  if (setjmp(SearchInfo.abort_point) != 0) {
    threads_helper_check();
    return;
  }

  bool first = true;
  int depth = 0;
  for (;;) {
    depth = search_helper_next_depth(index, depth, threads_main_depth(), SearchParams.helper_lead);
    if (depth >= DepthLimit) break;
    SearchRoot.dropped = false;
    SearchRoot.best_changed = false;
    SearchCurrent.work_board = SearchInput.position;
    if (first) {
      full_root(-ScoreInfinite, ScoreInfinite, depth, true);
    } else {
      full_root(SearchRoot.prev_score - AspirationWindow, SearchRoot.prev_score + AspirationWindow,
                depth, false);
    }
    first = false;
    SearchRoot.prev_score = SearchBest.score;
    if (SearchParams.helper_results && SearchBest.at_depth == depth) {
      threads_helper_publish(index, depth, SearchBest.score, SearchBest.bound, SearchBest.line);
    }
    if (threads_helper_check()) break;
  }
  threads_helper_check();
}

bool search_iteration_end(int depth) {
  SearchInfo.may_abort = true;
  const list_t* moves = &SearchRoot.moves;
  if (depth == 1) {
    if (moves->count >= 2 && moves->values[0] >= moves->values[1] + ObviousMargin) {
      SearchRoot.obvious_move = true;
    }
  } else {
    SearchRoot.dropped_prev = SearchRoot.dropped;
    SearchRoot.dropped = false;
  }
  SearchRoot.score_before = depth == 1 ? SearchBest.score : SearchRoot.prev_score;
  SearchRoot.prev_score = SearchBest.score;
  if (SearchBest.root_move == SearchRoot.last_best) {
    SearchRoot.stable_iterations++;
  } else {
    SearchRoot.last_best = SearchBest.root_move;
    SearchRoot.stable_iterations = 0;
  }

  limits_after_iteration(depth);

  return SearchInfo.stop_requested || (SearchRoot.stop_pending && !SearchLimits.until_stopped);
}
