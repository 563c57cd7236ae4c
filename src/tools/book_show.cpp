// Showing what a book holds for a position.

#include "tools/book_show.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "board/board.h"
#include "board/fen.h"
#include "movegen/list.h"
#include "movegen/move_gen.h"
#include "tools/tool.h"

namespace {

const char ShowUsage[] = "usage: quillfin-tool book show BOOK [FEN]\n";

// The reverse of put_big_endian: each byte pushes the earlier ones up, so 12 34 gives 0x1234.
uint64_t get_big_endian(const unsigned char* in, int size) {
  uint64_t value = 0;
  for (int i = 0; i < size; i++) value = (value << 8) | in[i];
  return value;
}

}  // namespace

bool book_file_read(const char* path, book_file_t* book) {
  // Everything is reset first, so the same struct can be filled again. After a read error it holds
  // the entries read up to then.
  book->records.clear();
  book->size = 0;
  book->unsorted_at = -1;
  FILE* file = fopen(path, "rb");
  if (file == nullptr) return false;
  unsigned char chunk[BookEntrySize * 4096];
  size_t pending = 0;  // bytes of an entry carried over from the last read
  for (;;) {
    // Fewer bytes than one entry are ever carried over, so there is always room to read and a
    // result of 0 means end of file or an error.
    size_t got = fread(chunk + pending, 1, sizeof(chunk) - pending, file);
    if (got == 0) break;
    book->size += static_cast<int64_t>(got);
    size_t have = pending + got;
    // Rounds down to whole entries: with 16-byte entries, 40 bytes give 32 to decode and 8 to
    // carry over.
    size_t whole = have / BookEntrySize * BookEntrySize;
    for (size_t at = 0; at < whole; at += BookEntrySize) {
      entry_t record = {0, 0, 0, 0, 0};
      record.key = get_big_endian(chunk + at, 8);
      record.move = static_cast<uint16_t>(get_big_endian(chunk + at + 8, 2));
      record.weight = static_cast<uint16_t>(get_big_endian(chunk + at + 10, 2));
      record.spare1 = static_cast<uint16_t>(get_big_endian(chunk + at + 12, 2));
      record.spare2 = static_cast<uint16_t>(get_big_endian(chunk + at + 14, 2));
      // Only the first break in the order is kept. The record is not stored yet, so the current
      // size is its index.
      if (book->unsorted_at < 0 && !book->records.empty() &&
          record.key < book->records.back().key) {
        book->unsorted_at = static_cast<int64_t>(book->records.size());
      }
      book->records.push_back(record);
    }
    pending = have - whole;
    // Moves the cut entry to the front, where the next read completes it. Bytes still pending at
    // the end of the file are dropped but remain in `size`, which lets book_show_main report them.
    memmove(chunk, chunk + whole, pending);
  }
  bool failed = ferror(file) != 0;
  // fclose may change errno, and the caller prints it.
  int saved = errno;
  fclose(file);
  if (failed) {
    errno = saved;
    return false;
  }
  return true;
}

void book_show_position(const book_file_t& book, board_t* board, FILE* out) {
  // Every entry of the key, wherever it stands: an unsorted file is shown as it is.
  std::vector<entry_t> found;
  for (const entry_t& record : book.records) {
    if (record.key == board->key) found.push_back(record);
  }
  // The stable sort leaves entries of equal weight in file order.
  std::stable_sort(found.begin(), found.end(),
                   [](const entry_t& a, const entry_t& b) { return a.weight > b.weight; });
  uint64_t total = 0;
  for (const entry_t& record : found) total += record.weight;
  fprintf(out, "key 0x%016llx: %d %s, total weight %llu\n",
          static_cast<unsigned long long>(board->key), static_cast<int>(found.size()),
          found.size() == 1 ? "entry" : "entries", static_cast<unsigned long long>(total));

  list_t legal;
  gen_legal_moves(&legal, board);
  for (const entry_t& record : found) {
    // The engine plays the first legal move with the stored from- and to-squares.
    bool is_legal = false;
    for (int i = 0; i < legal.count; i++) {
      // The mask leaves out the promotion bits, so a promotion entry counts as legal whichever
      // piece it names.
      if ((legal.moves[i] & 0xFFF) == (record.move & 0xFFF)) is_legal = true;
    }
    char text[8];
    book_move_to_text(record.move, text);
    // The total is 0 when all the weights are, and the test avoids dividing by it. Weights 3 and 1
    // give 75.00% and 25.00%.
    double share = total > 0 ? 100.0 * record.weight / static_cast<double>(total) : 0.0;
    fprintf(out, "%-5s %5u %6.2f%%%s\n", text, static_cast<unsigned>(record.weight), share,
            is_legal ? "" : " not legal");
  }
}

int book_show_main(int argc, char** argv) {
  if (argc < 2) {
    fputs(ShowUsage, stderr);
    return 2;
  }
  const char* path = argv[1];
  std::string fen;
  // An unquoted FEN arrives as several arguments; joining them with blanks makes it equal to a
  // quoted one.
  for (int i = 2; i < argc; i++) {
    if (!fen.empty()) fen += ' ';
    fen += argv[i];
  }

  book_file_t book;
  if (!book_file_read(path, &book)) {
    fprintf(stderr, "book show: cannot read %s: %s\n", path, strerror(errno));
    return 1;
  }
  // Size and order problems are only warnings: the entries that were read are still shown, and
  // stdout holds nothing but the listing.
  if (book.size % BookEntrySize != 0) {
    fprintf(stderr,
            "warning: %s: size %lld is not a multiple of %d; the last %d bytes are ignored\n", path,
            static_cast<long long>(book.size), BookEntrySize,
            static_cast<int>(book.size % BookEntrySize));
  }
  if (book.unsorted_at >= 0) {
    fprintf(stderr,
            "warning: %s: keys are not sorted (entry %lld is smaller than the one before); "
            "the engine's lookup may miss entries\n",
            path, static_cast<long long>(book.unsorted_at));
  }

  // Static because a board is too large to put on the stack lightly. It is filled afresh on every
  // call.
  static board_t board;
  board_from_fen(&board, fen.empty() ? StartFen : fen.c_str());
  book_show_position(book, &board, stdout);
  return 0;
}

int book_main(int argc, char** argv) {
  // The arguments are passed on unshifted, since both subcommands start reading after argv[0].
  if (argc >= 1 && strcmp(argv[0], "build") == 0) return book_build_main(argc, argv);
  if (argc >= 1 && strcmp(argv[0], "show") == 0) return book_show_main(argc, argv);
  return ToolBadUsage;
}
