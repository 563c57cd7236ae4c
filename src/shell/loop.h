// The command loop: the one-time initialisation and the UCI command step with its four
// state flags.
#pragma once

#include <cstdio>

enum {
  LineSize = 65536,  // input line: at most 65535 characters and the terminator
};

extern bool Init;       // init() has run; set once, never cleared
extern bool Searching;  // the command step that received "go" is inside the search
extern bool Infinite;   // the running search must not send "bestmove" by itself
extern bool Delay;      // the last search ended while Infinite was set: bestmove is held

// One-time initialisation of everything that depends on option values; callers test Init.
void init();

// Reads one line from standard input and carries it out; exits with status 0 at end of
// input. Called by main and, for every waiting line, from inside a running search.
void loop_step();

// Reads one command line from `file` into `line` (LineSize bytes), cut at its newline;
// false at end of input. A line longer than LineSize - 1 characters keeps only the words
// that arrived whole (a word split by the limit is dropped) and the rest of that line is
// read and thrown away, so no piece of it is ever taken for a command or a move.
bool loop_read_line(FILE* file, char* line);

// Carries out one command line (without its newline); the text may be modified.
void loop_command(char* line);

// "position ...": sets SearchInput.position from the FEN after "fen " (the start position
// when there is none), then plays the moves after "moves ". The text may be modified.
void loop_position(char* line);
