// A UCI engine run as a child process for the match runner: started from a program and its
// arguments with pipes on its standard input, output and error, driven line by line with
// deadlines on every wait, and always killed and reaped at the end. Every line both ways,
// and the engine's standard error, go to the match log when one is given.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/match_log.h"

enum {
  UciLine,     // a line was read
  UciTimeout,  // the deadline passed first
  UciClosed,   // the engine closed its output or exited: it crashed
  UciStopped,  // the caller's stop flag was raised
};

struct uci_client_t {
  int pid;              // -1 when no process runs
  int to_engine;        // write end of the engine's standard input (non-blocking)
  int from_engine;      // read end of the engine's standard output
  int errors;           // read end of the engine's standard error (non-blocking), or -1
  std::string pending;  // bytes read but not yet returned as a line
  std::string error_pending;
  std::string last_error;            // the engine's last line on standard error
  bool closed;                       // end of output seen, or a write failed
  std::string name;                  // from "id name", or the command when the engine gave none
  std::vector<std::string> options;  // the names of the options the engine announces
  match_log_t* log;                  // or null
  std::string label;                 // the engine's name in the log
};

// Microseconds of a monotonic clock; every deadline of the runner is on this clock.
int64_t uci_now_us();

// Starts `argv[0]` (looked up in PATH when it holds no '/') with the arguments of `argv`,
// in folder `dir` when it is not empty, in its own process group. False with `error` set
// ("cannot run /x/y: No such file or directory") when it cannot be started; the record is
// then idle. `log` and `label` are kept for the lines that follow.
bool uci_client_start(uci_client_t* client, const std::vector<std::string>& argv,
                      const std::string& dir, match_log_t* log, const std::string& label,
                      std::string* error);
// Sends one line (the newline is added), waiting at most until `deadline_us` for room in
// the pipe; false when the engine is gone or does not read.
bool uci_client_send(uci_client_t* client, const std::string& line, int64_t deadline_us);
// Reads one line without its end-of-line characters. `stop`, when given, is looked at
// every few milliseconds, so that another thread can end the wait.
int uci_client_read_line(uci_client_t* client, std::string* line, int64_t deadline_us,
                         const std::atomic<bool>* stop = nullptr);
// Reads lines until one equals `word` or starts with `word` and a blank; the other lines
// go to `seen` when it is given. Returns UciLine when found.
int uci_client_wait_for(uci_client_t* client, const char* word, std::string* line,
                        int64_t deadline_us, const std::atomic<bool>* stop = nullptr,
                        std::vector<std::string>* seen = nullptr);
// "uci" up to "uciok" (keeping the "id name" and the option names), the options as
// "setoption" lines, then "isready" up to "readyok", each wait at most `timeout_us`. An
// option the engine did not announce is an error. False with `error` set; the engine's
// last line on standard error, when it wrote one, is added to it.
bool uci_client_handshake(uci_client_t* client,
                          const std::vector<std::pair<std::string, std::string>>& options,
                          int64_t timeout_us, std::string* error);
// "quit", a short grace time for the engine to exit, then SIGKILL to its whole process
// group, and the reap: nothing of the engine is left running or unreaped.
void uci_client_stop(uci_client_t* client);
