// Building opening books from PGN games.

#include "tools/book_build.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

#include "board/move.h"
#include "board/square.h"
#include "tools/pgn.h"
#include "tools/tool.h"

namespace {

// A move played from a position: the counting key.
struct book_pair_t {
  // The move is in the book form of book_move_from_engine, so two engine moves with the same
  // 16-bit form share one count.
  uint64_t key;
  uint16_t move;
  bool operator==(const book_pair_t& other) const { return key == other.key && move == other.move; }
  // Orders by key, then move. book_build needs this only to bring equal pairs side by side before
  // it removes repeats.
  bool operator<(const book_pair_t& other) const {
    return key != other.key ? key < other.key : move < other.move;
  }
};

struct book_pair_hash_t {
  size_t operator()(const book_pair_t& pair) const {
    // The position key is already random; fold the move in with an odd multiplier.
    uint64_t h = pair.key ^ (static_cast<uint64_t>(pair.move) * 0x9E3779B97F4A7C15ULL);
    // The multiplication carries the move's bits upwards; folding the high half down lets them
    // reach the low bits, which pick the bucket in many hash tables.
    return static_cast<size_t>(h ^ (h >> 32));
  }
};

// One counted pair copied out of the hash map so that it can be sorted; the count stays 64 bits
// wide until the weights are scaled.
struct book_count_t {
  uint64_t key;
  uint16_t move;
  uint64_t count;
};

const char BuildUsage[] =
    "usage: quillfin-tool book build OUT PGN... [--plies N] [--min-count N]\n";

// Fills the bytes from last to first, taking the lowest eight bits each time: 0x1234 with size 2
// gives 12 34. Bits that do not fit in `size` bytes are dropped.
void put_big_endian(unsigned char* out, uint64_t value, int size) {
  for (int i = size - 1; i >= 0; i--) {
    out[i] = static_cast<unsigned char>(value & 0xFF);
    value >>= 8;
  }
}

// Counts of every (position, move) pair, and the entries made from them.
std::vector<entry_t> make_records(
    const std::unordered_map<book_pair_t, uint64_t, book_pair_hash_t>& counts, int min_count,
    int64_t* positions) {
  std::vector<book_count_t> kept;
  kept.reserve(counts.size());
  for (const auto& item : counts) {
    // The cast would turn a negative min_count into a huge limit that drops every pair;
    // book_build_main admits only 1 and above.
    if (item.second >= static_cast<uint64_t>(min_count)) {
      kept.push_back({item.first.key, item.first.move, item.second});
    }
  }
  // Sorting by key puts the moves of one position in a single run, which the loop below relies on.
  // The map has no fixed order, so the last tie-break on the move makes the result repeatable.
  std::sort(kept.begin(), kept.end(), [](const book_count_t& a, const book_count_t& b) {
    if (a.key != b.key) return a.key < b.key;
    if (a.count != b.count) return a.count > b.count;
    return a.move < b.move;
  });

  // Uses the same indexes as `kept`: the run from begin to end is the same position in both
  // vectors.
  std::vector<entry_t> records(kept.size());
  std::vector<uint64_t> group_counts;
  std::vector<uint16_t> group_weights;
  *positions = 0;
  for (size_t begin = 0; begin < kept.size();) {
    // The first comparison is of an entry with itself, so a run has at least one entry and the
    // outer loop always moves on.
    size_t end = begin;
    while (end < kept.size() && kept[end].key == kept[begin].key) end++;
    int n = static_cast<int>(end - begin);
    group_counts.resize(n);
    group_weights.resize(n);
    for (int i = 0; i < n; i++) group_counts[i] = kept[begin + i].count;
    // Each position is scaled by itself, so a rarely reached position keeps its exact counts even
    // when another one needs scaling.
    book_scale_weights(group_counts.data(), n, group_weights.data());
    for (int i = 0; i < n; i++) {
      records[begin + i] = {kept[begin + i].key, kept[begin + i].move, group_weights[i], 0, 0};
    }
    // Scaling can make unequal counts equal; equal weights are ordered by move.
    std::sort(records.begin() + begin, records.begin() + end,
              [](const entry_t& a, const entry_t& b) {
                // Counts 200000 and 199999 both scale to 65535, for example, and the smaller move
                // value then goes first.
                return a.weight != b.weight ? a.weight > b.weight : a.move < b.move;
              });
    (*positions)++;
    begin = end;
  }
  return records;
}

// Gives two places: the line of the error itself and the line of the game it belongs to. The token
// is printed only when the reader supplied one.
void report_game(FILE* errors, const char* file, const pgn_game_t& game) {
  if (errors == nullptr) return;
  if (game.error_token.empty()) {
    fprintf(errors, "%s:%d: %s; game at line %d skipped\n", file, game.error_line,
            game.error.c_str(), game.line);
  } else {
    fprintf(errors, "%s:%d: %s: %s; game at line %d skipped\n", file, game.error_line,
            game.error.c_str(), game.error_token.c_str(), game.line);
  }
}

}  // namespace

