/*
 * Turns the words of a "go" line into limits and root moves, runs the search on
 * SearchInput.position and settles when its move goes out. parse_go drives the steps: go_read only
 * fills a go_args_t, then the limits and search moves are set from it, and the search runs inside
 * the call. Searching, Infinite and Delay are shared with the command loop, which clears Infinite
 * on "stop" or "ponderhit" during a search.
 */
#include "shell/go.h"

#include <cstdlib>
#include <cstring>

#include "base/option.h"
#include "base/system.h"
#include "board/colour.h"
#include "movegen/move_legal.h"
#include "search/driver.h"
#include "search/limits.h"
#include "search/report.h"
#include "search/search.h"
#include "shell/bestmove.h"
#include "shell/state.h"

// Reads a number in the manner of strtol (0 when the word does not begin with one); out
// of range values stop at the 64-bit limits.
static int64_t read_number(const char* word) { return int64_t(strtoll(word, nullptr, 10)); }

static bool word_is(const char* word, int length, const char* keyword) {
  // The word is not terminated at its end, so the lengths must agree too: "mate" does not match
  // "mat" or "mates".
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
    // This test comes before the keyword tests, so the word after a value keyword is always its
    // value: "depth infinite" gives depth 0 and leaves infinite unset.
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
      // The length test above leaves room for the terminator; longer words and those beyond the
      // list's capacity are dropped.
      memcpy(args->searchmoves[args->searchmoves_count], word, size_t(length));
      args->searchmoves[args->searchmoves_count][length] = '\0';
      args->searchmoves_count++;
    }
    // Anything else is skipped.
  }
  if (pending != nullptr) my_fatal("parse_go(): missing argument\n");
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
  search_clear();
  limits_from_go(&args, SearchInput.position.turn, option_get_bool("Ponder"),
                 option_get_spin("Move Overhead"));
  go_set_search_moves(&args, &SearchInput.position);

  // From here until the search returns, loop_command refuses "go", "position" and "setoption".
  Searching = true;
  Infinite = args.infinite || args.ponder;
  Delay = false;

  search();
  search_update_current();

  Searching = false;
  // Infinite is still true only if the search ended by itself before "stop" or "ponderhit": the
  // move is then held, and loop_command sends it when one arrives.
  Delay = Infinite;
  if (!Delay) send_best_move();
}
