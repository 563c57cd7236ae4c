// quillfin-tool match: plays two UCI engines against each other and reports the result
// with its statistics. Each game starts both engines afresh (so that no state, and no
// fault, carries over from one game to the next), plays an opening with both colours,
// and ends by the rules of chess, by a fault of an engine (illegal move, crash, fallen
// flag, no answer) or by adjudication. The games run in threads of their own; a state
// file lets an interrupted match go on where it stopped.
#pragma once

#include "tools/match_args.h"

// Runs the match; returns the exit status: 0 when it is complete or the test decided, 1
// when an engine, the openings or a file cannot be used, 128 + the signal number after
// SIGINT or SIGTERM.
int match_run(const match_config_t* config);
// The subcommand: arguments after "match".
int tool_match(int argc, char** argv);
