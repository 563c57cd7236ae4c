#include "search/trans.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/system.h"
#include "base/util.h"

trans Trans;

// This thread's count of slots first written in the current search.
static thread_local uint32_t FreshCount = 0;

static const trans_slot_t EmptySlot = {0, 0,          DepthUnset, 0,      DepthUnset,
                                       0, DepthUnset, DepthUnset, -30000, 30000};

// Both halves of the second word, folded into the key check of the first.
static inline uint32_t word_fold(uint64_t word) { return uint32_t(word) ^ uint32_t(word >> 32); }

// The words are read and written with relaxed atomic operations: whole, but unordered.
static inline uint64_t word_load(const uint64_t* word) {
  return __atomic_load_n(word, __ATOMIC_RELAXED);
}
static inline void word_store(uint64_t* word, uint64_t value) {
  __atomic_store_n(word, value, __ATOMIC_RELAXED);
}

// The slot's key check as stored, XOR-ed with its second word.
static inline uint32_t cell_check(uint64_t first, uint64_t second) {
  return uint32_t(first) ^ word_fold(second);
}
static inline int cell_stamp(uint64_t first) { return int(first >> 56); }
static inline int cell_draft(uint64_t first) { return int8_t(uint8_t(first >> 48)); }

static trans_slot_t slot_decode(uint64_t first, uint64_t second) {
  uint64_t words[2] = {first, second};
  trans_slot_t slot;
  memcpy(&slot, words, sizeof slot);
  slot.key_check = cell_check(first, second);
  return slot;
}

static void cell_write(trans_cell_t* cell, const trans_slot_t* slot) {
  uint64_t words[2];
  memcpy(words, slot, sizeof words);
  words[0] ^= word_fold(words[1]);
  word_store(&cell->words[1], words[1]);
  word_store(&cell->words[0], words[0]);
}

static void compute_ages() {
  for (int d = 0; d < 16; d++) Trans.age_of_date[d] = (Trans.search_date - d) & 15;
}

void trans_startup() {
  Trans.entries = nullptr;
  Trans.entry_count = 0;
  Trans.index_mask = 0;
  Trans.search_date = 0;
  compute_ages();
  FreshCount = 0;
  trans_clear();
}

uint32_t trans_slot_count(int megabytes) {
  // Negative and tiny values take the default size; huge ones are capped so that the
  // byte count stays a positive 32-bit number and the mask never outgrows the slots.
  uint64_t target = 16777216;
  if (megabytes > 3) {
    if (megabytes > TransMaxMegabytes) megabytes = TransMaxMegabytes;
    target = uint64_t(megabytes) << 20;
  }
  uint64_t power = 1;
  while (power <= target) power *= 2;
  return uint32_t(power / 32);
}

// The slots on 2 MiB boundaries, marked for huge pages where the system offers them: every
// probe lands on a random slot, and with small pages nearly every one also misses the TLB.
static trans_cell_t* table_alloc(uint64_t bytes) {
  const size_t align = size_t(2) << 20;
  void* memory = nullptr;
  int error = posix_memalign(&memory, align, size_t(bytes));
  if (error != 0) my_fatal("my_malloc(): malloc(): %s\n", strerror(error));
#ifdef MADV_HUGEPAGE
  madvise(memory, size_t(bytes) & ~(align - 1), MADV_HUGEPAGE);  // only a hint
#endif
  return static_cast<trans_cell_t*>(memory);
}

void trans_allocate(int megabytes) {
  if (Trans.entries != nullptr) {
    free(Trans.entries);
    Trans.entries = nullptr;
    Trans.entry_count = 0;
    Trans.index_mask = 0;
  }
  uint32_t slots = trans_slot_count(megabytes);
  Trans.entries = table_alloc(16 * (uint64_t(slots) + 3));
  Trans.entry_count = slots + 3;
  Trans.index_mask = slots - 1;
  trans_clear();
}

void trans_clear() {
  Trans.search_date = 0;
  compute_ages();
  FreshCount = 0;
  for (uint32_t i = 0; i < Trans.entry_count; i++) cell_write(&Trans.entries[i], &EmptySlot);
}

void trans_next_date() {
  Trans.search_date = (Trans.search_date + 1) & 15;
  compute_ages();
  FreshCount = 0;
}

trans_slot_t trans_slot_at(uint32_t index) {
  ASSERT(index < Trans.entry_count);
  const trans_cell_t* cell = &Trans.entries[index];
  return slot_decode(word_load(&cell->words[0]), word_load(&cell->words[1]));
}

