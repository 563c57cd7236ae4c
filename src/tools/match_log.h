// The match runner's protocol log: every line sent to and read from each engine, and each
// engine's standard error, with the time since the match began and the engine's name.
// Shared by the threads of the games; a null log takes nothing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

struct match_log_t {
  FILE* file;
  double start;  // now_real() when the match began
  std::mutex lock;
};

enum {
  LogToEngine = '>',
  LogFromEngine = '<',
  LogEngineError = '!',  // a line of the engine's standard error
  LogNote = '#',         // the runner's own remark (game start and end)
};

// Opens FILE for appending; false with errno set when it cannot.
bool match_log_open(match_log_t* log, const char* path);
void match_log_close(match_log_t* log);
// "  12.345 dev > go nodes 1000": seconds since the start, the engine, the direction.
void match_log_line(match_log_t* log, const std::string& who, int direction,
                    const std::string& line);
