#include "tb/tb_proof.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "board/fen.h"
#include "tb/tb.h"

#ifdef QUILLFIN_TB
#include <tbprobe.h>
#endif

namespace {

enum {
  SamplePositions = 48,
  PlacementTries = 200,  // random placements tried for one legal position
};

uint64_t next_random(uint64_t* state) {
  // xorshift64*: small, and the same sequence on every build
  *state ^= *state >> 12;
  *state ^= *state << 25;
  *state ^= *state >> 27;
  return *state * 0x2545F4914F6CDD1DULL;
}

// Places the men of `material` at random, and keeps the placement when it is legal.
bool place(const tb_material_t* m, bool flipped, bool white_to_move, uint64_t* seed, char* fen) {
  static const char Letters[] = "pnbrqk";
  char squares[64];
  memset(squares, 0, sizeof squares);
  for (int side = 0; side < 2; side++) {
    bool white = (side == 0) != flipped;
    for (int kind = TbKindCount - 1; kind >= 0; kind--) {
      for (int n = 0; n < m->counts[side][kind]; n++) {
        int sq;
        do {
          sq = int(next_random(seed) % 64);
        } while (squares[sq] != 0 || (kind == TbKindPawn && (sq < 8 || sq >= 56)));
        char letter = Letters[kind];
        squares[sq] = white ? char(letter - 'a' + 'A') : letter;
      }
    }
  }
  int at = 0;
  for (int rank = 7; rank >= 0; rank--) {
    int empty = 0;
    for (int file = 0; file < 8; file++) {
      char c = squares[rank * 8 + file];
      if (c == 0) {
        empty++;
        continue;
      }
      if (empty > 0) fen[at++] = char('0' + empty);
      empty = 0;
      fen[at++] = c;
    }
    if (empty > 0) fen[at++] = char('0' + empty);
    if (rank > 0) fen[at++] = '/';
  }
  snprintf(fen + at, 100 - at, " %c - - 0 1", white_to_move ? 'w' : 'b');
  static board_t board;
  int error_pos = 0;
  return board_from_fen_checked(&board, fen, &error_pos);
}

#ifdef QUILLFIN_TB
double now_ms() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return tv.tv_sec * 1000.0 + tv.tv_usec / 1000.0;
}

// In the child: probes the sample of one table's material.
void prove(const tb_material_t* m) {
  char fen[100];
  for (int i = 0; i < SamplePositions; i++) {
    tb_proof_position(m, i, fen);
    static board_t board;
    int error_pos = 0;
    if (!board_from_fen_checked(&board, fen, &error_pos)) continue;
    tb_position_t pos;
    tb_position_from_board(&board, &pos);
    if (m->dtz) {
      static unsigned results[TB_MAX_MOVES];
      tb_probe_root(pos.white, pos.black, pos.kings, pos.queens, pos.rooks, pos.bishops,
                    pos.knights, pos.pawns, 0, 0, 0, pos.white_to_move, results);
    } else {
      tb_probe_wdl(pos.white, pos.black, pos.kings, pos.queens, pos.rooks, pos.bishops,
                   pos.knights, pos.pawns, 0, 0, 0, pos.white_to_move);
    }
  }
}

