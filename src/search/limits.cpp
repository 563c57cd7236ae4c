#include "search/limits.h"

#include <algorithm>

#include "board/colour.h"
#include "search/options.h"
#include "search/search.h"

search_limits_t SearchLimits;

enum {
  MovesToGoMax = 30,
  MateMovesMax = DepthLimit / 2,  // 2 x 32 - 1 = 63 plies, the deepest iteration
};

void limits_clear() {
  SearchLimits.until_stopped = false;
  SearchLimits.pondering = false;
  SearchLimits.depth_capped = false;
  SearchLimits.depth_cap = 0;
  SearchLimits.time_capped = false;
  SearchLimits.soft_time = 0.0;
  SearchLimits.hard_time = 0.0;
  SearchLimits.scaled_time = 0.0;
  SearchLimits.nodes_capped = false;
  SearchLimits.node_cap = 0;
  SearchLimits.nodes_bind = false;
}

void limits_from_go(const go_args_t* args, int turn, bool ponder_option, int64_t overhead_ms) {
  limits_clear();
  search_limits_t* limits = &SearchLimits;

  // Depth: "depth" wins over "mate"; both are bounded by the deepest iteration.
  if (args->depth_given && args->depth >= 0) {
    limits->depth_capped = true;
    limits->depth_cap = int(args->depth < DepthLimit - 1 ? args->depth : DepthLimit - 1);
  } else if (args->mate_given && args->mate >= 0) {
    int64_t moves = args->mate < int64_t(MateMovesMax) ? args->mate : int64_t(MateMovesMax);
    limits->depth_capped = true;
    limits->depth_cap = int(2 * moves - 1);
  }

  bool clock_given = turn == SideWhite ? args->wtime_given : args->btime_given;
  int64_t clock_ms = turn == SideWhite ? args->wtime : args->btime;
  bool inc_given = turn == SideWhite ? args->winc_given : args->binc_given;
  int64_t inc_ms = turn == SideWhite ? args->winc : args->binc;

  int moves_to_go = MovesToGoMax;
  if (args->movestogo_given && args->movestogo >= 1 && args->movestogo <= MovesToGoMax) {
    moves_to_go = int(args->movestogo);
  }

  if (args->movetime_given && args->movetime >= 0) {
    int64_t movetime_ms = args->movetime - overhead_ms;
    double move_time = movetime_ms > 0 ? double(movetime_ms) / 1000.0 : 0.0;
    // The default search keeps a tenth of a fixed move time (at most 50 ms) in hand, for
    // the moments when a busy machine delays its answer past the move's last millisecond.
    if (!SearchOptions.classic_search) move_time -= std::min(move_time * 0.1, 0.05);
    limits->time_capped = true;
    limits->soft_time = 5.0 * move_time;
    limits->hard_time = move_time;
  } else if (clock_given) {
    // The GUI's lag is taken off the clock first. A negative clock (sent after lag)
    // means no time left: answer at once.
    clock_ms -= overhead_ms;
    double t = clock_ms > 0 ? double(clock_ms) / 1000.0 : 0.0;
    double inc = inc_given && inc_ms > 0 ? double(inc_ms) / 1000.0 : 0.0;
    double m = moves_to_go;

    limits->time_capped = true;
    // The most this move may use: all but a second and 5 % of an ample clock, and never
    // less than half of a short one (below 2.22 s), so that a short clock still gets a
    // real search instead of a depth-1 answer.
    double reserve = t * 0.95 - 1.0;
    if (reserve < t * 0.5) reserve = t * 0.5;
    double total = reserve + inc * (m - 1.0);
    double share = total / m;
    if (ponder_option) share *= 1.25;
    double soft = share < reserve ? share : reserve;
    double hard = soft > total * 0.5 ? soft : total * 0.5;
    if (hard > reserve) hard = reserve;
    limits->soft_time = soft;
    limits->hard_time = hard;
  }
  limits->scaled_time = limits->soft_time;

  if (args->nodes_given && args->nodes >= 0) {
    limits->nodes_capped = true;
    limits->node_cap = args->nodes;
  }

  if (args->infinite || args->ponder) limits->until_stopped = true;
  limits->pondering = args->ponder;
}

