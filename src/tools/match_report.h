// What the match runner prints: a line per finished game, a status line every few pairs,
// and the summary at the end (W-D-L, pentanomial counts, Elo with its interval and LOS,
// each engine's faults, how the games ended, and the test's verdict).
#pragma once

#include <cstdio>
#include <string>

#include "tools/match_args.h"
#include "tools/match_game.h"
#include "tools/match_play.h"
#include "tools/match_stats.h"

// The counts beyond the results: each engine's faults and every kind of ending.
struct match_tally_t {
  int time_losses[2], crashes[2], illegal_moves[2];  // by engine
  int ends[EndNb];
};

void match_report_count(match_tally_t* tally, const match_outcome_t* outcome);
// "game 3/100: dev - base 1-0 (White mates) | W-D-L 2-0-1"
void match_report_game(FILE* out, const match_config_t* config, const std::string names[2],
                       const match_outcome_t* outcome, const match_stats_t* stats);
// "status: 20 games, W-D-L 8-6-6, pentanomial 1-2-4-2-1, Elo +12.3 +/- 40.1, LOS 72.1%"
// and, with a test, its LLR and bounds.
void match_report_status(FILE* out, const match_config_t* config, const match_stats_t* stats);
void match_report_summary(FILE* out, const match_config_t* config, const std::string names[2],
                          const match_stats_t* stats, const match_tally_t* tally);
