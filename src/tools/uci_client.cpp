#include "tools/uci_client.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

enum {
  ReadChunk = 4096,
  LineLimit = 1 << 20,   // a longer line without an end is cut there
  StopPollMs = 20,       // how often a wait looks at the caller's stop flag
  QuitGraceUs = 500000,  // time an engine gets to exit after "quit"
};

// Milliseconds for poll() until the deadline, rounded up so that poll never wakes early.
int poll_ms(int64_t deadline_us, bool has_stop) {
  int64_t left = deadline_us - uci_now_us();
  if (left <= 0) return 0;
  int64_t ms = (left + 999) / 1000;
  if (has_stop && ms > StopPollMs) ms = StopPollMs;
  if (ms > 1000000) ms = 1000000;
  return static_cast<int>(ms);
}

// Takes a complete line out of `pending`, dropping its "\n" and a "\r" before it.
bool take_line(uci_client_t* client, std::string* line) {
  size_t end = client->pending.find('\n');
  if (end == std::string::npos) {
    if (client->pending.size() < LineLimit) return false;
    end = client->pending.size();
  }
  *line = client->pending.substr(0, end);
  client->pending.erase(0, end < client->pending.size() ? end + 1 : end);
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

// True when the line is `word` alone or `word` followed by a blank.
bool line_starts_with_word(const std::string& line, const char* word) {
  const size_t length = strlen(word);
  return line.compare(0, length, word) == 0 && (line.size() == length || line[length] == ' ');
}

}  // namespace

int64_t uci_now_us() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

bool uci_client_start(uci_client_t* client, const std::string& command) {
  client->pid = -1;
  client->to_engine = -1;
  client->from_engine = -1;
  client->pending.clear();
  client->closed = true;
  client->name = command;

  // Descriptors are closed on exec, so that an engine started by one game does not hold
  // the pipes of the engines of other games open.
  int in_pipe[2], out_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0) return false;
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    close(in_pipe[0]);
    close(in_pipe[1]);
    return false;
  }
  // Everything the child needs is built before fork: after it, only calls that are safe
  // in a child of a threaded process are made.
  const std::string script = "exec " + command;
  const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
  const int pid = fork();
  if (pid < 0) {
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1]}) close(fd);
    return false;
  }
  if (pid == 0) {
    setpgid(0, 0);  // its own group: the runner can kill whatever the engine started
    signal(SIGPIPE, SIG_DFL);
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    const int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) dup2(null_fd, 2);
    execv(argv[0], const_cast<char* const*>(argv));
    _exit(127);
  }
  setpgid(pid, pid);  // also here, so that the group exists whichever runs first
  close(in_pipe[0]);
  close(out_pipe[1]);
  fcntl(in_pipe[1], F_SETFL, fcntl(in_pipe[1], F_GETFL) | O_NONBLOCK);
  client->pid = pid;
  client->to_engine = in_pipe[1];
  client->from_engine = out_pipe[0];
  client->closed = false;
  return true;
}

bool uci_client_send(uci_client_t* client, const std::string& line, int64_t deadline_us) {
  if (client->closed || client->to_engine < 0) return false;
  const std::string text = line + "\n";
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = write(client->to_engine, text.data() + done, text.size() - done);
    if (wrote > 0) {
      done += static_cast<size_t>(wrote);
      continue;
    }
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0 && errno == EAGAIN) {
      // The engine does not read its input: wait for room, but not past the deadline.
      if (uci_now_us() >= deadline_us) return false;
      struct pollfd pfd = {client->to_engine, POLLOUT, 0};
      poll(&pfd, 1, poll_ms(deadline_us, false));
      continue;
    }
    client->closed = true;  // EPIPE: the engine is gone
    return false;
  }
  return true;
}

int uci_client_read_line(uci_client_t* client, std::string* line, int64_t deadline_us,
                         const std::atomic<bool>* stop) {
  while (true) {
    // The deadline first: an engine that floods its output must not keep the wait going.
    if (uci_now_us() >= deadline_us) return UciTimeout;
    if (stop != nullptr && stop->load()) return UciStopped;
    if (take_line(client, line)) return UciLine;
    if (client->closed || client->from_engine < 0) return UciClosed;
    struct pollfd pfd = {client->from_engine, POLLIN, 0};
    const int ready = poll(&pfd, 1, poll_ms(deadline_us, stop != nullptr));
    if (ready <= 0) continue;  // timeout or EINTR: the loop looks at the clock again
    char buffer[ReadChunk];
    const ssize_t got = read(client->from_engine, buffer, sizeof buffer);
    if (got > 0) {
      client->pending.append(buffer, static_cast<size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      client->closed = true;  // an unfinished last line is dropped with the engine
    }
  }
}

int uci_client_wait_for(uci_client_t* client, const char* word, std::string* line,
                        int64_t deadline_us, const std::atomic<bool>* stop,
                        std::vector<std::string>* seen) {
  while (true) {
    const int got = uci_client_read_line(client, line, deadline_us, stop);
    if (got != UciLine) return got;
    if (line_starts_with_word(*line, word)) return UciLine;
    if (seen != nullptr) seen->push_back(*line);
  }
}

bool uci_client_handshake(uci_client_t* client,
                          const std::vector<std::pair<std::string, std::string>>& options,
                          int64_t timeout_us, std::string* error) {
  static const char* const WaitText[] = {"", "no answer", "the engine exited", "stopped"};
  std::string line;
  std::vector<std::string> seen;
  int got = UciClosed;
  if (uci_client_send(client, "uci", uci_now_us() + timeout_us)) {
    got = uci_client_wait_for(client, "uciok", &line, uci_now_us() + timeout_us, nullptr, &seen);
  }
  if (got != UciLine) {
    *error = std::string(WaitText[got]) + " before \"uciok\"";
    return false;
  }
  for (const std::string& text : seen) {
    if (text.compare(0, 8, "id name ") == 0) client->name = text.substr(8);
  }
  for (const auto& option : options) {
    const std::string command = "setoption name " + option.first + " value " + option.second;
    if (!uci_client_send(client, command, uci_now_us() + timeout_us)) {
      *error = "the engine exited during \"setoption\"";
      return false;
    }
  }
  got = UciClosed;
  if (uci_client_send(client, "isready", uci_now_us() + timeout_us)) {
    got = uci_client_wait_for(client, "readyok", &line, uci_now_us() + timeout_us);
  }
  if (got != UciLine) {
    *error = std::string(WaitText[got]) + " before \"readyok\"";
    return false;
  }
  return true;
}

void uci_client_stop(uci_client_t* client) {
  if (client->pid < 0) return;
  if (!client->closed) uci_client_send(client, "quit", uci_now_us() + 100000);
  if (client->to_engine >= 0) close(client->to_engine);  // end of input ends most engines too
  client->to_engine = -1;

  // Wait for the exit without reaping it: while the engine is an unreaped zombie its
  // process id cannot be reused, so the group kill below cannot hit anybody else.
  const int64_t deadline = uci_now_us() + QuitGraceUs;
  while (uci_now_us() < deadline) {
    siginfo_t info;
    memset(&info, 0, sizeof info);
    if (waitid(P_PID, static_cast<id_t>(client->pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (info.si_pid == client->pid) break;
    usleep(2000);
  }
  kill(-client->pid, SIGKILL);  // the engine if it is still there, and anything it started
  int status;
  while (waitpid(client->pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (client->from_engine >= 0) close(client->from_engine);
  client->from_engine = -1;
  client->pid = -1;
  client->closed = true;
  client->pending.clear();
}