double limits_time_scale(int stable, int drop, double best_share) {
  static const double by_stability[] = {1.6, 1.3, 1.1, 1.0, 0.9, 0.8, 0.75};
  const int most = int(sizeof by_stability / sizeof by_stability[0]) - 1;
  double scale = by_stability[std::min(stable, most)];
  scale *= std::clamp(1.0 + drop / 150.0, 0.85, 1.6);
  if (best_share >= 0.0) scale *= (1.5 - best_share) * 1.4;
  return scale;
}

// The default search with one line stops between iterations once the soft time, scaled by
// how settled the best move looks, is spent; inside an iteration at the hard time, or at
// the scaled time while the first move (the last best) is still being searched.
static void limits_clock_after_iteration_scaled() {
  search_limits_t* limits = &SearchLimits;
  const int64_t total = SearchRoot.iteration_nodes;
  const double share = total > 0 ? double(SearchRoot.best_move_nodes) / double(total) : -1.0;
  const int drop = SearchRoot.score_before - SearchRoot.prev_score;
  double scaled = limits->soft_time * limits_time_scale(SearchRoot.stable_iterations, drop, share);
  limits->scaled_time = std::min(scaled, limits->hard_time);
  double t = SearchCurrent.elapsed;
  if (t >= limits->scaled_time) SearchRoot.stop_pending = true;
  if (t >= limits->soft_time * 0.2 && SearchRoot.obvious_move) SearchRoot.stop_pending = true;
}

// The classic rules: the soft time unless the score dropped, less when the first move led
// by far after depth 1 or when the best move did not change.
static void limits_clock_after_iteration_classic() {
  const search_limits_t* limits = &SearchLimits;
  double t = SearchCurrent.elapsed;
  if (t >= limits->soft_time && !SearchRoot.dropped_prev) SearchRoot.stop_pending = true;
  if (t >= limits->soft_time * 0.2 && SearchRoot.obvious_move) SearchRoot.stop_pending = true;
  if (t >= limits->soft_time * 0.6 && !SearchRoot.dropped_prev && !SearchRoot.best_changed) {
    SearchRoot.stop_pending = true;
  }
}

void limits_after_iteration(int depth) {
  const search_limits_t* limits = &SearchLimits;
  if (limits->depth_capped && depth >= limits->depth_cap) SearchRoot.stop_pending = true;
  if (limits->time_capped) {
    // Several lines (MultiPV, a strength level) keep the classic rules: their time goes to
    // the lines together, and no single move's share or stability says when they are done.
    if (!SearchOptions.classic_search && SearchMulti.width == 1) {
      limits_clock_after_iteration_scaled();
    } else {
      limits_clock_after_iteration_classic();
    }
  }
  if (limits->nodes_capped && SearchCurrent.total_nodes >= limits->node_cap) {
    SearchRoot.stop_pending = true;
  }
}

void limits_in_search() {
  const search_limits_t* limits = &SearchLimits;
  if (limits->depth_capped && SearchRoot.iter_depth > limits->depth_cap) {
    SearchRoot.stop_pending = true;
  }
  if (limits->time_capped) {
    if (SearchCurrent.elapsed >= limits->hard_time) SearchRoot.stop_pending = true;
    const double soft = SearchOptions.classic_search ? limits->soft_time : limits->scaled_time;
    if (SearchCurrent.elapsed >= soft && !SearchRoot.dropped && !SearchRoot.dropped_prev &&
        SearchRoot.cur_index == 0) {
      SearchRoot.stop_pending = true;
    }
  }
  if (limits->nodes_capped && SearchCurrent.total_nodes >= limits->node_cap) {
    SearchRoot.stop_pending = true;
  }
}

bool limits_budget_spent() {
  return SearchLimits.nodes_bind && SearchCurrent.total_nodes >= SearchLimits.node_cap;
}
