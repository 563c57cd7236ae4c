#include "nnue/nnue.h"

#include <cstdio>

#include "nnue/accumulator.h"
#include "nnue/simd.h"

bool UseNnue = false;

namespace {

bool UseRequested = false;  // the option's value, kept while there is no network to use

}  // namespace

void nnue_init() {
  SimdPath = simd_best();
  network_use_builtin();
}

void nnue_set_use(bool use) {
  // Without a network the design's evaluation stays in use whatever the option says.
  UseRequested = use;
  UseNnue = use && Network.hidden > 0;
  AccumulatorNoting = UseNnue;
}

bool nnue_set_eval_file(const char* name, char message[NetworkErrorSize + 300]) {
  char error[NetworkErrorSize];
  const bool loaded = network_load(name, error);
  if (loaded) {
    snprintf(message, NetworkErrorSize + 300, "network %s (768x%d, checksum %016llx)", NetworkName,
             Network.hidden, static_cast<unsigned long long>(Network.checksum));
  } else if (Network.hidden > 0) {
    snprintf(message, NetworkErrorSize + 300, "network %s refused: %s; still using %s", name, error,
             NetworkName);
  } else {
    snprintf(message, NetworkErrorSize + 300, "network %s refused: %s; no network in use", name,
             error);
  }
  nnue_set_use(UseRequested);
  return loaded;
}

int nnue_evaluate(const board_t* board) {
  const accumulator_entry_t* entry = accumulator_get(board);
  return accumulator_output(entry->values, board->turn);
}
