// The tool subcommand "bench": a fixed list of positions, each searched to the same depth
// from a cleared table with the default options. With one thread the node total is the
// engine's signature: a change that alters the search or the evaluation changes it. With
// more threads the searches are not repeatable, and the figures that count are the time
// to the depth and the nodes per second.
#pragma once

#include <cstdint>
#include <cstdio>

enum {
  BenchDefaultDepth = 11,
  BenchNameSize = 256,  // longest option name of a setting, terminator included
};

struct bench_result_t {
  int positions;
  int64_t nodes;
  double seconds;
};

// Whether the setting "NAME=VALUE" names an option and gives it a value it takes as it is:
// SetOptionDone, SetOptionUnknown (also for a text without '=') or SetOptionBadValue.
int bench_check_setting(const char* setting);
// Searches every bench position to `depth` with `threads` search threads, after the
// `setting_count` settings "NAME=VALUE" (checked by bench_check_setting; a "Threads"
// among them wins); one line per position goes to `out`.
bench_result_t bench_run(int depth, int threads, int setting_count, char* const* settings,
                         FILE* out);
// bench [DEPTH] [THREADS] [NAME=VALUE ...]
int tool_bench(int argc, char** argv);
