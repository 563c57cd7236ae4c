#include "search/params.h"

#include <cmath>

#include "base/score.h"

// The stronger search's techniques with the values that matches have kept (on), or all
// off: the classic search.
static void params_techniques(search_params_t* params, bool on) {
  if (on) params->use_history = false;  // late move reductions and pruning instead
  params->use_lmr = on;
  params->use_rfp = on;
  params->rfp_depth = on ? 7 : 0;
  params->rfp_margin = on ? 75 : 0;
  params->use_lmp = on;
  params->lmp_depth = on ? 8 : 0;
  params->use_improving = on;
  params->history_gravity = on;
  params->null_adaptive = on;
  params->null_verify_depth = on ? 12 : 0;
  params->use_see_prune = on;
  params->see_prune_depth = on ? 8 : 0;
  params->see_quiet_margin = on ? 60 : 0;
  params->see_capture_margin = on ? 100 : 0;
  params->use_iir = on;
  params->use_correction = on;
  params->check_ext_safe = on;
  params->use_table_value = on;
  // The stronger search's helpers run ahead of the main thread as their depth pattern takes
  // them: the table holds their deeper results when the main thread gets there.
  params->helper_lead = on ? DepthLimit : 0;
  params->helper_results = on;
}

void search_params_from_options(const search_options_t* options, search_params_t* params) {
  params->use_null = options->null_mode != SearchModeNever;
  params->use_null_eval = options->null_mode == SearchModeSome;
  params->null_reduction = options->null_reduction;
  params->use_ver = options->verification_mode != SearchModeNever;
  params->use_ver_endgame = options->verification_mode == SearchModeSome;
  params->ver_reduction = options->verification_reduction;
  params->use_history = options->history_pruning;
  params->history_value = (options->history_threshold * 16384 + 50) / 100;
  params->use_futility = options->futility_pruning;
  params->futility_base = options->futility_base;
  params->futility_step = options->futility_step;
  params->futility_depth = options->futility_depth;
  params->use_delta = options->delta_pruning;
  params->delta_margin = options->delta_margin;
  params->quiet_check_depth = 1 - options->quiescence_check_plies;
  params->use_qcp = options->quiescence_capture_pruning;
  params_techniques(params, !options->classic_search);
}

search_params_t SearchParams;

void search_params_read() { search_params_from_options(&SearchOptions, &SearchParams); }

namespace {

// Reductions grow with the logarithms of depth and move number: a late move at a deep node
// is very likely to fail low, and a shallower search shows it as well.
struct lmr_table_t {
  unsigned char plies[LmrDepths][LmrMoves];
};

lmr_table_t lmr_table_build() {
  lmr_table_t table;
  for (int d = 0; d < LmrDepths; d++) {
    for (int n = 0; n < LmrMoves; n++) {
      double r = d == 0 || n == 0 ? 0.0 : 0.75 + std::log(double(d)) * std::log(double(n)) / 2.25;
      table.plies[d][n] = (unsigned char)(r < 0 ? 0 : int(r));
    }
  }
  return table;
}

const lmr_table_t LmrTable = lmr_table_build();

}  // namespace

int lmr_reduction(int depth, int n) {
  if (depth >= LmrDepths) depth = LmrDepths - 1;
  if (n >= LmrMoves) n = LmrMoves - 1;
  return LmrTable.plies[depth][n];
}

int lmp_move_count(int depth, bool improving) {
  return improving ? 3 + depth * depth : (3 + depth * depth) / 2;
}

int null_reduction_adaptive(int base, int depth, int lead) {
  int by_lead = lead / 200;
  return base + depth / 6 + (by_lead < 3 ? by_lead : 3);
}
