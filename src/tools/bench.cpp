#include "tools/bench.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "base/system.h"
#include "board/fen.h"
#include "board/move.h"
#include "search/search.h"
#include "search/threads.h"
#include "search/trans.h"
#include "shell/go.h"
#include "shell/loop.h"
#include "shell/setoption.h"
#include "tools/tool.h"

namespace {

// Openings, middlegames with and without queens, endgames, checks and promotions.
const char* const BenchPositions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq c6 0 2",
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
    "rnbqkb1r/pp1p1ppp/4pn2/2p5/2PP4/2N5/PP2PPPP/R1BQKBNR w KQkq - 0 4",
    "r1bqkbnr/ppp2ppp/2np4/4p3/2B1P3/5Q2/PPPP1PPP/RNB1K1NR w KQkq - 0 4",
    "r1bqk2r/pppp1Bpp/2n2n2/2b1p3/4P3/8/PPPP1PPP/RNBQK1NR b KQkq - 0 4",
    "r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R w KQ - 0 9",
    "r2q1rk1/ppp2ppp/2n1bn2/2bpp3/4P3/2PP1NP1/PP1N1PBP/R1BQ1RK1 w - - 0 8",
    "2rq1rk1/pb1nbppp/1p2pn2/2pp4/2PP4/1PN1PN2/PB2BPPP/R2Q1RK1 w - - 0 11",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - - 0 13",
    "r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 10",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "3r1rk1/p4ppp/1pn1b3/2p1P3/2P2B2/2N5/PP3PPP/3R1RK1 w - - 0 18",
    "4r1k1/pp3ppp/8/3q4/3P4/P4Q2/1P3PPP/4R1K1 w - - 0 25",
    "2r3k1/5pp1/p3p2p/1p1pP3/3P1P2/P2Q2P1/1q4KP/2R5 w - - 0 30",
    "r5k1/5ppp/8/8/8/8/1q3PPP/3Q1RK1 w - - 0 30",
    "1k6/1pp5/p7/8/8/2B5/1PP4r/1K1R4 w - - 0 35",
    "6k1/5p1p/6p1/8/3R4/6P1/r4P1P/6K1 w - - 0 35",
    "8/5pk1/6p1/3R4/6P1/5K2/r4P2/8 w - - 0 40",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "8/8/1p6/p1p5/P1P5/1P3k2/8/6K1 b - - 0 45",
    "8/8/4k3/3p4/3P4/4K3/8/8 w - - 0 50",
    "8/3k4/8/3PK3/8/8/8/8 w - - 0 60",
    "3k4/8/3K4/3P4/8/8/8/8 w - - 0 1",
    "6k1/8/6K1/5Q2/8/8/8/8 w - - 0 70",
    "8/P7/8/8/8/8/7p/k1K5 w - - 0 1",
    "8/1P4k1/8/8/8/8/6p1/4K3 b - - 0 1",
    "4k3/8/8/8/8/8/4P3/4K2R w K - 0 55",
    "8/8/8/3k4/8/8/2K5/3q4 w - - 0 1",
};
const int BenchCount = int(sizeof BenchPositions / sizeof BenchPositions[0]);

}  // namespace

// Splits "NAME=VALUE" at its first '=' into `name` (`name_size` bytes) and the value it
// points to; false when there is no '=' or the name does not fit.
static bool setting_split(const char* setting, char* name, int name_size, const char** value) {
  const char* equals = strchr(setting, '=');
  if (equals == nullptr || equals - setting >= name_size) return false;
  memcpy(name, setting, size_t(equals - setting));
  name[equals - setting] = '\0';
  *value = equals + 1;
  return true;
}

int bench_check_setting(const char* setting) {
  char name[BenchNameSize];
  const char* value;
  if (!setting_split(setting, name, sizeof name, &value)) return SetOptionUnknown;
  return setoption_check(name, value);
}

