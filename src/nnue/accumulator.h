// The network's first layer, kept per ply. The move maker notes each move's added and
// removed men in an entry of a per-thread stack indexed by the board's key-stack size; the
// evaluation then brings the entry's accumulators up to date from the nearest computed
// entry below it, or refreshes them from the board when that is cheaper or when the chain
// does not lead back to this position (another board, another network). Nothing here is
// in board_t: a board is copied whole, and the accumulators would make it much larger.
#pragma once

#include <cstdint>

#include "board/board.h"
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
  uint8_t add_piece[AccumulatorChangesMax], add_square[AccumulatorChangesMax];  // 12- and 64-index
  uint8_t remove_piece[AccumulatorChangesMax], remove_square[AccumulatorChangesMax];
};

// True while the network evaluates: the move maker notes moves only then.
extern bool AccumulatorNoting;

// The entry of the board's current position (its key-stack size), emptied for a move.
accumulator_entry_t* accumulator_push(const board_t* board);
inline void accumulator_note_add(accumulator_entry_t* entry, int piece12, int square64) {
  entry->add_piece[entry->add_count] = static_cast<uint8_t>(piece12);
  entry->add_square[entry->add_count++] = static_cast<uint8_t>(square64);
}
inline void accumulator_note_remove(accumulator_entry_t* entry, int piece12, int square64) {
  entry->remove_piece[entry->remove_count] = static_cast<uint8_t>(piece12);
  entry->remove_square[entry->remove_count++] = static_cast<uint8_t>(square64);
}

// The slot of the board's position as it stands, without any update (for tests).
const accumulator_entry_t* accumulator_slot(const board_t* board);
// The accumulators of the board's position, brought up to date.
const accumulator_entry_t* accumulator_get(const board_t* board);
// Both perspectives computed from the board's men alone.
void accumulator_refresh(const board_t* board, int16_t values[2][NetworkHiddenMax]);
// The network's output for the accumulators, in centipawns from the side to move's view.
int accumulator_output(const int16_t values[2][NetworkHiddenMax], int turn);
