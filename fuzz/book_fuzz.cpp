// The book reader on arbitrary book files: unsorted keys, zero and huge weights, moves
// with their unused bits set, moves that are not legal, a truncated last entry. The input
// is the file; it is probed from a few positions, several draws each, and every move the
// book gives must be a legal move of the position probed. The lookup of all entries of a
// key (used by the tools) must stay inside the file too.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "board/move.h"
#include "fuzz_support.h"
#include "movegen/list.h"
#include "movegen/move_gen.h"

namespace {

// Positions whose keys the seed books use: the start, after 1.e4, one where both sides
// may castle and an en-passant capture is possible, one with promotions, and one in check.
const char* const Positions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
    "r3k2r/ppp2ppp/8/3pP3/8/8/PPP2PPP/R3K2R w KQkq d6 0 1",
    "3nk3/4P3/8/8/8/8/1p6/4K3 w - - 0 1",
    "4k3/8/8/8/7b/8/8/R3K2R w KQ - 0 1",
};

struct probe_t {
  board_t board;
  list_t legal;
};

probe_t Probes[sizeof Positions / sizeof Positions[0]];

bool list_has(const list_t* list, int move) {
  for (int i = 0; i < list->count; i++) {
    if (list->moves[i] == move) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_engine_tables();
  for (size_t i = 0; i < sizeof Positions / sizeof Positions[0]; i++) {
    board_from_fen(&Probes[i].board, Positions[i]);
    gen_legal_moves(&Probes[i].legal, &Probes[i].board);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The book file: a memory file holding the bytes, opened by its path like any book.
  static int file = -1;
  static char path[64];
  if (file < 0) {
    file = memfd_create("book-fuzz-input", 0);
    FUZZ_CHECK(file >= 0);
    snprintf(path, sizeof path, "/proc/self/fd/%d", file);
  }
  FUZZ_CHECK(ftruncate(file, 0) == 0);
  FUZZ_CHECK(pwrite(file, data, size, 0) == ssize_t(size));

  FUZZ_CHECK(book_open_file(path));
  FUZZ_CHECK(BookSize == int64_t(size / BookEntrySize));
  srand(uint32_t(size));
  for (probe_t& probe : Probes) {
    for (int draw = 0; draw < 4; draw++) {
      const int move = book_move_for(&probe.board);
      if (move != NoMove) FUZZ_CHECK(list_has(&probe.legal, move));
    }
    entry_t entries[8];
    const int found = book_lookup(BookFile, BookSize, probe.board.key, entries, 8);
    FUZZ_CHECK(found >= 0 && found <= BookSize);
    for (int i = 0; i < found && i < 8; i++) FUZZ_CHECK(entries[i].key == probe.board.key);
  }
  book_close();
  return 0;
}
