#include "eval/nnue.h"

#include <cstdio>
#include <cstring>

#include "board/piece.h"
#include "board/square.h"
#include "nnue/simd.h"

bool UseNnue = false;

namespace {

bool UseRequested = false;  // the option's value, kept while there is no network to use

inline const int16_t* feature_row(int perspective, int piece12, int square64) {
  return &Network.feature_weight[network_feature(perspective, piece12, square64) * Network.hidden];
}

// to = from + the changes that `entry` noted (forward: the move made), or to = from - them
// (back: the move taken back), both perspectives. The sums wrap alike both ways, so the
// values taken back are exactly those of a refresh.
void step(const accumulator_entry_t* entry, const accumulator_entry_t* from,
          accumulator_entry_t* to, bool forward) {
  const int add_count = forward ? entry->add_count : entry->remove_count;
  const int sub_count = forward ? entry->remove_count : entry->add_count;
  const uint8_t* add_piece = forward ? entry->add_piece : entry->remove_piece;
  const uint8_t* add_square = forward ? entry->add_square : entry->remove_square;
  const uint8_t* sub_piece = forward ? entry->remove_piece : entry->add_piece;
  const uint8_t* sub_square = forward ? entry->remove_square : entry->add_square;
  for (int side = 0; side < 2; side++) {
    const int16_t* add[AccumulatorChangesMax];
    const int16_t* sub[AccumulatorChangesMax];
    for (int i = 0; i < add_count; i++) add[i] = feature_row(side, add_piece[i], add_square[i]);
    for (int i = 0; i < sub_count; i++) sub[i] = feature_row(side, sub_piece[i], sub_square[i]);
    simd_update(to->values[side], from->values[side], add, add_count, sub, sub_count,
                Network.hidden);
  }
  to->computed = true;
}

// entry = parent + its noted changes.
void apply(const accumulator_entry_t* parent, accumulator_entry_t* entry) {
  step(entry, parent, entry, true);
}

// parent = entry - its noted changes: the move taken back.
void unapply(const accumulator_entry_t* entry, accumulator_entry_t* parent) {
  step(entry, entry, parent, false);
}

}  // namespace

void nnue_init() {
  SimdPath = simd_best();
  network_use_builtin();
  nnue_set_use(UseRequested);  // the option may have been handed down before
}

void nnue_set_use(bool use) {
  UseRequested = use;
  UseNnue = use && Network.hidden > 0;
  AccumulatorNoting = UseNnue;
}

bool nnue_set_eval_file(const char* name, char message[NnueMessageSize]) {
  char error[NetworkErrorSize];
  const bool loaded = network_load(name, error);
  if (loaded) {
    snprintf(message, NnueMessageSize, "network %s (768x%d%s, checksum %016llx)", NetworkName,
             Network.hidden, Network.outputs > 1 ? ", 8 output buckets" : "",
             static_cast<unsigned long long>(Network.checksum));
  } else if (Network.hidden > 0) {
    snprintf(message, NnueMessageSize, "network %s refused: %s; still using %s", name, error,
             NetworkName);
  } else {
    snprintf(message, NnueMessageSize, "network %s refused: %s; no network in use", name, error);
  }
  nnue_set_use(UseRequested);
  return loaded;
}

void nnue_refresh(const board_t* board, int16_t values[2][NetworkHiddenMax]) {
  const int h = Network.hidden;
  for (int side = 0; side < 2; side++) {
    memcpy(values[side], Network.hidden_bias, sizeof(int16_t) * h);
    // A few rows at a time through the same kernel as the updates.
    const int16_t* rows[AccumulatorChangesMax];
    int count = 0;
    for (int colour = 0; colour < 2; colour++) {
      for (const int* list : {board->piece_list[colour], board->pawn_list[colour]}) {
        for (const int* sq = list; *sq != NoSquare; sq++) {
          rows[count++] = feature_row(side, PieceTo12[board->square[*sq]], SquareTo64[*sq]);
          if (count == AccumulatorChangesMax) {
            simd_update(values[side], values[side], rows, count, nullptr, 0, h);
            count = 0;
          }
        }
      }
    }
    if (count > 0) simd_update(values[side], values[side], rows, count, nullptr, 0, h);
  }
}

const accumulator_entry_t* nnue_accumulators(const board_t* board) {
  const int size = board->key_stack_size;
  accumulator_entry_t* top = accumulator_slot(size);
  // Walk down while each entry is this position's ancestor by key, to a computed one.
  int k = size;
  uint64_t key = board->key;
  bool found = false;
  while (k >= 0 && size - k <= NnueWalkMax) {
    const accumulator_entry_t* entry = accumulator_slot(k);
    if (entry->key != key || entry->generation != NetworkGeneration) break;
    if (entry->computed) {
      found = true;
      break;
    }
    if (k == 0 || entry->parent_key != board->key_stack[k - 1]) break;
    key = board->key_stack[--k];
  }
  if (found) {
    for (int j = k + 1; j <= size; j++) apply(accumulator_slot(j - 1), accumulator_slot(j));
    return top;
  }
  // Refresh, and take the line's moves back into the entries down to where the walk
  // stopped: the root's entry is never noted by a move and the search does not evaluate
  // every node on the way to a leaf, so without them the other leaves below would walk
  // back to the same uncomputed entries and refresh as well. Entries k + 1 .. size are
  // this line's; entry k, the position of key `key`, is claimed for it whatever it held
  // (its notes may be another move's, but those of a computed entry are never read).
  accumulator_entry_t* bottom = accumulator_slot(k);
  bottom->key = key;
  bottom->parent_key = k > 0 ? board->key_stack[k - 1] : 0;
  bottom->generation = NetworkGeneration;
  nnue_refresh(board, top->values);
  top->computed = true;
  for (int j = size; j > k; j--) unapply(accumulator_slot(j), accumulator_slot(j - 1));
  return top;
}

int nnue_output(const int16_t values[2][NetworkHiddenMax], int turn, int bucket) {
  const int32_t sum = simd_output(values[turn], values[turn ^ 1], Network.output_weight[bucket],
                                  Network.hidden, Network.qa);
  const int64_t total = int64_t(sum) + Network.output_bias[bucket];
  return static_cast<int>(total * Network.scale / (int64_t(Network.qa) * Network.qb));
}

int nnue_evaluate(const board_t* board) {
  return nnue_output(nnue_accumulators(board)->values, board->turn,
                     network_bucket(Network.outputs, board->total_count));
}
