// `quillfin-tool book show BOOK [FEN]`: the entries a book holds for one position.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "board/board.h"
#include "tools/book_build.h"

// What a book file holds, read whole.
struct book_file_t {
  std::vector<entry_t> records;  // every whole entry, in file order
  int64_t size;                  // file size in bytes
  int64_t unsorted_at;           // first entry whose key is smaller than the one before, or -1
};

// Reads every entry of the book; false with errno set when it cannot be read.
bool book_file_read(const char* path, book_file_t* book);

// Writes the entries of the position with the given key to `out`, largest weight first,
// each with its share of the total; `board` (the position) decides which are legal.
void book_show_position(const book_file_t& book, board_t* board, FILE* out);

// The subcommand: `book show BOOK [FEN]` (argv[0] is "show"; the FEN may span the
// remaining arguments). Returns the exit status: 0 done, 1 unreadable book, 2 bad
// arguments.
int book_show_main(int argc, char** argv);

// The `book` row of the tool: `build ...` or `show ...` (argv[0] is "build" or "show");
// ToolBadUsage for anything else.
int book_main(int argc, char** argv);
