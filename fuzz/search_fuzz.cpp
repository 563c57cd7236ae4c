// The search on any position the FEN reader accepts: the input's first line is a FEN, each
// further line either "depth=N" (1 to 4, default 2) or "Option Name=value", stored as
// "setoption" stores it (the search clamps what it reads). The search runs as "go depth N"
// runs it, with a node limit of a few thousand, and its answer must be a legal move (no
// move only in a position without one), its principal variation a line of legal moves and
// its score on the scale. The transposition table, the killers and the history are kept
// from one input to the next, as in a game: stored moves of other positions then meet
// the tests that must refuse them.
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "board/move.h"
#include "board/move_do.h"
#include "fuzz_support.h"
#include "movegen/list.h"
#include "movegen/move_gen.h"
#include "search/driver.h"
#include "search/report.h"
#include "shell/go.h"

namespace {

enum { TextSize = 512, NodeLimit = 3000, PollInterval = 128, DepthMax = 4 };

bool list_has(const list_t* list, int move) {
  for (int i = 0; i < list->count; i++) {
    if (list->moves[i] == move) return true;
  }
  return false;
}

// Copies the line that starts at data[*pos] (without its newline) and moves past it.
void next_line(const uint8_t* data, size_t size, size_t* pos, char* line) {
  size_t n = 0;
  while (*pos < size && data[*pos] != '\n') {
    if (n < TextSize - 1) line[n++] = char(data[*pos]);
    (*pos)++;
  }
  if (*pos < size) (*pos)++;
  line[n] = '\0';
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Standard input that never has a line: the control check finds nothing to read.
  int silent[2];
  if (pipe(silent) == 0) dup2(silent[0], 0);
  fuzz_engine_tables();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t pos = 0;
  char line[TextSize];
  next_line(data, size, &pos, line);
  board_t* board = &SearchInput.position;
  int error_pos;
  if (!board_from_fen_checked(board, line, &error_pos)) {
    board_from_fen(board, StartFen);  // never leave a half-built board behind
    return 0;
  }

  option_defaults_apply();
  option_store("OwnBook", "false");
  int depth = 2;
  while (pos < size) {
    next_line(data, size, &pos, line);
    char* equal = strchr(line, '=');
    if (equal == nullptr) continue;
    *equal = '\0';
    if (strcmp(line, "depth") == 0) {
      const int n = atoi(equal + 1);
      depth = n < 1 ? 1 : n > DepthMax ? DepthMax : n;
    } else if (option_find(line) != nullptr) {
      option_store(line, equal + 1);
    }
  }
  setoption_hand_down();  // the values stored as they came, as "setoption" hands them down

  go_args_t args;
  memset(&args, 0, sizeof args);
  args.depth_given = true;
  args.depth = depth;
  search_clear();
  limits_from_go(&args, board->turn, false);
  SearchLimits.nodes_capped = true;
  SearchLimits.node_cap = NodeLimit;
  SearchInfo.check_interval = PollInterval;
  SearchInfo.check_countdown = PollInterval;
  Searching = true;
  Infinite = false;
  Delay = false;
  search();
  search_update_current();
  Searching = false;

  list_t legal;
  gen_legal_moves(&legal, board);
  if (legal.count == 0) {
    FUZZ_CHECK(SearchBest.root_move == NoMove);
  } else {
    FUZZ_CHECK(list_has(&legal, SearchBest.root_move));
  }
  FUZZ_CHECK(SearchBest.score >= -ScoreMate && SearchBest.score <= ScoreMate);
  static board_t walk;
  walk = *board;
  for (int i = 0; i < PlyLimit && SearchBest.line[i] != NoMove; i++) {
    gen_legal_moves(&legal, &walk);
    FUZZ_CHECK(list_has(&legal, SearchBest.line[i]));
    move_do_game(&walk, SearchBest.line[i]);
  }
  return 0;
}
