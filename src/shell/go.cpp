#include "shell/go.h"

#include <cstdlib>
#include <cstring>

#include "base/system.h"
#include "board/colour.h"
#include "movegen/move_legal.h"
#include "search/driver.h"
#include "search/report.h"
#include "search/search.h"
#include "shell/loop.h"
#include "base/option.h"

enum {
  MovesToGoMax = 30,
  MateMovesMax = DepthLimit / 2,  // 2 x 32 - 1 = 63 plies, the deepest iteration
};

// Reads a number in the manner of strtol (0 when the word does not begin with one); out
// of range values stop at the 64-bit limits.
static int64_t read_number(const char* word) { return int64_t(strtoll(word, nullptr, 10)); }

static bool word_is(const char* word, int length, const char* keyword) {
  return int(strlen(keyword)) == length && strncmp(word, keyword, size_t(length)) == 0;
}

void go_read(const char* line, go_args_t* args) {
  memset(args, 0, sizeof *args);

  struct keyword_t {
    const char* name;
    bool* given;
    int64_t* value;
  };
  const keyword_t keywords[] = {
      {"wtime", &args->wtime_given, &args->wtime},
      {"btime", &args->btime_given, &args->btime},
      {"winc", &args->winc_given, &args->winc},
      {"binc", &args->binc_given, &args->binc},
      {"movestogo", &args->movestogo_given, &args->movestogo},
      {"movetime", &args->movetime_given, &args->movetime},
      {"depth", &args->depth_given, &args->depth},
      {"mate", &args->mate_given, &args->mate},
      {"nodes", &args->nodes_given, &args->nodes},
  };

  const char* p = line;
  bool first = true;
  int64_t* pending = nullptr;  // the keyword waiting for its value
  bool in_moves = false;       // after "searchmoves", until the next keyword
  for (;;) {
    while (*p == ' ') p++;
    if (*p == '\0') break;
    const char* word = p;
    while (*p != ' ' && *p != '\0') p++;
    int length = int(p - word);
    if (first) {  // "go" itself
      first = false;
      continue;
    }
    if (pending != nullptr) {
      *pending = read_number(word);
      pending = nullptr;
      continue;
    }
    if (word_is(word, length, "infinite")) {
      args->infinite = true;
      in_moves = false;
      continue;
    }
    if (word_is(word, length, "ponder")) {
      args->ponder = true;
      in_moves = false;
      continue;
    }
    if (word_is(word, length, "searchmoves")) {
      in_moves = true;
      continue;
    }
    bool keyword_found = false;
    for (const keyword_t& keyword : keywords) {
      if (word_is(word, length, keyword.name)) {
        *keyword.given = true;
        pending = keyword.value;
        keyword_found = true;
        break;
      }
    }
    if (keyword_found) {
      in_moves = false;
    } else if (in_moves && length < MoveStringSize && args->searchmoves_count < MoveListCapacity) {
      memcpy(args->searchmoves[args->searchmoves_count], word, size_t(length));
      args->searchmoves[args->searchmoves_count][length] = '\0';
      args->searchmoves_count++;
    }
    // Anything else is skipped.
  }
  if (pending != nullptr) my_fatal("parse_go(): missing argument\n");
}

void go_set_limits(const go_args_t* args, int turn, bool ponder_option, int64_t overhead_ms) {
  search_clear();

  // Depth: "depth" wins over "mate"; both are bounded by the deepest iteration.
  if (args->depth_given && args->depth >= 0) {
    SearchInput.depth_capped = true;
    SearchInput.depth_cap = int(args->depth < DepthLimit - 1 ? args->depth : DepthLimit - 1);
  } else if (args->mate_given && args->mate >= 0) {
    int64_t moves = args->mate < int64_t(MateMovesMax) ? args->mate : int64_t(MateMovesMax);
    SearchInput.depth_capped = true;
    SearchInput.depth_cap = int(2 * moves - 1);
  }

  bool clock_given = turn == SideWhite ? args->wtime_given : args->btime_given;
  int64_t clock_ms = turn == SideWhite ? args->wtime : args->btime;
  bool inc_given = turn == SideWhite ? args->winc_given : args->binc_given;
  int64_t inc_ms = turn == SideWhite ? args->winc : args->binc;

  int moves_to_go = MovesToGoMax;
  if (args->movestogo_given && args->movestogo >= 1 && args->movestogo <= MovesToGoMax) {
    moves_to_go = int(args->movestogo);
  }

  if (args->movetime_given && args->movetime >= 0) {
    int64_t movetime_ms = args->movetime - overhead_ms;
    double move_time = movetime_ms > 0 ? double(movetime_ms) / 1000.0 : 0.0;
    SearchInput.time_capped = true;
    SearchInput.soft_time = 5.0 * move_time;
    SearchInput.hard_time = move_time;
  } else if (clock_given) {
    // The GUI's lag is taken off the clock first. A negative clock (sent after lag)
    // means no time left: answer at once.
    clock_ms -= overhead_ms;
    double t = clock_ms > 0 ? double(clock_ms) / 1000.0 : 0.0;
    double inc = inc_given && inc_ms > 0 ? double(inc_ms) / 1000.0 : 0.0;
    double m = moves_to_go;

    SearchInput.time_capped = true;
    // The most this move may use: all but a second and 5 % of an ample clock, and never
    // less than half of a short one (below 2.22 s), so that a short clock still gets a
    // real search instead of a depth-1 answer.
    double reserve = t * 0.95 - 1.0;
    if (reserve < t * 0.5) reserve = t * 0.5;
    double total = reserve + inc * (m - 1.0);
    double share = total / m;
    if (ponder_option) share *= 1.25;
    double soft = share < reserve ? share : reserve;
    double hard = soft > total * 0.5 ? soft : total * 0.5;
    if (hard > reserve) hard = reserve;
    SearchInput.soft_time = soft;
    SearchInput.hard_time = hard;
  }

  if (args->nodes_given && args->nodes >= 0) {
    SearchInput.nodes_capped = true;
    SearchInput.node_cap = args->nodes;
  }

  if (args->infinite || args->ponder) SearchInput.until_stopped = true;
  SearchInput.pondering = args->ponder;
}

void go_set_search_moves(const go_args_t* args, board_t* board) {
  list_t* moves = &SearchInput.search_moves;
  list_clear(moves);
  for (int i = 0; i < args->searchmoves_count; i++) {
    int move = move_from_text(args->searchmoves[i], board);
    if (move_is_legal(move, board) && !list_contains(moves, move)) list_add(moves, move);
  }
}

void parse_go(const char* line) {
  go_args_t args;
  go_read(line, &args);
  go_set_limits(&args, SearchInput.position.turn, option_get_bool("Ponder"),
                option_get_int("Move Overhead"));
  go_set_search_moves(&args, &SearchInput.position);

  Searching = true;
  Infinite = args.infinite || args.ponder;
  Delay = false;

  search();
  search_update_current();

  Searching = false;
  Delay = Infinite;
  if (!Delay) send_best_move();
}
