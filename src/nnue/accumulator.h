// The network's first layer, kept per ply in a per-thread stack indexed by the board's
// key-stack size. The move maker notes in each entry the men its move added and removed,
// with the keys of the position and of its parent; the evaluation (nnue.h) brings entries
// up to date from the nearest computed one below. This header reads no board: the move
// maker includes it, and nothing here is in board_t (a board is copied whole, and the
// accumulators would make it much larger).
#pragma once

#include <cstdint>

#include "nnue/network.h"

enum {
  AccumulatorStackSize = 256,  // a power of two; a deeper line only refreshes more often
  AccumulatorChangesMax = 2,   // men added (or removed) by one move: castling moves two
};

struct accumulator_entry_t {
  alignas(64) int16_t values[2][NetworkHiddenMax];  // per perspective: White, Black
  uint64_t key;                                     // the position's key, and its parent's
  uint64_t parent_key;
  unsigned generation;  // NetworkGeneration when noted; values are for that network
  bool computed;
  uint8_t add_count, remove_count;
  uint8_t add_piece[AccumulatorChangesMax], add_square[AccumulatorChangesMax];  // 12-, 64-index
  uint8_t remove_piece[AccumulatorChangesMax], remove_square[AccumulatorChangesMax];
};

// True while the network evaluates: the move maker notes moves only then.
extern bool AccumulatorNoting;

extern thread_local accumulator_entry_t AccumulatorStack[AccumulatorStackSize];

// The entry of the position at key-stack size `size`.
inline accumulator_entry_t* accumulator_slot(int size) {
  return &AccumulatorStack[size & (AccumulatorStackSize - 1)];
}

// The entry of a position just reached by a move (or a null move), emptied for its notes.
inline accumulator_entry_t* accumulator_push(int size, uint64_t key, uint64_t parent_key) {
  accumulator_entry_t* entry = accumulator_slot(size);
  entry->key = key;
  entry->parent_key = parent_key;
  entry->generation = NetworkGeneration;
  entry->computed = false;
  entry->add_count = 0;
  entry->remove_count = 0;
  return entry;
}

inline void accumulator_note_add(accumulator_entry_t* entry, int piece12, int square64) {
  entry->add_piece[entry->add_count] = static_cast<uint8_t>(piece12);
  entry->add_square[entry->add_count++] = static_cast<uint8_t>(square64);
}

inline void accumulator_note_remove(accumulator_entry_t* entry, int piece12, int square64) {
  entry->remove_piece[entry->remove_count] = static_cast<uint8_t>(piece12);
  entry->remove_square[entry->remove_count++] = static_cast<uint8_t>(square64);
}
