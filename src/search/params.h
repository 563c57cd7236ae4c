// The search's parameters, one record that every search thread reads: the switches and
// margins of the techniques that the stronger search adds, each switched off by the classic
// set, so that one search serves both.
#pragma once

struct search_params_t {
  bool use_history;    // the classic history reductions and pruning of late quiet moves
  bool use_lmr;        // late move reductions from the log table over depth and move number
  bool use_rfp;        // reverse futility: a node far above beta at low depth returns its value
  int rfp_depth;       // ... at depths up to this
  int rfp_margin;      // ... by this much per ply (less one ply when the side is improving)
  bool null_adaptive;  // null move only from above beta, its reduction growing with depth and
                       // the lead; verified only at null_verify_depth and deeper
  int null_verify_depth;
  bool use_lmp;   // late move pruning: quiet moves after a count growing with depth
  int lmp_depth;  // ... at depths up to this
  bool use_improving;    // the static value of every node is kept, to tell whether the side
                         // to move is doing better than two plies before
  bool history_gravity;  // quiet moves ordered by history and counter-move history that
                         // saturate, with a malus for the moves tried before a cut-off
};

extern search_params_t SearchParams;

// The classic search's set and the stronger search's.
void search_params_classic(search_params_t* params);
void search_params_strong(search_params_t* params);

enum { LmrDepths = 64, LmrMoves = 64 };
// Plies of reduction for the n-th move (from 0) searched at `depth`, before adjustment.
int lmr_reduction(int depth, int n);
// Quiet moves searched before late move pruning sets in.
int lmp_move_count(int depth, bool improving);
