// `quillfin-tool book build`: an opening book from PGN games. For every position within
// the first plies of each game it counts the games that played each move there, and
// writes 16-byte big-endian entries (key, move, weight, two zero fields) sorted by key,
// then by weight, largest first.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "book/book.h"

enum {
  BookBuildPliesDefault = 24,
  BookBuildMinCountDefault = 1,
  BookWeightMax = 65535,
};

struct book_build_options_t {
  int plies;      // positions before the first `plies` moves of a game are counted
  int min_count;  // moves played by fewer games are dropped
};

struct book_build_summary_t {
  int64_t games_read;     // every game met, the skipped ones included
  int64_t games_skipped;  // bad games: reported and not counted
  int64_t positions;      // distinct keys written
  int64_t entries;        // entries written
};

// Book form of an engine move: from- and to-squares in bits 0-11 (a castle is the king's
// own move, e1g1), and for a promotion its piece in bits 12-14: 1 knight, 2 bishop,
// 3 rook, 4 queen.
uint16_t book_move_from_engine(int move);
// Coordinate text of a book move ("e2e4", "e7e8q"); `text` holds at least 6 characters.
void book_move_to_text(uint16_t move, char text[]);

// Turns the weight of one position's moves into 16 bits: counts up to 65535 stay as they
// are; larger ones are all scaled down by the same factor, the largest becoming 65535,
// and a move that was played keeps a weight of at least 1.
void book_scale_weights(const uint64_t counts[], int n, uint16_t weights[]);

// Writes the entries big-endian to `path` through a temporary file in the same folder
// that is renamed into place once complete; false with a message on `errors` on failure.
bool book_write(const char* path, const std::vector<entry_t>& records, FILE* errors);

// Reads every game of the PGN files and writes the book. Bad games are reported on
// `errors` with file, line and token and skipped. False (and no book written) when a PGN
// file cannot be read or the book cannot be written.
bool book_build(const char* out, const std::vector<std::string>& pgn_files,
                const book_build_options_t& options, book_build_summary_t* summary, FILE* errors);

// The subcommand: `book build OUT PGN... [--plies N] [--min-count N]` (argv[0] is
// "build"). Returns the exit status: 0 done, 1 failed, 2 bad arguments.
int book_build_main(int argc, char** argv);
