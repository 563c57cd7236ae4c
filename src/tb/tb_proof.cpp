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

double now_ms() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return tv.tv_sec * 1000.0 + tv.tv_usec / 1000.0;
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
// In the child: opens the folder's tables and probes the sample. Returns the exit status.
int prove(const char* folder, const tb_material_t* m) {
  if (!tb_init(folder)) return 2;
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
  return 0;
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

const char* tb_proof_run(const char* folder, const tb_material_t* m, int time_ms) {
#ifdef QUILLFIN_TB
  static char reason[96];
  int done[2];
  if (pipe(done) != 0) return "no pipe for the probe";
  pid_t pid = fork();
  if (pid < 0) {
    close(done[0]);
    close(done[1]);
    return "no process for the probe";
  }
  if (pid == 0) {
    // The child says nothing on the engine's output: the library's own messages go nowhere.
    close(done[0]);
    int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) {
      dup2(null_fd, 1);
      dup2(null_fd, 2);
    }
    int status = prove(folder, m);
    if (status == 0 && write(done[1], "1", 1) != 1) status = 3;
    _exit(status);
  }
  close(done[1]);
  // The child's end of the pipe closes when it ends, however it ends.
  char byte = 0;
  bool finished = false, said_done = false;
  double deadline = now_ms() + time_ms;
  while (!finished) {
    int left = int(deadline - now_ms());
    if (left <= 0) break;
    struct pollfd fd = {done[0], POLLIN, 0};
    int ready = poll(&fd, 1, left);
    if (ready < 0) continue;  // interrupted
    if (ready == 0) break;
    ssize_t got = read(done[0], &byte, 1);
    if (got == 1) said_done = true;
    if (got <= 0 || said_done) finished = true;
  }
  close(done[0]);
  int raw = 0;
  if (!finished) {
    kill(pid, SIGKILL);
    waitpid(pid, &raw, 0);
    snprintf(reason, sizeof reason, "probing it took longer than %d ms", time_ms);
    return reason;
  }
  while (waitpid(pid, &raw, 0) < 0) {
    if (errno != EINTR) return "the probe's process was lost";
  }
  if (WIFSIGNALED(raw)) {
    int sig = WTERMSIG(raw);
    snprintf(reason, sizeof reason, "probing it %s (signal %d)",
             sig == SIGABRT ? "failed an assertion of the library" : "crashed the library", sig);
    return reason;
  }
  if (!said_done || !WIFEXITED(raw) || WEXITSTATUS(raw) != 0) return "the library could not open it";
  return nullptr;
#else
  (void)folder;
  (void)m;
  (void)time_ms;
  return nullptr;
#endif
}
