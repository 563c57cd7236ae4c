// The command loop: the one-time initialisation and the UCI command step, with its four
// state flags (shell/state.h).
#pragma once

#include <cstdio>

#include "shell/state.h"

enum {
  LineSize = 65536,  // input line: at most 65535 characters and the terminator
};

// One-time initialisation of everything that depends on option values; callers test Init.
void init();

// Reads one line from standard input and carries it out; exits with status 0 at end of
// input. Called by main and, for every waiting line, from inside a running search.
void loop_step();
// The commands that arrive during a search, each carried out as it comes (loop_step) until
// "stop"; the rest waits for the command loop. The search calls it at its control checks.
void loop_serve_input();

// Reads one command line from `file` into `line` (LineSize bytes), cut at its newline;
// false at end of input. A line longer than LineSize - 1 characters keeps only the words
// that arrived whole (a word split by the limit is dropped) and the rest of that line is
// read and thrown away, so no piece of it is ever taken for a command or a move.
bool loop_read_line(FILE* file, char* line);

// Carries out one command line (without its newline); the text may be modified. An
// unknown command, and one that the state does not allow now, get one info string.
void loop_command(char* line);

// "position ...": sets SearchInput.position from the FEN after "fen " (the start position
// when there is none), then plays the moves after "moves ". One info string tells what
// the FEN or the move list loses, or why a FEN is refused before the engine ends on it.
// The text may be modified.
void loop_position(char* line);
