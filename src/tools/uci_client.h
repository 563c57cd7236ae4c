// A UCI engine run as a child process for the match runner: started from a shell command
// line with pipes on its standard input and output (standard error goes to /dev/null),
// driven line by line with deadlines on every wait, and always killed and reaped at the end.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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
  std::string pending;  // bytes read but not yet returned as a line
  bool closed;          // end of output seen, or a write failed
  std::string name;     // from "id name", or the command when the engine gave none
};

// Microseconds of a monotonic clock; every deadline of the runner is on this clock.
int64_t uci_now_us();

// Starts `/bin/sh -c "exec COMMAND"` in its own process group. False when the process
// cannot be created (the record is then idle).
bool uci_client_start(uci_client_t* client, const std::string& command);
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
// "uci" up to "uciok" (keeping the "id name"), the options as "setoption" lines, then
// "isready" up to "readyok", each wait at most `timeout_us`. False with `error` set.
bool uci_client_handshake(uci_client_t* client,
                          const std::vector<std::pair<std::string, std::string>>& options,
                          int64_t timeout_us, std::string* error);
// "quit", a short grace time for the engine to exit, then SIGKILL to its whole process
// group, and the reap: nothing of the engine is left running or unreaped.
void uci_client_stop(uci_client_t* client);
