// The search's parameters, one record that every search thread reads, filled from the
// options at every search start: the switches and margins of the null move and its
// verification, history pruning, futility pruning, delta pruning, the quiescence checks and
// capture pruning.
#pragma once

#include "search/options.h"

struct search_params_t {
  bool use_null;         // null-move pruning
  bool use_null_eval;    // ... above a depth only where the static value reaches beta
  int null_reduction;    // ... that depth is null_reduction + 1
  bool use_ver;          // null-move cut-offs verified by a reduced search
  bool use_ver_endgame;  // ... only with at most one piece besides the king
  int ver_reduction;     // ... above this depth, this much shallower
  bool use_history;      // history reductions and pruning of late quiet moves
  int history_value;     // cut-off rate that history pruning compares with (16384 = 100 %)
  bool use_futility;     // futility pruning of quiet moves
  int futility_base;     // ... margin base + depth * step
  int futility_step;
  int futility_depth;  // ... at depths up to this
  bool use_delta;      // delta pruning in the quiescence search
  int delta_margin;
  int quiet_check_depth;  // quiet checks at quiescence depths >= this (0: the first ply)
  bool use_qcp;           // quiescence capture pruning of losing evasions
};

extern search_params_t SearchParams;

// The parameters for `options`.
void search_params_from_options(const search_options_t* options, search_params_t* params);
// SearchParams from SearchOptions (at every search start).
void search_params_read();
