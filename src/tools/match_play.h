// One game of a match between two engine processes: both started afresh, the opening
// played out, then move by move the go command of the mover's time control, its answer
// checked legal against the tool's own move generator, the clocks kept, and the game
// ended by the rules, by an engine's fault (illegal move, crash, flag, no answer) or by
// adjudication (draw, resignation, endgame tables, length).
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "tools/match_args.h"
#include "tools/match_log.h"
#include "tools/match_openings.h"

// What a finished game leaves for the report.
struct match_outcome_t {
  int index;
  bool first_is_white;
  int result;  // ResultWhite, ResultBlack, ResultDraw, or ResultNone when stopped
  int end;
  int culprit;          // engine (0 or 1) whose fault ended the game, -1 when none
  std::string comment;  // the closing comment: how the game ended, in words
  std::string pgn;
};

// What the games share, read-only while they run.
struct match_play_t {
  const match_config_t* config;
  const std::vector<match_opening_t>* openings;  // in play order
  std::string names[2];
  std::string date;               // the PGN Date tag
  match_log_t* log;               // or null
  const std::atomic<bool>* stop;  // raised: the running games end at once, uncounted
  int tablebase_men;              // positions with this many men or fewer are adjudicated
};

// Plays game `index`: opening index / 2 (modulo their number); the first engine is White
// in even games.
void match_play_game(const match_play_t* play, int index, match_outcome_t* outcome);
