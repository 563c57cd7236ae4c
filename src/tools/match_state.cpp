/*
 * Keeps a match's progress in a text file of one record per line, each told apart by its first
 * word. The writer puts down the head, arguments, seed and known games, then match_state_add
 * appends each further game to the same open stream. The reader takes back what they wrote and
 * refuses any other line.
 */
#include "tools/match_state.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

const char StateHead[] = "quillfin-tool match state 1";

}  // namespace

// When a bad line makes it return false, `state` still holds what was read before that line.
bool match_state_read(const char* path, match_state_t* state, std::string* error) {
  std::ifstream file(path);
  if (!file) {
    *error = std::string("cannot read ") + path + ": " + strerror(errno);
    return false;
  }
  state->args.clear();
  state->games.clear();
  state->seed = 0;
  std::string line;
  if (!std::getline(file, line) || line != StateHead) {
    *error = std::string(path) + " is no match state file";
    return false;
  }
  while (std::getline(file, line)) {
    // A cut line may still parse, as with a size of 1234 cut to 12, so it is dropped unread.
    if (file.eof()) break;  // no newline at its end: a line cut off, left out
    // Taken before the word-by-word parsing so that spaces inside an argument survive.
    if (line.compare(0, 4, "arg ") == 0) {
      state->args.push_back(line.substr(4));
      continue;
    }
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "seed" && in >> state->seed) continue;
    match_state_game_t game;
    if (word == "game" &&
        in >> game.index >> game.result >> game.end >> game.culprit >> game.pgn_size) {
      state->games.push_back(game);
      continue;
    }
    *error = std::string(path) + ": a line that a state file does not hold: \"" + line + "\"";
    return false;
  }
  return true;
}

// Opening with "w" empties the file, so when resuming, `state` must already hold all earlier
// games. The caller gets the open stream for match_state_add.
FILE* match_state_write(const char* path, const match_state_t* state) {
  FILE* file = fopen(path, "w");
  if (file == nullptr) return nullptr;
  fprintf(file, "%s\n", StateHead);
  for (const std::string& arg : state->args) fprintf(file, "arg %s\n", arg.c_str());
  fprintf(file, "seed %" PRIu64 "\n", state->seed);
  for (const match_state_game_t& game : state->games) match_state_add(file, &game);
  fflush(file);
  return file;
}

void match_state_add(FILE* file, const match_state_game_t* game) {
  fprintf(file, "game %d %d %d %d %lld\n", game->index, game->result, game->end, game->culprit,
          game->pgn_size);
  fflush(file);
}
