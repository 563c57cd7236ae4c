// The openings of a match: read from a PGN file (games, set up from their FEN tags), from
// an EPD file (one position a line), or made as the 960 Chess960 start positions by their
// numbers; cut to their first plies, and put in the order they are played.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/match_args.h"

struct match_opening_t {
  std::string fen;  // empty for the standard start
  std::vector<uint16_t> moves;
  std::vector<std::pair<std::string, std::string>> tags;  // ECO, Opening, Variation
};

// Reads the openings that `config` names, in play order (the order drawn from
// config->seed when random, then from config->start on); false with `error` set when the
// file cannot be read or holds no opening. `skipped` counts the entries left out.
bool match_openings_load(const match_config_t* config, std::vector<match_opening_t>* openings,
                         int* skipped, std::string* error);
// The FEN of Chess960 start position `number` (0 to 959; 518 is the standard one), with
// castling rights KQkq for its rooks.
std::string match_openings_chess960_fen(int number);
