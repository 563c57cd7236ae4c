#include "book/book.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "base/output.h"
#include "base/system.h"
#include "board/move.h"
#include "movegen/list.h"
#include "movegen/move_gen.h"

FILE* BookFile = nullptr;
int64_t BookSize = 0;
char BookPath[BookPathSize];

// What the first search says about the book: set by book_open, cleared once said.
static bool BookReportPending = false;
static char BookName[BookPathSize];  // "BookFile" as it was when the book was looked for

void book_startup() {
  BookFile = nullptr;
  BookSize = 0;
  BookPath[0] = '\0';
  BookReportPending = false;
}

int64_t book_entry_count(FILE* file) {
  if (fseek(file, 0, SEEK_END) == -1) my_fatal("book_open(): fseek(): %s\n", strerror(errno));
  long size = ftell(file);
  if (size == -1) my_fatal("book_open(): ftell(): %s\n", strerror(errno));
  return int64_t(size) / BookEntrySize;
}

bool book_open_file(const char* path) {
  book_close();
  // Only a regular file can be a book: opening a fifo would wait for a writer, and a
  // directory opens but cannot be read.
  struct stat info;
  if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  FILE* file = fopen(path, "rb");
  if (file == nullptr) return false;
  BookFile = file;
  BookSize = book_entry_count(file);
  char resolved[PATH_MAX];
  snprintf(BookPath, sizeof BookPath, "%s", realpath(path, resolved) != nullptr ? resolved : path);
  return true;
}

// Joins folder and name into `path`; false when the result would not fit.
static bool book_join(char* path, const char* folder, const char* name) {
  int length = snprintf(path, BookPathSize, "%s/%s", folder, name);
  return length >= 0 && length < BookPathSize;
}

enum { BookCandidateMax = 4 };  // working folder, program's folder, data folder twice

// The paths tried for the book `name`, in that order; returns how many were written.
static int book_candidates(const char* name, char paths[BookCandidateMax][BookPathSize]) {
  int count = 0;
  if (name[0] == '\0' || strlen(name) >= BookPathSize) return 0;
  snprintf(paths[count++], BookPathSize, "%s", name);
  if (name[0] == '/') return count;

  // The folder of the running program (symbolic links resolved by the kernel); a GUI
  // rarely starts an engine in it.
  char folder[BookPathSize];
  ssize_t length = readlink("/proc/self/exe", folder, sizeof folder);
  if (length > 0 && length < ssize_t(sizeof folder)) {
    folder[length] = '\0';
    char* slash = strrchr(folder, '/');
    if (slash != nullptr) {
      *slash = '\0';
      if (book_join(paths[count], folder, name)) count++;
#ifdef QUILLFIN_DATA_FROM_BIN
      // The installed data folder seen from the installed program, so that a tree
      // installed under any prefix (or moved whole) finds its own book.
      char data[BookPathSize];
      if (book_join(data, folder, QUILLFIN_DATA_FROM_BIN) && book_join(paths[count], data, name)) {
        count++;
      }
#endif
    }
  }
#ifdef QUILLFIN_DATA_DIR
  if (book_join(paths[count], QUILLFIN_DATA_DIR, name)) count++;  // the prefix the build chose
#endif
  return count;
}

bool book_open_named(const char* name) {
  char paths[BookCandidateMax][BookPathSize];
  int count = book_candidates(name, paths);
  for (int i = 0; i < count; i++) {
    if (book_open_file(paths[i])) return true;
  }
  return false;
}

void book_open(const char* name) {
  snprintf(BookName, sizeof BookName, "%s", name);
  book_open_named(name);
  BookReportPending = true;
}

void book_report() {
  if (!BookReportPending) return;
  BookReportPending = false;
  if (BookFile != nullptr) {
    send("info string book file %s", BookPath);
  } else if (BookName[0] == '\0') {
    send("info string book file not set, playing without a book");
  } else {
    send("info string book file %s not found, playing without a book", BookName);
  }
}

void book_close() {
  if (BookFile != nullptr) fclose(BookFile);
  BookFile = nullptr;
  BookSize = 0;
  BookPath[0] = '\0';
}

static uint64_t read_integer(FILE* file, int size) {
  uint64_t n = 0;
  for (int i = 0; i < size; i++) {
    int b = fgetc(file);
    if (b == EOF) {
      if (feof(file)) my_fatal("read_integer(): fgetc(): EOF reached\n");
      my_fatal("read_integer(): fgetc(): %s\n", strerror(errno));
    }
    n = (n << 8) | uint64_t(b);
  }
  return n;
}

