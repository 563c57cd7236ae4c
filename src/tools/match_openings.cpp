#include "tools/match_openings.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "board/board.h"
#include "board/fen.h"
#include "tools/match_game.h"
#include "tools/pgn.h"

namespace {

// xorshift64*: the match's own random numbers, so that a seed gives the same order on
// every machine.
uint64_t random_next(uint64_t* state) {
  *state ^= *state >> 12;
  *state ^= *state << 25;
  *state ^= *state >> 27;
  return *state * 2685821657736338717ULL;
}

bool read_pgn(const match_config_t* config, std::vector<match_opening_t>* openings, int* skipped,
              std::string* error) {
  pgn_reader_t reader;
  if (!pgn_open(&reader, config->openings.c_str())) {
    *error = "cannot open " + config->openings + ": " + strerror(errno);
    return false;
  }
  reader.chess960 = config->chess960;
  pgn_game_t game;
  while (true) {
    const int got = pgn_read_game(&reader, &game);
    if (got == PgnGameNone) break;
    if (got == PgnGameBad) {
      (*skipped)++;
      continue;
    }
    match_opening_t opening;
    opening.fen = game.fen;
    opening.moves = game.moves;
    for (const auto& tag : game.tags) {
      if (tag.first == "ECO" || tag.first == "Opening" || tag.first == "Variation") {
        opening.tags.push_back(tag);
      }
    }
    openings->push_back(opening);
  }
  pgn_close(&reader);
  return true;
}

// An EPD line: the four position fields, then operations; "hmvc N;" and "fmvn N;" give
// the clocks of the FEN (0 and 1 without them).
bool epd_to_fen(const std::string& line, std::string* fen) {
  std::istringstream in(line);
  std::string fields[4];
  for (std::string& field : fields) {
    if (!(in >> field)) return false;
  }
  std::string rest, word, halfmove = "0", fullmove = "1";
  std::getline(in, rest);
  std::istringstream ops(rest);
  while (ops >> word) {
    std::string value;
    if ((word == "hmvc" || word == "fmvn") && ops >> value) {
      if (!value.empty() && value.back() == ';') value.pop_back();
      (word == "hmvc" ? halfmove : fullmove) = value;
    }
  }
  *fen = fields[0] + " " + fields[1] + " " + fields[2] + " " + fields[3] + " " + halfmove + " " +
         fullmove;
  return true;
}

bool read_epd(const match_config_t* config, std::vector<match_opening_t>* openings, int* skipped,
              std::string* error) {
  std::ifstream file(config->openings);
  if (!file) {
    *error = "cannot open " + config->openings + ": " + strerror(errno);
    return false;
  }
  std::string line;
  static match_game_t check;  // a board is 35 kB: off the stack
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    match_opening_t opening;
    if (!epd_to_fen(line, &opening.fen) ||
        !match_game_start(&check, opening.fen, config->chess960)) {
      (*skipped)++;
      continue;
    }
    openings->push_back(opening);
  }
  return true;
}

}  // namespace

std::string match_openings_chess960_fen(int number) {
  char rank[9] = "........";
  auto place = [&rank](int nth_empty, char piece) {
    for (int file = 0; file < 8; file++) {
      if (rank[file] != '.') continue;
      if (nth_empty-- == 0) {
        rank[file] = piece;
        return;
      }
    }
  };
  // The number's digits: light-squared bishop (files b d f h), dark-squared bishop (a c e
  // g), the queen on one of the six empty squares, the knights' pair of the five left,
  // and rook, king, rook on the last three.
  rank[2 * (number % 4) + 1] = 'B';
  number /= 4;
  rank[2 * (number % 4)] = 'B';
  number /= 4;
  place(number % 6, 'Q');
  number /= 6;
  static const int Knights[10][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2},
                                     {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
  place(Knights[number][1], 'N');  // the later square first, so the earlier index holds
  place(Knights[number][0], 'N');
  place(0, 'R');
  place(0, 'K');
  place(0, 'R');
  std::string black = rank;
  for (char& c : black) c = static_cast<char>(c + ('a' - 'A'));
  return black + "/pppppppp/8/8/8/8/PPPPPPPP/" + std::string(rank) + " w KQkq - 0 1";
}

bool match_openings_load(const match_config_t* config, std::vector<match_opening_t>* openings,
                         int* skipped, std::string* error) {
  openings->clear();
  *skipped = 0;
  switch (config->openings_format) {
    case OpeningsNone:
      openings->push_back(match_opening_t());
      break;
    case OpeningsChess960:
      for (int number = 0; number < 960; number++) {
        match_opening_t opening;
        opening.fen = match_openings_chess960_fen(number);
        openings->push_back(opening);
      }
      break;
    case OpeningsEpd:
      if (!read_epd(config, openings, skipped, error)) return false;
      break;
    default:
      if (!read_pgn(config, openings, skipped, error)) return false;
      break;
  }
  if (openings->empty()) {
    *error = config->openings + " holds no opening";
    return false;
  }
  for (match_opening_t& opening : *openings) {
    if (config->plies >= 0 && static_cast<int>(opening.moves.size()) > config->plies) {
      opening.moves.resize(static_cast<size_t>(config->plies));
    }
  }
  const int count = static_cast<int>(openings->size());
  if (config->random_order) {
    uint64_t state = config->seed * 0x9E3779B97F4A7C15ULL + 1;
    if (state == 0) state = 1;  // xorshift never leaves 0
    for (int i = count - 1; i > 0; i--) {
      const int j = static_cast<int>(random_next(&state) % static_cast<uint64_t>(i + 1));
      std::swap((*openings)[i], (*openings)[j]);
    }
  }
  // start=N: the N-th opening comes first, the ones before it come last
  const int first = (config->start - 1) % count;
  std::rotate(openings->begin(), openings->begin() + first, openings->end());
  return true;
}
