// Move lists with a parallel array of ordering values.
#pragma once

#include <cstdint>

#include "base/util.h"

enum { MoveListCapacity = 256 };

struct list_t {
  int count;
  uint16_t moves[MoveListCapacity];
  int16_t values[MoveListCapacity];  // one spare slot after the last move is the sort sentinel
};

inline void list_clear(list_t* list) { list->count = 0; }
inline void list_add(list_t* list, int move) {
  ASSERT(list->count < MoveListCapacity - 1);
  list->moves[list->count++] = static_cast<uint16_t>(move);
}
inline void list_add_value(list_t* list, int move, int value) {
  ASSERT(list->count < MoveListCapacity - 1);
  list->moves[list->count] = static_cast<uint16_t>(move);
  list->values[list->count++] = static_cast<int16_t>(value);
}

// Stable sort by decreasing value; equal values keep their order.
void list_sort_values(list_t* list);
bool list_contains(const list_t* list, int move);
