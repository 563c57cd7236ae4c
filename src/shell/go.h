// The "go" command: its words read into the search's limits, the search, and the best move
// sent at once or held until "stop" or "ponderhit".
#pragma once

#include <cstdint>

#include "board/board.h"
#include "board/move.h"
#include "movegen/list.h"
#include "search/limits.h"

// Reads the words of a "go" line; fatal "parse_go(): missing argument" when a keyword
// that takes a value is the last word.
void go_read(const char* line, go_args_t* args);
// SearchInput.search_moves from the "searchmoves" words that are legal moves on `board`
// (each once); words that are not are dropped.
void go_set_search_moves(const go_args_t* args, board_t* board);
// Carries out the whole command, search included; the best move is sent by send_best_move
// (shell/bestmove.h), at once or when "stop" or "ponderhit" ends the hold.
void parse_go(const char* line);
