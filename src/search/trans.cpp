#include "search/trans.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "shell/system.h"
#include "shell/util.h"

trans Trans;

static const trans_slot_t EmptySlot = {0, 0, DepthUnset, 0, DepthUnset, 0, DepthUnset, DepthUnset,
                                       -30000, 30000};

static void compute_ages() {
  for (int d = 0; d < 16; d++) Trans.age_of_date[d] = (Trans.search_date - d) & 15;
}

void trans_startup() {
  Trans.entries = nullptr;
  Trans.entry_count = 0;
  Trans.index_mask = 0;
  Trans.search_date = 0;
  compute_ages();
  Trans.fresh_count = 0;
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
static trans_slot_t* table_alloc(uint64_t bytes) {
  const size_t align = size_t(2) << 20;
  void* memory = nullptr;
  int error = posix_memalign(&memory, align, size_t(bytes));
  if (error != 0) my_fatal("my_malloc(): malloc(): %s\n", strerror(error));
#ifdef MADV_HUGEPAGE
  madvise(memory, size_t(bytes) & ~(align - 1), MADV_HUGEPAGE);  // only a hint
#endif
  return static_cast<trans_slot_t*>(memory);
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
  Trans.fresh_count = 0;
  for (uint32_t i = 0; i < Trans.entry_count; i++) Trans.entries[i] = EmptySlot;
}

void trans_next_date() {
  Trans.search_date = (Trans.search_date + 1) & 15;
  compute_ages();
  Trans.fresh_count = 0;
}

void trans_store(uint64_t key, int move, int depth, int low, int high) {
  ASSERT(Trans.entries != nullptr);
  ASSERT(depth >= -127 && depth <= 127);
  ASSERT(low >= -32767 && low <= 32767 && high >= -32767 && high <= 32767);
  uint32_t check = uint32_t(key >> 32);
  trans_slot_t* cluster = &Trans.entries[uint32_t(key) & Trans.index_mask];

  for (int i = 0; i < 4; i++) {
    trans_slot_t* slot = &cluster[i];
    if (slot->key_check != check) continue;
    if (slot->stamp != Trans.search_date) {
      Trans.fresh_count++;
      slot->stamp = uint8_t(Trans.search_date);
    }
    if (slot->draft < depth) slot->draft = int8_t(depth);
    if (move != 0 && depth >= slot->move_draft) {
      slot->move_draft = int8_t(depth);
      slot->best_move = uint16_t(move);
    }
    if (low > -30000 && depth >= slot->low_draft) {
      slot->low_draft = int8_t(depth);
      slot->low_score = int16_t(low);
    }
    if (high < 30000 && depth >= slot->high_draft) {
      slot->high_draft = int8_t(depth);
      slot->high_score = int16_t(high);
    }
    return;
  }

  // Replace the oldest slot, and among equally old ones the shallowest.
  trans_slot_t* best = &cluster[0];
  int best_score = Trans.age_of_date[best->stamp & 15] * 256 - best->draft;
  for (int i = 1; i < 4; i++) {
    int score = Trans.age_of_date[cluster[i].stamp & 15] * 256 - cluster[i].draft;
    if (score > best_score) {
      best = &cluster[i];
      best_score = score;
    }
  }
  if (best->stamp != Trans.search_date) Trans.fresh_count++;
  best->key_check = check;
  best->best_move = uint16_t(move);
  best->stamp = uint8_t(Trans.search_date);
  best->draft = int8_t(depth);
  best->move_draft = int8_t(move != 0 ? depth : DepthUnset);
  best->low_draft = int8_t(low > -30000 ? depth : DepthUnset);
  best->high_draft = int8_t(high < 30000 ? depth : DepthUnset);
  best->low_score = int16_t(low);
  best->high_score = int16_t(high);
}

bool trans_retrieve(uint64_t key, int* move, int* low_draft, int* high_draft, int* low_score,
                    int* high_score) {
  ASSERT(Trans.entries != nullptr);
  uint32_t check = uint32_t(key >> 32);
  trans_slot_t* cluster = &Trans.entries[uint32_t(key) & Trans.index_mask];
  for (int i = 0; i < 4; i++) {
    trans_slot_t* slot = &cluster[i];
    if (slot->key_check != check) continue;
    if (slot->stamp != Trans.search_date) slot->stamp = uint8_t(Trans.search_date);
    *move = slot->best_move;
    *low_draft = slot->low_draft;
    *high_draft = slot->high_draft;
    *low_score = slot->low_score;
    *high_score = slot->high_score;
    return true;
  }
  return false;
}

double trans_hashfull() {
  if (Trans.entry_count == 0) return 0.0;
  return double(Trans.fresh_count) / double(Trans.entry_count) * 1000.0;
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