uint32_t trans_fresh_count() { return FreshCount; }

void trans_fresh_reset() { FreshCount = 0; }

void trans_store(uint64_t key, int move, int depth, int low, int high) {
  ASSERT(Trans.entries != nullptr);
  ASSERT(depth >= -127 && depth <= 127);
  ASSERT(low >= -32767 && low <= 32767 && high >= -32767 && high <= 32767);
  uint32_t check = uint32_t(key >> 32);
  trans_cell_t* cluster = &Trans.entries[uint32_t(key) & Trans.index_mask];
  int date = Trans.search_date;

  uint64_t first[4];
  for (int i = 0; i < 4; i++) {
    first[i] = word_load(&cluster[i].words[0]);
    uint64_t second = word_load(&cluster[i].words[1]);
    if (cell_check(first[i], second) != check) continue;
    trans_slot_t slot = slot_decode(first[i], second);
    if (slot.stamp != date) {
      FreshCount++;
      slot.stamp = uint8_t(date);
    }
    if (slot.draft < depth) slot.draft = int8_t(depth);
    if (move != 0 && depth >= slot.move_draft) {
      slot.move_draft = int8_t(depth);
      slot.best_move = uint16_t(move);
    }
    if (low > -30000 && depth >= slot.low_draft) {
      slot.low_draft = int8_t(depth);
      slot.low_score = int16_t(low);
    }
    if (high < 30000 && depth >= slot.high_draft) {
      slot.high_draft = int8_t(depth);
      slot.high_score = int16_t(high);
    }
    cell_write(&cluster[i], &slot);
    return;
  }

  // Replace the oldest slot, and among equally old ones the shallowest.
  int chosen = 0;
  int best_score = Trans.age_of_date[cell_stamp(first[0]) & 15] * 256 - cell_draft(first[0]);
  for (int i = 1; i < 4; i++) {
    int score = Trans.age_of_date[cell_stamp(first[i]) & 15] * 256 - cell_draft(first[i]);
    if (score > best_score) {
      chosen = i;
      best_score = score;
    }
  }
  if (cell_stamp(first[chosen]) != date) FreshCount++;
  trans_slot_t slot;
  slot.key_check = check;
  slot.best_move = uint16_t(move);
  slot.stamp = uint8_t(date);
  slot.draft = int8_t(depth);
  slot.move_draft = int8_t(move != 0 ? depth : DepthUnset);
  slot.spare = 0;
  slot.low_draft = int8_t(low > -30000 ? depth : DepthUnset);
  slot.high_draft = int8_t(high < 30000 ? depth : DepthUnset);
  slot.low_score = int16_t(low);
  slot.high_score = int16_t(high);
  cell_write(&cluster[chosen], &slot);
}

bool trans_retrieve(uint64_t key, int* move, int* low_draft, int* high_draft, int* low_score,
                    int* high_score) {
  ASSERT(Trans.entries != nullptr);
  uint32_t check = uint32_t(key >> 32);
  trans_cell_t* cluster = &Trans.entries[uint32_t(key) & Trans.index_mask];
  for (int i = 0; i < 4; i++) {
    uint64_t first = word_load(&cluster[i].words[0]);
    uint64_t second = word_load(&cluster[i].words[1]);
    if (cell_check(first, second) != check) continue;
    trans_slot_t slot = slot_decode(first, second);
    if (slot.stamp != Trans.search_date) {
      // Only the first word changes; the stamp is outside the folded check.
      uint64_t stamped = (first & ~(uint64_t(0xff) << 56)) | (uint64_t(Trans.search_date) << 56);
      word_store(&cluster[i].words[0], stamped);
    }
    *move = slot.best_move;
    *low_draft = slot.low_draft;
    *high_draft = slot.high_draft;
    *low_score = slot.low_score;
    *high_score = slot.high_score;
    return true;
  }
  return false;
}

double trans_hashfull(uint32_t others) {
  if (Trans.entry_count == 0) return 0.0;
  double fresh = double(FreshCount) + double(others);
  // Two threads may both count a slot they stamp at the same moment.
  if (fresh > double(Trans.entry_count)) fresh = double(Trans.entry_count);
  return fresh / double(Trans.entry_count) * 1000.0;
}

int score_to_table(int score, int height) {
  if (score < -29744) return score - height;
  if (score > 29744) return score + height;
  return score;
}

int score_from_table(int score, int height) {
  if (score < -29744) return score + height;
  if (score > 29744) return score - height;
  return score;
}