uint16_t book_move_from_engine(int move) {
  int book = move & 0xFFF;
  // The engine's two-bit piece code 0 to 3 is stored as 1 to 4, because 0 in the book form means
  // no promotion. Without the added 1 a knight promotion would read as a plain move; a queen, code
  // 3, becomes 4 << 12.
  if (move_is_promote(move)) book |= (((move >> 12) & 3) + 1) << 12;
  return static_cast<uint16_t>(book);
}

void book_move_to_text(uint16_t move, char text[]) {
  // The low three bits of a square are its file and the rest its rank. Move 796 is 12 * 64 + 28:
  // 12 gives e2 and 28 gives e4.
  int from = (move >> 6) & 63;
  int to = move & 63;
  text[0] = static_cast<char>('a' + (from & 7));
  text[1] = static_cast<char>('1' + (from >> 3));
  text[2] = static_cast<char>('a' + (to & 7));
  text[3] = static_cast<char>('1' + (to >> 3));
  int promote = (move >> 12) & 7;
  // The field can also hold 5 to 7 when a move comes from a file; those values get no letter,
  // which keeps the index inside the string.
  if (promote >= 1 && promote <= 4) {
    text[4] = "nbrq"[promote - 1];
    text[5] = '\0';
  } else {
    text[4] = '\0';
  }
}

void book_scale_weights(const uint64_t counts[], int n, uint16_t weights[]) {
  uint64_t largest = 0;
  for (int i = 0; i < n; i++) largest = std::max(largest, counts[i]);
  for (int i = 0; i < n; i++) {
    uint64_t w = counts[i];
    // With counts 131070 and 3 the factor is one half: the first becomes 65535 and the second,
    // 1.5, rounds to 2.
    if (largest > BookWeightMax) {
      // Rounded to the nearest; counts stay below 2^47 so the product cannot overflow.
      w = (counts[i] * BookWeightMax + largest / 2) / largest;
      // A count of 1 beside 200000 would round to 0 and look like a move nobody played.
      if (w == 0 && counts[i] > 0) w = 1;
    }
    // The cast loses nothing: either the largest count already fits, or no scaled value exceeds
    // 65535.
    weights[i] = static_cast<uint16_t>(w);
  }
}

bool book_write(const char* path, const std::vector<entry_t>& records, FILE* errors) {
  // The temporary file sits beside the target because rename cannot move a file to another file
  // system. mkstemp replaces the six X characters in place, hence the writable, zero-terminated
  // copy below.
  std::string temp = std::string(path) + ".XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) {
    if (errors) fprintf(errors, "book build: cannot create %s: %s\n", name.data(), strerror(errno));
    return false;
  }
  // mkstemp makes the file private; a book is an ordinary file.
  mode_t mask = umask(0);
  // The mask can only be read by setting it, so it is put back at once. With a mask of 022 the
  // file gets mode 0644.
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    // Until fdopen succeeds the descriptor is not owned by a stream and must be closed by hand.
    close(fd);
    unlink(name.data());
    if (errors) fprintf(errors, "book build: cannot write %s: %s\n", name.data(), strerror(errno));
    return false;
  }
  bool ok = true;
  unsigned char entry[BookEntrySize];
  // Entries are written in the order given; sorting them is up to the caller, as make_records
  // does.
  for (const entry_t& record : records) {
    put_big_endian(entry, record.key, 8);
    put_big_endian(entry + 8, record.move, 2);
    put_big_endian(entry + 10, record.weight, 2);
    put_big_endian(entry + 12, record.spare1, 2);
    put_big_endian(entry + 14, record.spare2, 2);
    if (fwrite(entry, 1, sizeof(entry), file) != sizeof(entry)) {
      ok = false;
      break;
    }
  }
  // fflush hands the buffered bytes to the system and fsync then asks for them to reach the disk.
  // Both come before the rename, so that the final name does not point to data still waiting to be
  // stored.
  if (ok && fflush(file) != 0) ok = false;
  if (ok && fsync(fileno(file)) != 0) ok = false;
  // The fclose below may change errno, so the first failure is saved. The stream is closed in
  // every case, and its own error counts only when nothing failed earlier.
  int saved = errno;
  if (fclose(file) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  // The rename replaces an existing book in one step; until then the old one is untouched.
  if (ok && rename(name.data(), path) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    unlink(name.data());
    if (errors) fprintf(errors, "book build: cannot write %s: %s\n", path, strerror(saved));
  }
  return ok;
}

