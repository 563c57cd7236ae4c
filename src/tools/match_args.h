// The match runner's command line: the two engines (program, name, folder, UCI options,
// time control), the settings both share, the openings, the adjudication rules, the test,
// and the files written. Also the help text that lists every flag.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

enum {
  LimitNone,      // not given yet
  LimitClock,     // a real clock: [MOVES/]BASE[+INC]
  LimitMoveTime,  // a fixed time for every move ("go movetime")
  LimitNodes,
  LimitDepth,
};

struct match_limit_t {
  int kind;
  int moves;             // clock: moves of each period, 0 when the base is for the whole game
  int64_t base_us;       // clock: time of each period; move time: the time of one move
  int64_t increment_us;  // clock: added after each move
  long long nodes;
  int depth;
};

struct match_engine_t {
  std::string name;                                          // empty: the engine's "id name"
  std::vector<std::string> argv;                             // the program and its arguments
  std::string dir;                                           // folder to run it in, or empty
  std::vector<std::pair<std::string, std::string>> options;  // UCI name and value
  match_limit_t limit;
};

enum { OpeningsNone, OpeningsPgn, OpeningsEpd, OpeningsChess960 };

struct match_config_t {
  match_engine_t engines[2];
  int64_t margin_us;        // clock and move time: overrun forgiven before the flag falls
  int64_t move_timeout_us;  // nodes and depth: the longest wait for a move
  std::string openings;     // the file, or empty
  int openings_format;      // OpeningsNone (the standard start), Pgn, Epd or Chess960
  int plies;                // opening moves used at most; -1 for all of them
  int start;                // the first opening played (1 for the first of the file)
  bool random_order;        // openings in an order drawn from `seed`
  bool seed_given;          // `seed` came from the command line, not from the clock
  uint64_t seed;
  bool chess960;  // the games are Chess960: UCI_Chess960 is set on both engines
  int games;
  int concurrency;
  std::string pgn;    // output file, or empty
  std::string log;    // protocol log, or empty
  std::string state;  // the state file to resume and to write, or empty
  int report;         // a status line every `report` pairs
  bool sprt;
  double elo0, elo1, alpha, beta;
  int draw_move_number, draw_moves, draw_score;  // draw adjudication; draw_moves 0 = off
  int resign_moves, resign_score;                // resign adjudication; resign_moves 0 = off
  bool resign_two_sided;                         // both engines must agree, not the loser alone
  std::string tb_path;                           // SyzygyPath for tablebase adjudication
  int max_moves;                  // full moves after which the game is drawn; 0 = no limit
  std::vector<std::string> args;  // the arguments as given, for the state file
};

// Reads the command line of the match subcommand; false with `error` set ("--games:
// expected a whole number from 1 to 1000000, not \"x\"") for bad arguments.
bool match_args_parse(int argc, char** argv, match_config_t* config, std::string* error);
// True when the arguments ask for the help text.
bool match_args_wants_help(int argc, char** argv);
// Every flag with a line of explanation.
void match_args_help(FILE* out);
// "tc=40/1:30+0.5" and the others, as they are written in the PGN TimeControl tag.
std::string match_args_limit_text(const match_limit_t* limit);
