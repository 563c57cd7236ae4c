// The engines of a match as processes: started from their settings, brought through the
// handshake (options checked against the ones they announce) to the point where they take
// a game, and named for the PGN and the report.
#pragma once

#include <string>

#include "tools/match_args.h"
#include "tools/match_log.h"
#include "tools/uci_client.h"

enum {
  EngineHandshakeTimeoutUs = 10000000,  // "uciok" and "readyok" must come within this
  EngineSendTimeoutUs = 5000000,        // an engine that reads nothing for this long is dead
};

// Starts the engine and brings it to the point where it takes a game ("ucinewgame" and
// "readyok" included); false with `error` set. `label` names it in the log.
bool match_engine_ready(uci_client_t* client, const match_engine_t* engine, match_log_t* log,
                        const std::string& label, std::string* error);
// Starts each engine once before the match, so that a program that does not run or an
// option it does not know ends the match before it begins, and sets the players' names:
// name= when given, else the engine's "id name", told apart by the settings that differ
// (and " #2") when both are the same. False with `error` set ("engine 2 (dev): ...").
bool match_engine_check(const match_config_t* config, match_log_t* log, std::string names[2],
                        std::string* error);
