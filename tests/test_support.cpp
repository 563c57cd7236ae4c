/*
 * Starts child programs over three pipes and collects what they write, in two ways. run_program
 * feeds a whole input and gathers both outputs until they close or time runs out, while the
 * engine_* functions keep a child alive and exchange lines with it. Both ways start the child with
 * spawn and reap it with wait_child, which kills a child that outlives its deadline. The remaining
 * helpers read test data, split text and generate legal moves inside the test process itself.
 */
#include "test_support.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include "board/fen.h"
#include "board/move.h"
#include "movegen/list.h"
#include "movegen/move_gen.h"
#include "shell/startup.h"

namespace {

double now_ms() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return tv.tv_sec * 1000.0 + tv.tv_usec / 1000.0;
}

int spawn(const std::vector<std::string>& argv, int* in_fd, int* out_fd, int* err_fd) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return -1;
  // Writing to a child that has already exited then fails with EPIPE instead of killing the test
  // program.
  signal(SIGPIPE, SIG_IGN);
  int pid = fork();
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // The child must drop its own copy of in_pipe[1]: while it held that write end, its standard
    // input would never reach end of file.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
      close(fd);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached only when execv fails. _exit skips the exit handlers and buffered output copied from
    // the test program.
    _exit(127);
  }
  // The parent must give up the write ends of the output pipes, or its reads would never see end
  // of file after the child exits.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  *in_fd = in_pipe[1];
  *out_fd = out_pipe[0];
  *err_fd = err_pipe[0];
  return pid;
}

// Exit code 3 gives 3; death by SIGKILL (9) gives 128 + 9 = 137, the same number wait_child
// returns on a timeout.
int decode_status(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

int wait_child(int pid, double deadline) {
  int raw = 0;
  while (true) {
    int got = waitpid(pid, &raw, WNOHANG);
    // Checked before the clock, so a child that has already exited reports its own status even
    // when the deadline has passed.
    if (got == pid) return decode_status(raw);
    if (now_ms() > deadline) {
      kill(pid, SIGKILL);
      // Blocks until the killed child is reaped, so no zombie remains.
      waitpid(pid, &raw, 0);
      return 137;
    }
    usleep(1000);
  }
}

}  // namespace

