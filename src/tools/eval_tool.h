// The tool subcommand "eval": the terms of the static evaluation of one position.
#pragma once

#include <cstdio>

#include "board/board.h"

// Builds the evaluation tables from the options' default weights.
void eval_tool_init();
// Writes the terms of the evaluation of `board` (White's view, opening and endgame), the
// phase, the two scales, and as the last line "eval N" with the value for the side to move.
void eval_tool_print(const board_t* board, FILE* out);
// eval [--chess960] [--classic] FEN: the FEN may be given as one argument or as several.
// With the network in use ("Use NNUE") it prints the network's value and the engine's;
// --classic prints the terms of the hand-written evaluation whatever the option says.
int tool_eval(int argc, char** argv);
