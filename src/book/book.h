// Opening book: a file of 16-byte big-endian entries (key, move, weight, two spare
// fields) sorted by key, read in place. Moves are chosen at random in proportion to
// their weights and matched against the legal moves of the position.
//
// Tools that read books use book_lookup (all entries of one key) on a file they open
// themselves, or book_open_file for the engine's own book state.
#pragma once

#include <cstdint>
#include <cstdio>

#include "board/board.h"

enum { BookEntrySize = 16 };

struct entry_t {
  uint64_t key;
  uint16_t move;  // to-square in bits 0-5, from-square in bits 6-11 (64-indices)
  uint16_t weight;
  uint16_t spare1;
  uint16_t spare2;
};

enum { BookPathSize = 4096 };

extern FILE* BookFile;               // the open book, or null
extern int64_t BookSize;             // whole entries in it
extern char BookPath[BookPathSize];  // the open book's path, absolute when it can be told

// No book open, size 0 (start-up).
void book_startup();
// Opens the engine's book `name` (see book_open_named); no book when it cannot be found.
// The first search reports the outcome (book_report).
void book_open(const char* name);
// Opens the book `name`: an absolute path as given; a relative one in the working folder,
// else next to the running program, else in the installed data folder (found from the
// program's folder, then at the path built in). False when none can be opened.
bool book_open_named(const char* name);
// Sends the "info string" line naming the book opened at initialisation, or saying that
// none was found; only the first call after book_open sends anything.
void book_report();
// Opens `path` as the engine's book (closing any open one); false when it cannot be read
// or is not a regular file.
bool book_open_file(const char* path);
// Closes the engine's book.
void book_close();

// Number of whole entries of an open book file.
int64_t book_entry_count(FILE* file);
// Reads entry n of the file.
void read_entry(FILE* file, entry_t* entry, int64_t n);
// Index of the first entry whose key is not below `key` (entry_count when there is none).
int64_t book_find(FILE* file, int64_t entry_count, uint64_t key);
// Copies up to `capacity` entries with this key, in file order, into `entries`; returns
// how many the book holds for it (which may exceed the capacity).
int book_lookup(FILE* file, int64_t entry_count, uint64_t key, entry_t* entries, int capacity);

// A legal move of `board` chosen from the engine's book, or NoMove.
int book_move_for(board_t* board);
// The same, with the chosen entry's weight and the total weight of the position's entries
// (both 0 when there is no move).
int book_move_weighted(board_t* board, int* weight, int64_t* total_weight);
// The legal move of the position's heaviest entry (the first of equal weights), without a
// random draw; NoMove when the book has none.
int book_move_heaviest(board_t* board);
// The weighted choice among entries: each entry replaces the choice so far with
// probability weight / running total; `random` gives values 0 .. 2^31 - 1.
int book_choose(const entry_t* entries, int count, int (*random)());