// Runs one child over tables first .. count - 1; returns the index of the first table it
// did not finish (count when it finished them all), with the reason in `reason`.
int batch_child(const char* folder, const tb_material_t* tables, int first, int count, int time_ms,
                char* reason, size_t reason_size) {
  int done[2];
  if (pipe(done) != 0) {
    snprintf(reason, reason_size, "no pipe for the probe");
    return first;
  }
  pid_t pid = fork();
  if (pid < 0) {
    close(done[0]);
    close(done[1]);
    snprintf(reason, reason_size, "no process for the probe");
    return first;
  }
  if (pid == 0) {
    // The child says nothing on the engine's output: the library's own messages go nowhere.
    close(done[0]);
    int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) {
      dup2(null_fd, 1);
      dup2(null_fd, 2);
    }
    // A fault in the library ends the child by its signal, whatever handler the process
    // had (a sanitizer's, for one, would turn it into an exit status).
    struct sigaction plain;
    memset(&plain, 0, sizeof plain);
    plain.sa_handler = SIG_DFL;
    const int faults[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
    for (int sig : faults) sigaction(sig, &plain, nullptr);
    if (!tb_init(folder)) _exit(2);
    for (int i = first; i < count; i++) {
      prove(&tables[i]);
      if (write(done[1], "1", 1) != 1) _exit(3);  // one byte per table proved
    }
    _exit(0);
  }
  close(done[1]);
  // The child's end of the pipe closes when it ends, however it ends. Each table has its
  // own time, from the end of the one before (the first's includes opening the tables).
  int next = first;
  bool ended = false;
  double deadline = now_ms() + time_ms;
  while (!ended && next < count) {
    int left = int(deadline - now_ms());
    if (left <= 0) break;
    struct pollfd fd = {done[0], POLLIN, 0};
    int ready = poll(&fd, 1, left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char bytes[64];
    ssize_t got = read(done[0], bytes, sizeof bytes);
    if (got <= 0) {
      ended = true;
    } else {
      next += int(got);
      deadline = now_ms() + time_ms;
    }
  }
  close(done[0]);
  int raw = 0;
  if (next < count && !ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &raw, 0);
    snprintf(reason, reason_size, "probing it took longer than %d ms", time_ms);
    return next;
  }
  while (waitpid(pid, &raw, 0) < 0) {
    if (errno != EINTR) {
      snprintf(reason, reason_size, "the probe's process was lost");
      return next;
    }
  }
  if (next >= count) return next;
  if (WIFSIGNALED(raw)) {
    int sig = WTERMSIG(raw);
    snprintf(reason, reason_size, "probing it %s (signal %d)",
             sig == SIGABRT ? "failed an assertion of the library" : "crashed the library", sig);
  } else {
    snprintf(reason, reason_size, "the library could not open it");
  }
  return next;
}
#endif

}  // namespace

void tb_proof_position(const tb_material_t* m, int index, char* fen) {
  uint64_t seed = 0x9E3779B97F4A7C15ULL;
  for (int side = 0; side < 2; side++) {
    for (int kind = 0; kind < TbKindCount; kind++) {
      seed = (seed ^ uint64_t(m->counts[side][kind] + 1)) * 0x100000001B3ULL;
    }
  }
  seed ^= uint64_t(index + 1) * 0xD1B54A32D192ED03ULL;
  if (seed == 0) seed = 1;
  bool flipped = index % 2 == 1;
  bool white_to_move = index / 2 % 2 == 0;
  for (int tries = 0; tries < PlacementTries; tries++) {
    if (place(m, flipped, white_to_move, &seed, fen)) return;
  }
  // Every placement tried was illegal (not met with real material): a plain legal one.
  snprintf(fen, 100, "%s", "8/8/8/8/8/8/8/K6k w - - 0 1");
}

void tb_proof_batch(const char* folder, const tb_material_t* tables, int count, int time_ms,
                    void (*refuse)(int index, const char* reason, void* context), void* context) {
#ifdef QUILLFIN_TB
  char reason[96];
  for (int first = 0; first < count;) {
    int stopped = batch_child(folder, tables, first, count, time_ms, reason, sizeof reason);
    if (stopped >= count) break;
    refuse(stopped, reason, context);
    first = stopped + 1;
  }
#else
  (void)folder;
  (void)tables;
  (void)count;
  (void)time_ms;
  (void)refuse;
  (void)context;
#endif
}

const char* tb_proof_run(const char* folder, const tb_material_t* material, int time_ms) {
  static char reason[96];
  reason[0] = '\0';
  tb_proof_batch(
      folder, material, 1, time_ms,
      [](int, const char* why, void*) { snprintf(reason, sizeof reason, "%s", why); }, nullptr);
  return reason[0] != '\0' ? reason : nullptr;
}