void read_entry(FILE* file, entry_t* entry, int64_t n) {
  // Offsets beyond a long (a 32-bit build) cannot be reached by any book that ftell sized.
  if (fseek(file, long(n * BookEntrySize), SEEK_SET) == -1) {
    my_fatal("read_entry(): fseek(): %s\n", strerror(errno));
  }
  entry->key = read_integer(file, 8);
  entry->move = uint16_t(read_integer(file, 2));
  entry->weight = uint16_t(read_integer(file, 2));
  entry->spare1 = uint16_t(read_integer(file, 2));
  entry->spare2 = uint16_t(read_integer(file, 2));
}

int64_t book_find(FILE* file, int64_t entry_count, uint64_t key) {
  if (entry_count <= 0) return 0;
  int64_t lo = 0;
  int64_t hi = entry_count - 1;
  entry_t entry;
  while (lo < hi) {
    int64_t mid = (lo + hi) / 2;
    read_entry(file, &entry, mid);
    if (entry.key >= key) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  read_entry(file, &entry, lo);
  return entry.key >= key ? lo : entry_count;
}

int book_lookup(FILE* file, int64_t entry_count, uint64_t key, entry_t* entries, int capacity) {
  int count = 0;
  entry_t entry;
  for (int64_t n = book_find(file, entry_count, key); n < entry_count; n++) {
    read_entry(file, &entry, n);
    if (entry.key != key) break;
    if (count < capacity) entries[count] = entry;
    count++;
  }
  return count;
}

// One step of the weighted draw: with the running total (this entry's weight included),
// floor(total * r / 2^31) < weight. The product is taken apart (total = high * 2^31 + low)
// in 64-bit unsigned arithmetic, so no weight sum of a real file can overflow it.
static bool book_draw(uint64_t total, int weight, uint32_t r) {
  uint64_t r31 = r & 0x7FFFFFFFu;
  uint64_t high = total >> 31;
  uint64_t low = total & 0x7FFFFFFFu;
  uint64_t value = high * r31 + ((low * r31) >> 31);
  return value < uint64_t(weight);
}

int book_choose(const entry_t* entries, int count, int (*random)()) {
  uint64_t total = 0;
  int chosen = NoMove;
  for (int i = 0; i < count; i++) {
    total += entries[i].weight;
    if (book_draw(total, entries[i].weight, uint32_t(random()))) chosen = entries[i].move;
  }
  return chosen;
}

// The legal move of `board` whose squares are the stored move's, or NoMove.
static int book_legal_twin(board_t* board, int stored) {
  list_t list;
  gen_legal_moves(&list, board);
  for (int i = 0; i < list.count; i++) {
    if ((list.moves[i] & 0xFFF) == (stored & 0xFFF)) return list.moves[i];
  }
  return NoMove;
}

int book_move_heaviest(board_t* board) {
  if (BookFile == nullptr || BookSize <= 0) return NoMove;
  int best = NoMove;
  int best_weight = 0;
  entry_t entry;
  for (int64_t n = book_find(BookFile, BookSize, board->key); n < BookSize; n++) {
    read_entry(BookFile, &entry, n);
    if (entry.key != board->key) break;
    if (entry.weight <= best_weight) continue;
    int move = book_legal_twin(board, entry.move);
    if (move == NoMove) continue;
    best = move;
    best_weight = entry.weight;
  }
  return best;
}

int book_move_weighted(board_t* board, int* weight, int64_t* total_weight) {
  *weight = 0;
  *total_weight = 0;
  if (BookFile == nullptr || BookSize <= 0) return NoMove;
  uint64_t key = board->key;
  int64_t first = book_find(BookFile, BookSize, key);
  if (first >= BookSize) return NoMove;

  // The draw walks the whole run of this key in file order; nothing is cached.
  uint64_t total = 0;
  int chosen = NoMove;
  int chosen_weight = 0;
  entry_t entry;
  for (int64_t n = first; n < BookSize; n++) {
    read_entry(BookFile, &entry, n);
    if (entry.key != key) break;
    total += entry.weight;
    if (book_draw(total, entry.weight, uint32_t(rand()))) {
      chosen = entry.move;
      chosen_weight = entry.weight;
    }
  }
  if (chosen == NoMove) return NoMove;

  // The stored squares must match a legal move, which brings its own kind bits.
  int move = book_legal_twin(board, chosen);
  if (move != NoMove) {
    *weight = chosen_weight;
    *total_weight = int64_t(total);
  }
  return move;
}

int book_move_for(board_t* board) {
  int weight;
  int64_t total;
  return book_move_weighted(board, &weight, &total);
}