bench_result_t bench_run(int depth, int threads, int setting_count, char* const* settings,
                         FILE* out) {
  // The engine's one-time initialisation with the default options and no book, then the
  // settings asked for, through the engine's own "setoption".
  setoption_defaults();
  setoption_apply("OwnBook", "false");
  char threads_text[16];
  snprintf(threads_text, sizeof threads_text, "%d", threads);
  setoption_apply("Threads", threads_text);
  for (int i = 0; i < setting_count; i++) {
    char name[BenchNameSize];
    const char* value;
    if (setting_split(settings[i], name, sizeof name, &value)) setoption_apply(name, value);
  }
  threads = option_get_spin("Threads");
  trans_startup();
  if (!Init) init();

  // The searches must not read standard input (its end would end the process) and their
  // protocol lines are not wanted: input from a silent pipe, output to /dev/null.
  int silent[2];
  if (pipe(silent) != 0) my_fatal("bench_run(): pipe(): failed\n");
  int saved_in = dup(0);
  dup2(silent[0], 0);
  fflush(stdout);
  int saved_out = dup(1);
  FILE* null = fopen("/dev/null", "w");
  if (null == nullptr) my_fatal("bench_run(): fopen(): /dev/null\n");

  char go_line[32];
  snprintf(go_line, sizeof go_line, "go depth %d", depth);
  bench_result_t result = {0, 0, 0.0};
  for (int i = 0; i < BenchCount; i++) {
    board_from_fen(&SearchInput.position, BenchPositions[i]);
    trans_clear();
    dup2(fileno(null), 1);
    double start = now_real();  // the search alone is timed, not the table clearing
    parse_go(go_line);
    double seconds = now_real() - start;
    result.seconds += seconds;
    fflush(stdout);
    dup2(saved_out, 1);

    char move[MoveStringSize] = "0000";
    if (SearchBest.root_move != NoMove) move_to_string(SearchBest.root_move, move, sizeof move);
    long long nodes = (long long)SearchCurrent.total_nodes;
    if (threads == 1) {
      fprintf(out, "%2d/%d  bestmove %-5s  nodes %lld\n", i + 1, BenchCount, move, nodes);
    } else {
      fprintf(out, "%2d/%d  bestmove %-5s  nodes %lld  time %.0f\n", i + 1, BenchCount, move, nodes,
              seconds * 1000.0);
    }
    fflush(out);
    result.positions++;
    result.nodes += SearchCurrent.total_nodes;
  }

  fclose(null);
  close(saved_out);
  dup2(saved_in, 0);
  close(saved_in);
  close(silent[0]);
  close(silent[1]);
  return result;
}

int tool_bench(int argc, char** argv) {
  int depth = BenchDefaultDepth;
  int threads = 1;
  // Up to two numbers, then the option settings (the first word with a '=').
  int numbers = 0;
  while (numbers < argc && strchr(argv[numbers], '=') == nullptr) numbers++;
  if (numbers > 2) return ToolBadUsage;
  if (numbers >= 1 && !tool_read_int(argv[0], 1, DepthLimit - 1, &depth)) return ToolBadUsage;
  if (numbers == 2 && !tool_read_int(argv[1], 1, ThreadsMax, &threads)) return ToolBadUsage;
  for (int i = numbers; i < argc; i++) {
    int status = bench_check_setting(argv[i]);
    if (status == SetOptionUnknown) {
      const char* equals = strchr(argv[i], '=');
      if (equals == nullptr) return ToolBadUsage;  // a number after a setting
      fprintf(stderr, "quillfin-tool bench: no option is named \"%.*s\"\n", int(equals - argv[i]),
              argv[i]);
      return 2;
    }
    if (status == SetOptionBadValue) {
      fprintf(stderr, "quillfin-tool bench: \"%s\": the option does not take this value\n",
              argv[i]);
      return 2;
    }
  }

  bench_result_t result = bench_run(depth, threads, argc - numbers, argv + numbers, stdout);
  double ms = result.seconds * 1000.0;
  double nps = result.seconds > 0.0 ? double(result.nodes) / result.seconds : 0.0;
  printf("\n");
  if (threads == 1) {
    printf("Total time (ms): %.0f\n", ms);
    printf("Nodes searched: %lld\n", (long long)result.nodes);
    printf("Nodes/second: %.0f\n", nps);
  } else {
    // The node total of several threads varies from run to run: it is no signature.
    printf("Threads: %d\n", threads);
    printf("Total time (ms): %.0f\n", ms);
    printf("Nodes/second: %.0f\n", nps);
  }
  return 0;
}
