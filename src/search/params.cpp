#include "search/params.h"

search_params_t SearchParams;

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
}

void search_params_read() { search_params_from_options(&SearchOptions, &SearchParams); }
