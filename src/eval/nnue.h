// Evaluation by the network, and its two settings: whether the engine evaluates with it,
// and which network it uses.
//
// Start-up: nnue_init() picks the kernels for the processor and makes the built-in network
// the one in use.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "nnue/accumulator.h"
#include "nnue/network.h"

enum {
  NnueMessageSize = NetworkErrorSize + 300,
  NnueWalkMax = 12,  // beyond this many moves back an update costs about what a refresh does
};

// True when the engine evaluates with the network ("Use NNUE").
extern bool UseNnue;

void nnue_init();
// Switches evaluation by the network on or off (off while there is no network).
void nnue_set_use(bool use);
// Loads the network of a file, or the built-in one by its name ("EvalFile"); on failure
// the network in use stays. `message` says which network is in use, or why the file was
// refused; returns false for a refusal.
bool nnue_set_eval_file(const char* name, char message[NnueMessageSize]);

// Both perspectives' accumulators computed from the board's men alone.
void nnue_refresh(const board_t* board, int16_t values[2][NetworkHiddenMax]);
// The accumulators of the board's position, brought up to date from the nearest computed
// entry below it, or refreshed when the entries do not lead back to this position (another
// board, another network) or lead back too far; a refresh also computes the entries of the
// position's line back to where the walk stopped (at most NnueWalkMax + 1 moves back).
const accumulator_entry_t* nnue_accumulators(const board_t* board);
// The network's output for accumulators through head `bucket` (see network_bucket), in
// centipawns from the side to move's view.
int nnue_output(const int16_t values[2][NetworkHiddenMax], int turn, int bucket);
// The network's value of the position, in centipawns from the side to move's view.
int nnue_evaluate(const board_t* board);
