// Shared parts of the fuzz targets: the engine's start-up in its own order, and a check
// that ends the run with a report (libFuzzer keeps the input that caused it).
#pragma once

#include <cstdio>
#include <cstdlib>

#include "board/fen.h"
#include "book/book.h"
#include "search/search.h"
#include "search/trans.h"
#include "shell/loop.h"
#include "shell/setoption.h"
#include "shell/startup.h"

#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)

// Start-up and init as the engine runs them, with the default options and no book: the
// piece-square, material, pawn and evaluation tables are built, the transposition table
// is allocated at the smallest size.
inline void fuzz_engine_tables() {
  static bool done = false;
  if (done) return;
  done = true;
  option_defaults_apply();
  option_store("OwnBook", "false");
  option_store("Hash", "4");
  setoption_hand_down();
  startup_fill_tables();
  startup_reset_state();
  init();
}
