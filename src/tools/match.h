// quillfin-tool match: plays two UCI engines against each other and reports the result
// with its statistics. Each game starts both engines afresh (so that no state, and no
// fault, carries over from one game to the next), plays an opening from a PGN file with
// both colours, and ends by the rules of chess, by a fault of an engine (illegal move,
// crash, fallen flag, no answer) or by adjudication.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum { LimitClock, LimitNodes, LimitDepth };

struct match_engine_t {
  std::string command;                                       // shell command line
  std::vector<std::pair<std::string, std::string>> options;  // UCI name and value
};

struct match_config_t {
  match_engine_t engines[2];
  int limit;                // LimitClock, LimitNodes or LimitDepth
  int64_t base_us;          // clock: time of each side at the start
  int64_t increment_us;     // clock: added after each move
  int64_t margin_us;        // clock: overrun forgiven before the flag falls
  long long nodes;          // "go nodes"
  int depth;                // "go depth"
  int64_t move_timeout_us;  // without a clock: the longest wait for a move
  std::string openings;     // PGN file, or empty for the standard start position
  int plies;                // opening moves used at most; -1 for all of them
  int games;
  int concurrency;
  std::string pgn;  // output file, or empty
  bool sprt;
  double elo0, elo1, alpha, beta;
  bool shuffle;  // openings in an order drawn from `seed`, not in file order
  uint64_t seed;
  int draw_move_number, draw_moves, draw_score;  // draw adjudication; draw_moves 0 = off
  int win_moves, win_score;                      // win adjudication; win_moves 0 = off
  int max_moves;  // full moves after which the game is drawn; 0 = no limit
};

// Reads the command line of the match subcommand; false for bad arguments.
bool match_parse_args(int argc, char** argv, match_config_t* config);
// Runs the match; returns the exit status (1 when an engine or the openings cannot be used).
int match_run(const match_config_t* config);
// The subcommand: arguments after "match".
int tool_match(int argc, char** argv);
