// Evaluation by the network, and its two settings: whether the engine evaluates with it,
// and which network it uses.
//
// Start-up: nnue_init() picks the kernels for the processor and makes the built-in network
// the one in use.
#pragma once

#include "board/board.h"
#include "nnue/network.h"

// True when the engine evaluates with the network ("Use NNUE").
extern bool UseNnue;

void nnue_init();
// Switches evaluation by the network on or off.
void nnue_set_use(bool use);
// Loads the network of a file, or the built-in one by its name ("EvalFile"); on failure
// the network in use stays. `message` says which network is in use, or why the file was
// refused; returns false for a refusal.
bool nnue_set_eval_file(const char* name, char message[NetworkErrorSize + 300]);
// The network's value of the position, in centipawns from the side to move's view.
int nnue_evaluate(const board_t* board);
