/*
 * Sorts a move list in place by insertion from the back, and searches one linearly.
 */
#include "movegen/list.h"

void list_sort_values(list_t* list) {
  const int count = list->count;
  ASSERT(count < MoveListCapacity);
  list->values[count] = -32768;  // sentinel: no value passes it
  for (int i = count - 2; i >= 0; i--) {
    const uint16_t move = list->moves[i];
    const int16_t value = list->values[i];
    int j = i;
    // The tail is already sorted; strict `<` stops at equals, so 5, 9, 5 becomes 9, 5, 5 with the
    // first 5 still ahead.
    for (; value < list->values[j + 1]; j++) {
      list->moves[j] = list->moves[j + 1];
      list->values[j] = list->values[j + 1];
    }
    list->moves[j] = move;
    list->values[j] = value;
  }
}

bool list_contains(const list_t* list, int move) {
  for (int i = 0; i < list->count; i++) {
    // Entries are 16-bit: a wider `move` never matches.
    if (list->moves[i] == move) return true;
  }
  return false;
}
