// The command loop on arbitrary bytes as standard input: long lines, NUL bytes, carriage
// returns, "position" with hostile move lists, "setoption" with huge values, "go" with odd
// numbers, "stop"/"ponderhit"/"isready" at any moment.
//
// Each input runs the engine's start-up, then the command step until the engine ends by
// itself. Its prescribed ends (end of input and "quit" with status 0, a fatal message
// with status 1) are caught: the target is linked with --wrap for exit and my_fatal,
// whose wrappers jump back here instead of ending the process. Anything else (a sanitizer
// report, an abort, a signal, a hang that libFuzzer's timeout sees) is a finding.
//
// Three more wrappers keep every input fast without changing what the engine does with
// it: a search polls its input every 128 nodes instead of 10000 and sees the next lines
// only after 1000 nodes (as if a GUI sent them a moment later), and the transposition
// table always has 4096 slots whatever "Hash" says (its size rule has tests of its own). Every
// "bestmove" and every principal variation sent is checked against the legal moves of the
// position searched.
#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "base/output.h"
#include "board/move.h"
#include "board/move_do.h"
#include "fuzz_support.h"
#include "movegen/list.h"
#include "movegen/move_gen.h"
#include "search/report.h"

namespace {

enum { PollInterval = 128, NodesBeforeInput = 1000, TableSlots = 4096 };

bool InEngine = false;  // the engine runs: its exits come back to the harness
jmp_buf Harness;
int ExitStatus = 0;

// Messages the engine is allowed to end with, by their fixed beginnings.
const char* const PrescribedFatal[] = {
    "board_from_fen(): bad FEN (pos=",
    "board_init_list(): illegal position\n",
    "parse_go(): missing argument\n",
    // Book reads (the input may point "BookFile" at any readable file).
    "book_open(): ",
    "read_entry(): fseek(): ",
    "read_integer(): fgetc(): ",
};

bool is_legal(board_t* board, int move) {
  list_t list;
  gen_legal_moves(&list, board);
  for (int i = 0; i < list.count; i++) {
    if (list.moves[i] == move) return true;
  }
  return false;
}

}  // namespace

extern "C" {

[[noreturn]] void __real_exit(int status);
[[noreturn]] void __wrap_exit(int status) {
  if (!InEngine) __real_exit(status);
  InEngine = false;
  ExitStatus = status;
  longjmp(Harness, 1);
}

// my_fatal (C++ name _Z8my_fatalPKcz): checks that the message is one of the engine's
// prescribed fatal messages, then ends the run as the engine would, with status 1.
[[noreturn]] void __wrap__Z8my_fatalPKcz(const char* format, ...) {
  char message[512];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof message, format, args);
  va_end(args);
  bool prescribed = false;
  for (const char* start : PrescribedFatal) {
    prescribed = prescribed || strncmp(message, start, strlen(start)) == 0;
  }
  if (!prescribed) {
    fprintf(stderr, "unexpected fatal message: %s", message);
    abort();
  }
  __wrap_exit(1);
}

// search_clear (_Z12search_clearv): the control check comes every PollInterval nodes.
void __real__Z12search_clearv();
void __wrap__Z12search_clearv() {
  __real__Z12search_clearv();
  SearchInfo.check_interval = PollInterval;
  SearchInfo.check_countdown = PollInterval;
}

// input_available (_Z15input_availablev): nothing waits until the search has run a while.
bool __real__Z15input_availablev();
bool __wrap__Z15input_availablev() {
  if (Searching && SearchCurrent.nodes < NodesBeforeInput) return false;
  return __real__Z15input_availablev();
}

// trans_allocate (_Z14trans_allocatei): always a small table of TableSlots slots (plus
// the three spare ones of the layout), laid out and cleared as the real one. Clearing
// even the smallest "Hash" size would take most of each run; a small table also makes
// slots collide far more often, which is what the stored-move checks need.
void __wrap__Z14trans_allocatei(int) {
  free(Trans.entries);
  Trans.entries = static_cast<trans_cell_t*>(malloc(sizeof(trans_cell_t) * (TableSlots + 3)));
  Trans.entry_count = TableSlots + 3;
  Trans.index_mask = TableSlots - 1;
  trans_clear();
}

// send_best_move (_Z14send_best_movev): the move, and the ponder move that follows it,
// are legal; no move only when the position has none.
void __real__Z14send_best_movev();
void __wrap__Z14send_best_movev() {
  static board_t board;
  board = SearchInput.position;
  const int move = SearchBest.root_move;
  if (move == NoMove) {
    list_t list;
    gen_legal_moves(&list, &board);
    FUZZ_CHECK(list.count == 0);
  } else {
    FUZZ_CHECK(is_legal(&board, move));
    const int reply = SearchBest.line[1];
    if (SearchBest.line[0] == move && reply != NoMove && reply != NullMove) {
      move_do_game(&board, move);
      FUZZ_CHECK(is_legal(&board, reply));
    }
  }
  __real__Z14send_best_movev();
}

// send (_Z4sendPKcz): the moves after " pv " of every progress line are a line of legal
// moves from the position searched ("info string" lines are free text, such as a book
// path, and carry no line); the text is then written as send writes it.
void __real__Z4sendPKcz(const char* format, ...);
void __wrap__Z4sendPKcz(const char* format, ...) {
  char text[SendSize];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  const bool progress = strncmp(text, "info ", 5) == 0 && strncmp(text, "info string ", 12) != 0;
  const char* pv = progress ? strstr(text, " pv ") : nullptr;
  if (pv != nullptr) {
    static board_t board;
    board = SearchInput.position;
    for (const char* token = pv + 4; *token != '\0';) {
      while (*token == ' ') token++;
      if (*token == '\0') break;
      const int length = move_text_length(token);
      const int move = move_from_text(token, &board);
      if (!is_legal(&board, move)) {
        fprintf(stderr, "not a legal line: %s\n", text);
        abort();
      }
      move_do_game(&board, move);
      token += length;
    }
  }
  __real__Z4sendPKcz("%s", text);
}

}  // extern "C"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setvbuf(stdin, nullptr, _IONBF, 0);
  setvbuf(stdout, nullptr, _IONBF, 0);
  startup_fill_tables();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The input becomes standard input: a memory file with the bytes, read from the start.
  static int input = -1;
  if (input < 0) input = memfd_create("loop-fuzz-input", 0);
  FUZZ_CHECK(input >= 0);
  FUZZ_CHECK(ftruncate(input, 0) == 0);
  FUZZ_CHECK(pwrite(input, data, size, 0) == ssize_t(size));
  FUZZ_CHECK(dup2(input, 0) == 0);
  FUZZ_CHECK(lseek(0, 0, SEEK_SET) == 0);
  __fpurge(stdin);
  clearerr(stdin);

  // The start-up sequence of the engine (the fixed tables are filled once, as they never
  // change); what an earlier input allocated is released first.
  srand(1);
  setoption_defaults();
  free(Trans.entries);
  book_close();
  startup_reset_state();

  if (setjmp(Harness) == 0) {
    InEngine = true;
    for (;;) loop_step();
  }
  InEngine = false;
  FUZZ_CHECK(ExitStatus == 0 || ExitStatus == 1);
  // A board the engine goes on with is always whole (a fatal end may leave it half-built).
  if (ExitStatus == 0) FUZZ_CHECK(board_is_ok(&SearchInput.position));
  return 0;
}
