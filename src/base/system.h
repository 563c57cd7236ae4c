// Services over the operating system: fatal exit, allocation, line input, input polling,
// clocks with a stopwatch, and the text routines of the command loop and option table.
#pragma once

#include <cstdio>

// Real and CPU time of one activity.
struct stopwatch_t {
  double real_start;    // now_real() at the last start
  double cpu_start;     // now_cpu() at the last start
  double real_elapsed;  // real time of earlier, completed runs
  double cpu_elapsed;   // CPU time of earlier, completed runs
  bool running;
};

// Writes the formatted message to standard error as it is and exits with status 1.
[[noreturn]] void my_fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Allocates `size` bytes; never returns without memory.
void* my_malloc(int size);

// Reads one line like fgets into `line` (`size` bytes, terminator included) and cuts it at
// its first newline; false at end of input before any character, fatal on a read error.
// A line longer than size - 1 characters comes back in pieces; then `cut`, when given, is
// set true (false otherwise). A line of exactly size - 1 characters is whole: its newline
// is consumed with it, so it is neither cut nor followed by an empty piece.
bool my_file_read_line(FILE* file, char* line, int size, bool* cut = nullptr);
// True when standard input has data (or end of input) waiting; never blocks.
bool input_available();

double now_real();  // wall-clock seconds
double now_cpu();   // user CPU seconds of the process

void stopwatch_reset(stopwatch_t* sw);
void stopwatch_start(stopwatch_t* sw);
double stopwatch_elapsed_real(const stopwatch_t* sw);
double stopwatch_elapsed_cpu(const stopwatch_t* sw);
// CPU time over real time, between 0 and 1. The CPU clock counts every thread of the
// process: with `threads` running, the real time is counted that many times.
double stopwatch_cpu_usage(const stopwatch_t* sw, int threads = 1);

bool text_equal(const char* a, const char* b);
// Equal after folding ASCII letters to lower case; other bytes compare as they are.
bool text_equal_nocase(const char* a, const char* b);
bool text_starts_with(const char* text, const char* start);
// Frees the text held in `slot` (if any) and stores a fresh copy of `text` there.
void text_assign(char** slot, const char* text);
// "true", "yes" and "1" (any case) are true; every other text is false.
bool text_to_bool(const char* text);
