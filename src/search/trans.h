// Transposition table: clusters of four 16-byte slots, each holding a best move and a
// lower and an upper bound with their depths, aged by a 4-bit search date. The search
// threads share it without locks (see trans_cell_t).
#pragma once

#include <cstdint>

// One slot of the table as its fields: exactly 16 bytes, laid out as the two words of a
// trans_cell_t on a little-endian machine.
struct trans_slot_t {
  uint32_t key_check;  // high 32 bits of the position key
  uint16_t best_move;  // NoMove if none
  int8_t draft;        // greatest depth ever stored for this position
  uint8_t stamp;       // search date of the last write or hit
  int8_t move_draft;   // depth of best_move, DepthUnset if none
  uint8_t spare;       // always 0
  int8_t low_draft;    // depth of low_score, DepthUnset if no lower bound
  int8_t high_draft;   // depth of high_score, DepthUnset if no upper bound
  int16_t low_score;   // lower bound, -30000 for none
  int16_t high_score;  // upper bound, +30000 for none
};
static_assert(sizeof(trans_slot_t) == 16, "a table slot must be 16 bytes");

// One slot as the table stores it: two 64-bit words, each read and written whole, so that
// threads sharing the table never see half of one. The first word holds the key check,
// best move, draft and stamp; the second the move draft, spare byte, bound drafts and
// bounds. The key check is stored XOR-ed with both halves of the second word: a slot whose
// words come from two different writes no longer matches its key, so a slot is found only
// with the bounds of the write that gave it its key and move.
struct alignas(16) trans_cell_t {
  uint64_t words[2];
};
static_assert(sizeof(trans_cell_t) == 16, "a table slot must be 16 bytes");

struct trans {
  trans_cell_t* entries;  // the slots, none until allocated
  uint32_t entry_count;   // N + 3 slots (0 when not allocated)
  uint32_t index_mask;    // N - 1
  int search_date;        // 0..15
  int age_of_date[16];    // (search_date - d) mod 16
};

extern trans Trans;

constexpr int DepthUnset = -128;
// Megabytes accepted by the size rule; larger values are taken as the largest.
constexpr int TransMaxMegabytes = 2047;

// Empty record without slots, then trans_clear.
void trans_startup();
// Frees any old slots and allocates the table for `megabytes` (16 MiB below 4).
void trans_allocate(int megabytes);
// N, the power of two of slots that `megabytes` gives (the table has N + 3 slots).
uint32_t trans_slot_count(int megabytes);
// Date 0, counters 0, every slot empty.
void trans_clear();
// Advances the search date by one (mod 16) and recomputes the ages.
void trans_next_date();
// Stores a move and bounds (low -30000 / high +30000 mean none) at `depth`.
void trans_store(uint64_t key, int move, int depth, int low, int high);
// Starts loading the cluster of `key` into the cache, ahead of a store or retrieve (a
// cluster may straddle two cache lines).
inline void trans_prefetch(uint64_t key) {
  const trans_cell_t* cluster = &Trans.entries[uint32_t(key) & Trans.index_mask];
  __builtin_prefetch(cluster);
  __builtin_prefetch(cluster + 3);
}
// Finds the position; fills the outputs and returns true, or returns false.
bool trans_retrieve(uint64_t key, int* move, int* low_draft, int* high_draft, int* low_score,
                    int* high_score);
// The slot at `index` with its true key check (for inspection; the search never needs it).
trans_slot_t trans_slot_at(uint32_t index);
// Slots that this thread wrote first in the current search (trans_store counts them per
// thread; trans_next_date and trans_clear reset the caller's count).
uint32_t trans_fresh_count();
// Resets this thread's count: a helper thread at the start of its search.
void trans_fresh_reset();
// Slots written in this search, by this thread and the `others` that the other search
// threads counted, per thousand slots of the table (0 without a table, at most 1000).
double trans_hashfull(uint32_t others = 0);

// Mate scores are kept relative to the node in the table.
int score_to_table(int score, int height);
int score_from_table(int score, int height);
