// The search's parameters, one record that every search thread reads, filled from the
// options at every search start: the switches and margins of the classic search's pruning
// (null move, verification, history pruning, futility, delta pruning, quiescence checks and
// capture pruning), and those of the techniques that the stronger search adds, each of
// which the classic set switches off, so that one search serves both.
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
  // The stronger search's techniques.
  bool use_lmr;            // late move reductions from the log table over depth and move number
  bool use_rfp;            // reverse futility: a node far above beta at low depth returns its value
  int rfp_depth;           // ... at depths up to this
  int rfp_margin;          // ... by this much per ply (less one ply when the side is improving)
  bool use_lmp;            // late move pruning: quiet moves after a count growing with depth
  int lmp_depth;           // ... at depths up to this
  bool use_improving;      // the static value of every node is kept, to tell whether the side
                           // to move is doing better than two plies before
  bool history_gravity;    // quiet moves ordered by history and counter-move history that
                           // saturate, with a malus for the moves tried before a cut-off
  bool null_adaptive;      // the null move only from a static value at or above beta, with a
                           // reduction growing with depth and with that lead
  int null_verify_depth;   // ... its cut-offs verified only from this depth on
  bool use_see_prune;      // moves that lose material by exchange pruned at low depth
  int see_prune_depth;     // ... at depths up to this
  int see_quiet_margin;    // ... a quiet move losing more than this per ply
  int see_capture_margin;  // ... a capture losing more than this per ply
  bool use_iir;            // a cut node without a table move searched one ply shallower
  bool use_correction;     // static values corrected by what searches found for the pawns
  bool check_ext_safe;     // only checks that do not lose material by exchange are extended
  bool use_table_value;    // pruning judges a node by its static value moved to the table's bounds
  int helper_lead;         // depths that a helper thread may search beyond the main thread
  bool helper_results;     // the move played may come from a helper's deeper iteration
};

extern search_params_t SearchParams;

// The parameters for `options`: the search options as they are, and the stronger search's
// techniques on unless "Classic Search" is set.
void search_params_from_options(const search_options_t* options, search_params_t* params);
// SearchParams from SearchOptions (at every search start).
void search_params_read();

enum { LmrDepths = 64, LmrMoves = 64 };
// Plies of reduction for the n-th move (from 0) searched at `depth`, before adjustment.
int lmr_reduction(int depth, int n);
// Quiet moves searched before late move pruning sets in.
int lmp_move_count(int depth, bool improving);
// Plies of reduction of the adaptive null move at `depth` for a static value `lead` above
// beta (lead >= 0): `base` ("NullMove Reduction"), a ply more for every 6 of depth and for
// every 200 of lead, at most 3 for the lead.
int null_reduction_adaptive(int base, int depth, int lead);
