// The tool subcommand "bench": a fixed list of positions, each searched to the same depth
// from a cleared table with the default options. With one thread the node total is the
// engine's signature: a change that alters the search or the evaluation changes it. With
// more threads the searches are not repeatable, and the figures that count are the time
// to the depth and the nodes per second.
#pragma once

#include <cstdint>
#include <cstdio>

enum { BenchDefaultDepth = 11 };

struct bench_result_t {
  int positions;
  int64_t nodes;
  double seconds;
};

// Searches every bench position to `depth` with `threads` search threads; one line per
// position goes to `out`.
bench_result_t bench_run(int depth, int threads, FILE* out);
// bench [DEPTH] [THREADS]
int tool_bench(int argc, char** argv);
