// Move-path enumeration (perft), and the tool subcommands over one position: perft, key
// and see. Each subcommand takes the arguments after its name and returns the exit status
// (ToolBadUsage for bad arguments).
#pragma once

#include <cstdint>

#include "board/board.h"

// Number of leaves of the legal move tree `depth` plies deep.
uint64_t perft(board_t* board, int depth);

// perft [--chess960] DEPTH [FEN]: "MOVE: COUNT" per legal root move in generation order,
// an empty line, then "Nodes searched: N". The start position when FEN is omitted. With
// --chess960 the FEN is read with Chess960 castling and castles are written as the king
// taking its own rook.
int tool_perft(int argc, char** argv);
// key [--chess960] FEN: the position key as 0x and 16 lower-case hex digits.
int tool_key(int argc, char** argv);
// see [--chess960] FEN MOVE: the static exchange value of the legal move in coordinate
// notation (a castle as the king taking its rook with --chess960).
int tool_see(int argc, char** argv);
