// The state file of a match, written as it runs so that an interrupted match can go on:
// the arguments it was started with, the seed of its opening order, and a line per
// finished game with its result and the size of the PGN file after it.
//
//   quillfin-tool match state 1
//   arg --engine
//   ...
//   seed 12345
//   game 0 1 1 -1 1234    (index, result code, end code, culprit, PGN size)
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct match_state_game_t {
  int index;
  int result;  // ResultWhite, ResultBlack or ResultDraw
  int end;
  int culprit;
  long long pgn_size;  // bytes of the PGN file once the game is in it; -1 without a PGN
};

struct match_state_t {
  std::vector<std::string> args;
  uint64_t seed;
  std::vector<match_state_game_t> games;
};

// Reads a state file; false with `error` set when it cannot be read or is not one. A last
// line cut off by an interruption is left out.
bool match_state_read(const char* path, match_state_t* state, std::string* error);
// Writes the head of a new state file (or rewrites one being resumed, with its games);
// null with errno set when it cannot be written.
FILE* match_state_write(const char* path, const match_state_t* state);
// Adds a finished game and flushes it to the file.
void match_state_add(FILE* file, const match_state_game_t* game);