run_result_t run_program(const std::vector<std::string>& argv, const std::string& input,
                         int timeout_ms) {
  run_result_t result{-1, "", ""};
  int in_fd, out_fd, err_fd;
  int pid = spawn(argv, &in_fd, &out_fd, &err_fd);
  if (pid < 0) return result;
  // With a blocking write, a large input could stall this side on a full pipe while the child
  // stalls on its own full output pipe.
  fcntl(in_fd, F_SETFL, O_NONBLOCK);
  size_t written = 0;
  // Closing at once gives the child end of file; -1 keeps the descriptor out of the poll set.
  if (input.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  double deadline = now_ms() + timeout_ms;
  bool out_open = true, err_open = true;
  char buffer[65536];
  while ((out_open || err_open) && now_ms() < deadline) {
    struct pollfd fds[3];
    int n = 0;
    int out_index = -1, err_index = -1, in_index = -1;
    if (out_open) {
      fds[n] = {out_fd, POLLIN, 0};
      out_index = n++;
    }
    if (err_open) {
      fds[n] = {err_fd, POLLIN, 0};
      err_index = n++;
    }
    if (in_fd >= 0) {
      fds[n] = {in_fd, POLLOUT, 0};
      in_index = n++;
    }
    // Wakes at least every 50 ms so that the loop condition can check the deadline.
    if (poll(fds, n, 50) <= 0) continue;
    if (in_index >= 0 && (fds[in_index].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t w = write(in_fd, input.data() + written, input.size() - written);
      if (w > 0) written += w;
      // EAGAIN only means the pipe is full. Any other error, such as EPIPE, counts the input as
      // finished so that the pipe is closed below.
      if (w < 0 && errno != EAGAIN) written = input.size();
      if (written >= input.size()) {
        close(in_fd);
        in_fd = -1;
      }
    }
    // POLLHUP can arrive while data is still buffered, so the stream ends only when read returns
    // no bytes.
    if (out_index >= 0 && (fds[out_index].revents & (POLLIN | POLLHUP | POLLERR))) {
      ssize_t r = read(out_fd, buffer, sizeof buffer);
      if (r > 0) result.out.append(buffer, r);
      else out_open = false;
    }
    if (err_index >= 0 && (fds[err_index].revents & (POLLIN | POLLHUP | POLLERR))) {
      ssize_t r = read(err_fd, buffer, sizeof buffer);
      if (r > 0) result.err.append(buffer, r);
      else err_open = false;
    }
  }
  if (in_fd >= 0) close(in_fd);
  close(out_fd);
  close(err_fd);
  // After a timeout the deadline has already passed, so a child still running is killed here; the
  // output gathered so far is kept.
  result.status = wait_child(pid, deadline);
  return result;
}

run_result_t run_engine(const std::string& input, int timeout_ms) {
  return run_program({QUILLFIN_ENGINE}, input, timeout_ms);
}

run_result_t run_tool(const std::vector<std::string>& args, int timeout_ms) {
  std::vector<std::string> argv{QUILLFIN_TOOL};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv, "", timeout_ms);
}

bool engine_open(engine_t* engine, const std::vector<std::string>& argv) {
  int err_fd;
  std::vector<std::string> args = argv.empty() ? std::vector<std::string>{QUILLFIN_ENGINE} : argv;
  engine->pid = spawn(args, &engine->to_engine, &engine->from_engine, &err_fd);
  if (engine->pid < 0) return false;
  close(err_fd);  // fatal messages are not read in interactive tests
  engine->pending.clear();
  return true;
}

void engine_send(engine_t* engine, const std::string& line) {
  std::string text = line + "\n";
  size_t done = 0;
  // A write may take only part of the text. A failed one gives up without telling the caller.
  while (done < text.size()) {
    ssize_t w = write(engine->to_engine, text.data() + done, text.size() - done);
    if (w <= 0) return;
    done += w;
  }
}

bool engine_read_line(engine_t* engine, std::string* line, int timeout_ms) {
  double deadline = now_ms() + timeout_ms;
  while (true) {
    // One read can bring several lines or half a line, so the buffer is searched before the clock
    // or the pipe is looked at.
    size_t pos = engine->pending.find('\n');
    if (pos != std::string::npos) {
      *line = engine->pending.substr(0, pos);
      engine->pending.erase(0, pos + 1);
      return true;
    }
    int left = static_cast<int>(deadline - now_ms());
    if (left <= 0) return false;
    struct pollfd fd = {engine->from_engine, POLLIN, 0};
    if (poll(&fd, 1, left) <= 0) continue;
    char buffer[4096];
    ssize_t r = read(engine->from_engine, buffer, sizeof buffer);
    if (r <= 0) return false;
    engine->pending.append(buffer, r);
  }
}

bool engine_wait_for(engine_t* engine, const std::string& prefix, std::string* line, int timeout_ms,
                     std::vector<std::string>* seen) {
  double deadline = now_ms() + timeout_ms;
  std::string got;
  while (true) {
    // Each line gets only the time that remains, so a talkative engine cannot stretch the total
    // wait.
    int left = static_cast<int>(deadline - now_ms());
    if (left <= 0 || !engine_read_line(engine, &got, left)) return false;
    if (seen) seen->push_back(got);
    if (got.compare(0, prefix.size(), prefix) == 0) {
      if (line) *line = got;
      return true;
    }
  }
}

int engine_close(engine_t* engine, int timeout_ms) {
  // End of input comes first, as the signal to quit; the output pipe stays open until the exit so
  // that last writes do not hit a closed pipe.
  if (engine->to_engine >= 0) close(engine->to_engine);
  engine->to_engine = -1;
  int status = wait_child(engine->pid, now_ms() + timeout_ms);
  if (engine->from_engine >= 0) close(engine->from_engine);
  engine->from_engine = -1;
  return status;
}

std::string test_data_path(const std::string& name) {
  return std::string(QUILLFIN_TEST_DATA) + "/" + name;
}

// "a\n\nb\n" gives "a", "", "b": inner empty lines are kept, but a final newline adds none.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> perft_fens() {
  std::vector<std::string> fens;
  std::ifstream in(test_data_path("perft.epd"));
  std::string line;
  while (std::getline(in, line)) {
    size_t end = line.find(" ;");
    if (end != std::string::npos) line = line.substr(0, end);
    if (!line.empty()) fens.push_back(line);
  }
  return fens;
}

std::vector<std::string> legal_move_texts(const std::string& fen) {
  static bool ready = false;
  // The move tables are filled once per process, before the first board is set up.
  if (!ready) {
    ready = true;
    startup_fill_tables();
  }
  static board_t board;
  board_from_fen(&board, fen.c_str());
  list_t list;
  gen_legal_moves(&list, &board);
  std::vector<std::string> texts;
  for (int i = 0; i < list.count; i++) {
    char text[MoveStringSize];
    move_to_string(list.moves[i], text, sizeof text);
    texts.push_back(text);
  }
  return texts;
}
