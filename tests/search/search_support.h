// Shared set-up of the in-process search tests: the start-up tables and init as the
// engine runs them, standard input replaced by a silent pipe (so the control check never
// reads end of input and exits), and searches whose protocol lines are captured.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/hash.h"
#include "board/move.h"
#include "board/move_do.h"
#include "board/piece.h"
#include "board/square.h"
#include "book/book.h"
#include "eval/pawn.h"
#include "movegen/attack.h"
#include "movegen/move_gen.h"
#include "search/search.h"
#include "search/sort.h"
#include "search/trans.h"
#include "shell/go.h"
#include "shell/loop.h"
#include "shell/setoption.h"
#include "shell/startup.h"

// Start-up and init once per process, with the book off and the default options but for
// "Classic Search": these tests check the classic search's rules move by move and node by
// node (the stronger search's own tests switch it off).
inline void search_test_startup() {
  static bool done = false;
  if (done) return;
  done = true;
  int silent[2];
  if (pipe(silent) == 0) dup2(silent[0], 0);  // the write end stays open: nothing arrives
  setoption_defaults();
  setoption_apply("OwnBook", "false");
  setoption_apply("Classic Search", "true");
  startup_fill_tables();
  trans_startup();
  book_startup();
  search_clear();
  board_from_fen(&SearchInput.position, StartFen);
  init();
}

// Runs the "go" line on the FEN position from a cleared table and returns the lines the
// engine sent (standard output is captured in a temporary file meanwhile).
inline std::vector<std::string> search_run(const char* fen, const char* go_line) {
  search_test_startup();
  board_from_fen(&SearchInput.position, fen);
  trans_clear();

  fflush(stdout);
  FILE* capture = tmpfile();
  int saved = dup(1);
  dup2(fileno(capture), 1);
  Searching = false;
  Infinite = false;
  Delay = false;
  parse_go(go_line);
  fflush(stdout);
  dup2(saved, 1);
  close(saved);

  std::vector<std::string> lines;
  rewind(capture);
  char buffer[4096];
  while (fgets(buffer, sizeof buffer, capture) != nullptr) {
    std::string line = buffer;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    lines.push_back(line);
  }
  fclose(capture);
  return lines;
}

// The text of a move.
inline std::string move_text(int move) {
  char text[MoveStringSize];
  move_to_string(move, text, sizeof text);
  return text;
}

// Lines that begin with `prefix`.
inline std::vector<std::string> lines_starting(const std::vector<std::string>& lines,
                                               const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line);
  }
  return found;
}