bool book_build(const char* out, const std::vector<std::string>& pgn_files,
                const book_build_options_t& options, book_build_summary_t* summary, FILE* errors) {
  summary->games_read = 0;
  summary->games_skipped = 0;
  summary->positions = 0;
  summary->entries = 0;

  // One table serves all the files, so a pair met in several of them adds up.
  std::unordered_map<book_pair_t, uint64_t, book_pair_hash_t> counts;
  counts.reserve(1 << 16);
  std::vector<book_pair_t> seen;
  pgn_reader_t reader;
  pgn_game_t game;
  for (const std::string& path : pgn_files) {
    if (!pgn_open(&reader, path.c_str())) {
      if (errors)
        fprintf(errors, "book build: cannot open %s: %s\n", path.c_str(), strerror(errno));
      return false;
    }
    int status;
    while ((status = pgn_read_game(&reader, &game)) != PgnGameNone) {
      summary->games_read++;
      // The game is already in games_read, so the good games are the difference of the two
      // counters.
      if (status == PgnGameBad) {
        summary->games_skipped++;
        report_game(errors, path.c_str(), game);
        continue;
      }
      // A game that comes back to a position with the same move counts once.
      size_t plies = std::min(game.moves.size(), static_cast<size_t>(options.plies));
      // keys[i] must be the position before moves[i]. A game shorter than the limit gives all its
      // moves, and a limit of 0 gives none.
      seen.clear();
      for (size_t i = 0; i < plies; i++) {
        seen.push_back({game.keys[i], book_move_from_engine(game.moves[i])});
      }
      std::sort(seen.begin(), seen.end());
      // std::unique removes only neighbouring repeats, which is why the pairs were sorted first.
      seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
      for (const book_pair_t& pair : seen) counts[pair]++;
    }
    // The loop ends on PgnGameNone alone, so the stream's error flag is what tells a read error
    // from the end of the file. It has to be read before the reader is closed.
    bool failed = ferror(reader.file) != 0;
    pgn_close(&reader);
    if (failed) {
      if (errors) fprintf(errors, "book build: cannot read %s\n", path.c_str());
      return false;
    }
  }

  std::vector<entry_t> records = make_records(counts, options.min_count, &summary->positions);
  // Counted after the min_count filter and before writing, so it stays set even if book_write
  // fails.
  summary->entries = static_cast<int64_t>(records.size());
  return book_write(out, records, errors);
}

int book_build_main(int argc, char** argv) {
  book_build_options_t options = {BookBuildPliesDefault, BookBuildMinCountDefault};
  const char* out = nullptr;
  std::vector<std::string> pgn_files;
  for (int i = 1; i < argc; i++) {
    // Options may stand anywhere among the names; of the other arguments the first is the output
    // and the rest are PGN files.
    if (strcmp(argv[i], "--plies") == 0 || strcmp(argv[i], "--min-count") == 0) {
      bool plies = strcmp(argv[i], "--plies") == 0;
      int* value = plies ? &options.plies : &options.min_count;
      // Zero plies are accepted, but min-count starts at 1; both end at 1000000.
      if (i + 1 >= argc || !tool_read_int(argv[i + 1], plies ? 0 : 1, 1000000, value)) {
        fputs(BuildUsage, stderr);
        return 2;
      }
      i++;
    } else if (strncmp(argv[i], "--", 2) == 0) {
      fputs(BuildUsage, stderr);
      return 2;
    } else if (out == nullptr) {
      out = argv[i];
    } else {
      pgn_files.push_back(argv[i]);
    }
  }
  if (out == nullptr || pgn_files.empty()) {
    fputs(BuildUsage, stderr);
    return 2;
  }

  book_build_summary_t summary;
  // book_build has already printed the reason. Skipped games alone do not change the exit status.
  if (!book_build(out, pgn_files, options, &summary, stderr)) return 1;
  printf("games read %lld, games skipped %lld, positions %lld, entries %lld\n",
         static_cast<long long>(summary.games_read), static_cast<long long>(summary.games_skipped),
         static_cast<long long>(summary.positions), static_cast<long long>(summary.entries));
  return 0;
}
