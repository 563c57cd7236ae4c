// Helpers shared by the test programs: running the built programs through real pipes.
#pragma once

#include <string>
#include <vector>

// What a finished child process left behind.
struct run_result_t {
  int status;       // exit status, or 128 + signal number when killed by a signal
  std::string out;  // everything written on standard output
  std::string err;  // everything written on standard error
};

// Runs a program with the given arguments, feeding `input` on standard input and then
// closing it; waits at most `timeout_ms` (the child is killed after that: status 137).
run_result_t run_program(const std::vector<std::string>& argv, const std::string& input,
                         int timeout_ms = 60000);

// Runs the engine with `input` as its whole standard input.
run_result_t run_engine(const std::string& input, int timeout_ms = 60000);

// Runs quillfin-tool with the given arguments and no input.
run_result_t run_tool(const std::vector<std::string>& args, int timeout_ms = 60000);

// A live engine process driven line by line, as a GUI drives it.
struct engine_t {
  int pid = -1;
  int to_engine = -1;    // write end of the engine's standard input
  int from_engine = -1;  // read end of the engine's standard output
  std::string pending;   // bytes read but not yet returned as a line
};

// Starts the engine (or the program in `argv` when given) with pipes on both ends.
bool engine_open(engine_t* engine, const std::vector<std::string>& argv = {});
// Sends one line; the newline is added.
void engine_send(engine_t* engine, const std::string& line);
// Reads one line without its newline; false on end of output or after `timeout_ms`.
bool engine_read_line(engine_t* engine, std::string* line, int timeout_ms = 10000);
// Reads lines until one starts with `prefix` (returned in `line`); false on timeout or end.
bool engine_wait_for(engine_t* engine, const std::string& prefix, std::string* line,
                     int timeout_ms = 10000, std::vector<std::string>* seen = nullptr);
// Closes standard input and waits for the exit; returns the status as run_program does.
int engine_close(engine_t* engine, int timeout_ms = 10000);

// Path of a file in tests/data.
std::string test_data_path(const std::string& name);
// Splits text into lines (without newlines).
std::vector<std::string> split_lines(const std::string& text);

// The FEN texts of tests/data/perft.epd (the reference counts cut off), in file order.
std::vector<std::string> perft_fens();
// The legal moves of a position as coordinate texts, in the engine's generation order.
std::vector<std::string> legal_move_texts(const std::string& fen);
