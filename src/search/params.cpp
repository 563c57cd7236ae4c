#include "search/params.h"

#include <cmath>

void search_params_classic(search_params_t* params) {
  params->use_history = true;
  params->use_lmr = false;
  params->use_rfp = false;
  params->rfp_depth = 0;
  params->rfp_margin = 0;
  params->null_adaptive = false;
  params->null_verify_depth = 0;
  params->use_lmp = false;
  params->lmp_depth = 0;
  params->use_improving = false;
  params->history_gravity = false;
}

void search_params_strong(search_params_t* params) {
  search_params_classic(params);
}

static search_params_t params_strong() {
  search_params_t params;
  search_params_strong(&params);
  return params;
}

search_params_t SearchParams = params_strong();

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
