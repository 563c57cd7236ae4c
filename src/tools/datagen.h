// quillfin-tool datagen: training positions for the evaluation network from the engine's
// own games. Each game slot drives one engine process over UCI: a few random legal plies
// from the start position (openings that the first search finds too one-sided are drawn
// again), then both sides played by the engine at a fixed node or depth budget, until
// the rules, an adjudication or the length limit end the game. Quiet positions (not in
// check, best move neither a capture nor a promotion, score within a bound) are kept with
// the search's score and, once the game is over, its result.
//
// Record format (DatagenRecordSize bytes, little-endian, appended to the output file):
//   0-7    occupied squares, a1 = bit 0
//   8-23   a 12-index (PpNnBbRrQqKk = 0..11) per occupied square in ascending square
//          order, two per byte, low nibble first; unused nibbles 0
//   24-25  the search's score in centipawns, int16, from the side to move's view
//   26     the game's result from the side to move's view: 0 loss, 1 draw, 2 win
//   27     side to move: 0 White, 1 Black
//   28     half-move clock (at most 255)
//   29-30  full-move number, uint16
//   31     0
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "board/board.h"

enum { DatagenRecordSize = 32 };

enum { DatagenLoss = 0, DatagenDraw = 1, DatagenWin = 2 };

// A record unpacked: the men by 64-index square (12-index, or -1 for an empty square).
struct datagen_position_t {
  int8_t piece[64];
  int turn;
  int score;   // side to move's view
  int result;  // DatagenLoss, DatagenDraw or DatagenWin for the side to move
  int halfmove_clock;
  int move_number;
};

// The board's men, side to move and clocks; score and result are the caller's.
void datagen_position_from_board(const board_t* board, int score, int result,
                                 datagen_position_t* position);
void datagen_pack(const datagen_position_t* position, uint8_t record[DatagenRecordSize]);
// False for a record that no packing makes: more than 32 men, a bad piece, result or side.
bool datagen_unpack(const uint8_t record[DatagenRecordSize], datagen_position_t* position);

struct datagen_config_t {
  std::string out;                                           // output file, appended to
  std::string engine;                                        // shell command line of the engine
  std::vector<std::pair<std::string, std::string>> options;  // extra UCI options
  long long nodes;                                           // "go nodes" per move, or 0
  int depth;                                                 // "go depth" per move when nodes is 0
  int threads;                                               // game slots, one engine process each
  long long games;      // stop after this many finished games (0: no limit)
  long long positions;  // stop once this many positions are written (0: no limit)
  uint64_t seed;
  int random_plies;                      // random legal plies before the engine plays
  int max_opening_score;                 // openings whose first score exceeds this are drawn again
  int score_limit;                       // positions with a larger score are not kept
  int win_score, win_plies;              // adjudicated a win after this many plies beyond
  int draw_ply, draw_score, draw_plies;  // drawn from ply draw_ply when all stay within
  int max_plies;                         // a game this long is a draw
  int hash_mb;
  int progress_seconds;  // between progress lines
};

// The defaults, with the engine next to the running program.
void datagen_default_config(datagen_config_t* config);
bool datagen_parse_args(int argc, char** argv, datagen_config_t* config);
// Plays the games and appends their positions; returns the exit status.
int datagen_run(const datagen_config_t* config);
// datagen --out FILE [options]
int tool_datagen(int argc, char** argv);
