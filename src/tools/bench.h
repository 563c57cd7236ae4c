// The tool subcommand "bench": a fixed list of positions, each searched to the same depth
// from a cleared table with the default options. The node total is the engine's
// signature: a change that alters the search or the evaluation changes it.
#pragma once

#include <cstdint>
#include <cstdio>

enum { BenchDefaultDepth = 11 };

struct bench_result_t {
  int positions;
  int64_t nodes;
  double seconds;
};

// Searches every bench position to `depth`; one line per position goes to `out`.
bench_result_t bench_run(int depth, FILE* out);
// bench [DEPTH]
int tool_bench(int argc, char** argv);
