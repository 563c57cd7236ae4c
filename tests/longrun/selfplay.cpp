// Long-run self-play check (opt-in: `cmake --build BUILD --target longrun`, or run
// BUILD/quillfin-longrun [GAMES] [SEED] by hand). One engine process plays thousands of
// short games against itself through real pipes, as a GUI drives it: "ucinewgame", a
// random opening of a few plies chosen here (the book is off), then "position startpos
// moves ..." and a very short "go" for every ply. Every "bestmove" must be a legal move of
// the position, by the engine's own move generator kept here; a position without legal
// moves must be answered "bestmove 0000"; the process must never die. The "Hash" size
// changes every 25 games, and the engine's resident memory, read after "ucinewgame" at
// each size, must stay flat from one round of sizes to the next.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/fen.h"
#include "board/move.h"
#include "board/move_do.h"
#include "movegen/list.h"
#include "movegen/move_gen.h"
#include "shell/startup.h"
#include "test_support.h"

namespace {

enum {
  GamePlyLimit = 160,   // a game ends as a draw after this many plies
  OpeningPliesMin = 2,  // random plies before the engine plays
  OpeningPliesMax = 9,
  GamesPerHash = 25,         // "Hash" changes after this many games
  SettleRounds = 3,          // rounds of every Hash size before memory is compared
  MemorySlackKb = 4 * 1024,  // growth allowed between two visits of one "Hash" size
  ReplyTimeoutMs = 30000,
};

const int HashSizes[] = {4, 16, 8, 32, 4, 64};
const int HashSizeCount = sizeof HashSizes / sizeof HashSizes[0];

uint64_t RandomState = 1;

// xorshift64*: the harness's own random numbers, so that a seed replays a run exactly.
uint32_t random_below(uint32_t n) {
  RandomState ^= RandomState >> 12;
  RandomState ^= RandomState << 25;
  RandomState ^= RandomState >> 27;
  return uint32_t((RandomState * 2685821657736338717ull) >> 33) % n;
}

std::string move_text(int move) {
  char text[MoveStringSize];
  move_to_string(move, text, sizeof text);
  return text;
}

long resident_kb(int pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/status";
  FILE* file = fopen(path.c_str(), "r");
  if (file == nullptr) return -1;
  char line[256];
  long kb = -1;
  while (fgets(line, sizeof line, file) != nullptr) {
    if (strncmp(line, "VmRSS:", 6) == 0) kb = strtol(line + 6, nullptr, 10);
  }
  fclose(file);
  return kb;
}

// A short search of one of several kinds, all of which end by themselves.
std::string random_go() {
  switch (random_below(8)) {
    case 0:
      return "go depth 1";
    case 1:
      return "go depth 3";
    case 2:
      return "go movetime 5";
    case 3:
      return "go nodes 2000";
    case 4:
      return "go wtime " + std::to_string(random_below(400)) + " btime 300 winc 5 binc 5";
    default:
      return "go depth 2";
  }
}

struct run_t {
  engine_t engine;
  long games = 0;
  long moves = 0;
  long failures = 0;
};

void fail(run_t* run, const std::string& what) {
  run->failures++;
  fprintf(stderr, "longrun: game %ld: %s\n", run->games + 1, what.c_str());
}

bool ready(run_t* run) {
  std::string line;
  engine_send(&run->engine, "isready");
  if (!engine_wait_for(&run->engine, "readyok", &line, ReplyTimeoutMs)) {
    fail(run, "no readyok: the engine died or hangs");
    return false;
  }
  return true;
}

// Plays one game; false when the engine stopped answering (the run cannot go on).
bool play_game(run_t* run) {
  static board_t board;
  board_from_fen(&board, StartFen);
  std::string position = "position startpos moves";
  engine_send(&run->engine, "ucinewgame");

  const int opening = OpeningPliesMin + int(random_below(OpeningPliesMax - OpeningPliesMin + 1));
  for (int ply = 0; ply < GamePlyLimit; ply++) {
    list_t legal;
    gen_legal_moves(&legal, &board);
    const bool engine_moves = ply >= opening || legal.count == 0;
    if (!engine_moves) {
      const int move = legal.moves[random_below(uint32_t(legal.count))];
      position += " " + move_text(move);
      move_do_game(&board, move);
      continue;
    }

    engine_send(&run->engine, position);
    engine_send(&run->engine, random_go());
    std::string line;
    if (!engine_wait_for(&run->engine, "bestmove ", &line, ReplyTimeoutMs)) {
      fail(run, "no bestmove after: " + position);
      return false;
    }
    const std::string answer = line.substr(9, line.find(' ', 9) - 9);
    if (legal.count == 0) {
      if (answer != "0000") fail(run, "\"" + line + "\" where no move is legal: " + position);
      return true;  // mate or stalemate
    }
    int played = NoMove;
    for (int i = 0; i < legal.count; i++) {
      if (move_text(legal.moves[i]) == answer) played = legal.moves[i];
    }
    if (played == NoMove) {
      fail(run, "illegal \"" + line + "\" after: " + position);
      return true;
    }
    run->moves++;
    position += " " + answer;
    move_do_game(&board, played);
    if (board.halfmove_clock >= 100) return true;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const long games = argc > 1 ? strtol(argv[1], nullptr, 10) : 2000;
  RandomState = argc > 2 ? strtoull(argv[2], nullptr, 10) | 1 : 1;
  startup_fill_tables();

  run_t run;
  if (!engine_open(&run.engine)) {
    fprintf(stderr, "longrun: cannot start the engine\n");
    return 1;
  }
  engine_send(&run.engine, "setoption name OwnBook value false");

  // Resident memory at one visit of each entry of HashSizes (after its table is allocated
  // and cleared), against which every later visit is compared.
  long reference_kb[HashSizeCount] = {0};
  bool alive = true;
  for (; alive && run.games < games; run.games++) {
    if (run.games % GamesPerHash == 0) {
      const int slot = int(run.games / GamesPerHash) % HashSizeCount;
      const int size = HashSizes[slot];
      engine_send(&run.engine, "setoption name Hash value " + std::to_string(size));
      engine_send(&run.engine, "ucinewgame");
      if (!(alive = ready(&run))) break;
      // The table's pages are all written when it is cleared, so the figure is stable. The
      // reference is the largest figure of the first SettleRounds rounds of sizes, while
      // the allocator still settles how it serves blocks of these sizes (it may keep a
      // freed table in its heap, several megabytes once); later rounds must stay below it.
      const long kb = resident_kb(run.engine.pid);
      const long round = run.games / GamesPerHash / HashSizeCount;
      if (round < SettleRounds) {
        if (kb > reference_kb[slot]) reference_kb[slot] = kb;
      } else if (kb > reference_kb[slot] + MemorySlackKb) {
        fail(&run, "resident memory at Hash " + std::to_string(size) + " grew from " +
                       std::to_string(reference_kb[slot]) + " kB to " + std::to_string(kb) + " kB");
      }
    }
    alive = play_game(&run) && ready(&run);
    if ((run.games + 1) % 100 == 0) {
      printf("longrun: %ld games, %ld engine moves, %ld failures, resident %ld kB\n", run.games + 1,
             run.moves, run.failures, resident_kb(run.engine.pid));
      fflush(stdout);
    }
  }

  int status = -1;
  if (alive) {
    engine_send(&run.engine, "quit");
    status = engine_close(&run.engine, ReplyTimeoutMs);
    if (status != 0) fail(&run, "exit status " + std::to_string(status) + " after quit");
  } else {
    status = engine_close(&run.engine, ReplyTimeoutMs);
    fail(&run, "the engine ended with status " + std::to_string(status));
  }
  printf("longrun: %ld games, %ld engine moves, %ld failures\n", run.games, run.moves,
         run.failures);
  return run.failures == 0 ? 0 : 1;
}
