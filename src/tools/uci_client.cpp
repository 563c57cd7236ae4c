#include "tools/uci_client.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <strings.h>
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
bool take_line(std::string* pending, std::string* line) {
  size_t end = pending->find('\n');
  if (end == std::string::npos) {
    if (pending->size() < LineLimit) return false;
    end = pending->size();
  }
  *line = pending->substr(0, end);
  pending->erase(0, end < pending->size() ? end + 1 : end);
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

// Reads what the engine wrote on its standard error, without waiting: each line goes to
// the log and the last one is kept for the error messages. At the end of the stream an
// unfinished line counts too.
void read_errors(uci_client_t* client) {
  char buffer[ReadChunk];
  bool ended = false;
  while (client->errors >= 0) {
    const ssize_t got = read(client->errors, buffer, sizeof buffer);
    if (got > 0) {
      client->error_pending.append(buffer, static_cast<size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got == 0 || errno != EAGAIN) ended = true;
    break;
  }
  std::string line;
  while (take_line(&client->error_pending, &line)) {
    match_log_line(client->log, client->label, LogEngineError, line);
    if (!line.empty()) client->last_error = line;
  }
  if (ended) {
    if (!client->error_pending.empty()) {
      match_log_line(client->log, client->label, LogEngineError, client->error_pending);
      client->last_error = client->error_pending;
      client->error_pending.clear();
    }
    close(client->errors);
    client->errors = -1;
  }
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

bool uci_client_start(uci_client_t* client, const std::vector<std::string>& argv,
                      const std::string& dir, match_log_t* log, const std::string& label,
                      std::string* error) {
  client->pid = -1;
  client->to_engine = -1;
  client->from_engine = -1;
  client->errors = -1;
  client->pending.clear();
  client->error_pending.clear();
  client->last_error.clear();
  client->closed = true;
  client->name = argv.empty() ? "" : argv[0];
  client->options.clear();
  client->log = log;
  client->label = label;
  if (argv.empty()) {
    *error = "no program to run";
    return false;
  }

  // Descriptors are closed on exec, so that an engine started by one game does not hold
  // the pipes of the engines of other games open. The child reports a failed chdir or
  // exec through `report`: it closes unread when exec succeeds.
  int in_pipe[2], out_pipe[2], err_pipe[2], report[2];
  int* pipes[] = {in_pipe, out_pipe, err_pipe, report};
  int made = 0;
  for (; made < 4; made++) {
    if (pipe2(pipes[made], O_CLOEXEC) != 0) break;
  }
  if (made < 4) {
    *error = std::string("cannot make a pipe: ") + strerror(errno);
    for (int i = 0; i < made; i++) close(pipes[i][0]), close(pipes[i][1]);
    return false;
  }
  // Everything the child needs is built before fork: after it, only calls that are safe
  // in a child of a threaded process are made.
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const int pid = fork();
  if (pid < 0) {
    *error = std::string("cannot fork: ") + strerror(errno);
    for (int* p : pipes) close(p[0]), close(p[1]);
    return false;
  }
  if (pid == 0) {
    setpgid(0, 0);  // its own group: the runner can kill whatever the engine started
    signal(SIGPIPE, SIG_DFL);
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    int failure[2] = {0, 0};  // the step that failed (1 chdir, 2 exec) and its errno
    if (!dir.empty() && chdir(dir.c_str()) != 0) {
      failure[0] = 1;
    } else {
      execvp(args[0], args.data());
      failure[0] = 2;
    }
    failure[1] = errno;
    if (write(report[1], failure, sizeof failure) < 0) _exit(126);
    _exit(127);
  }
  setpgid(pid, pid);  // also here, so that the group exists whichever runs first
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  close(report[1]);
  int failure[2] = {0, 0};
  ssize_t got;
  while ((got = read(report[0], failure, sizeof failure)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  fcntl(in_pipe[1], F_SETFL, fcntl(in_pipe[1], F_GETFL) | O_NONBLOCK);
  fcntl(err_pipe[0], F_SETFL, fcntl(err_pipe[0], F_GETFL) | O_NONBLOCK);
  client->pid = pid;
  client->to_engine = in_pipe[1];
  client->from_engine = out_pipe[0];
  client->errors = err_pipe[0];
  client->closed = false;
  if (got == static_cast<ssize_t>(sizeof failure) && failure[0] != 0) {
    *error = (failure[0] == 1 ? "cannot enter " + dir : "cannot run " + argv[0]) + ": " +
             strerror(failure[1]);
    uci_client_stop(client);
    return false;
  }
  return true;
}

bool uci_client_send(uci_client_t* client, const std::string& line, int64_t deadline_us) {
  if (client->closed || client->to_engine < 0) return false;
  match_log_line(client->log, client->label, LogToEngine, line);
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
    if (take_line(&client->pending, line)) {
      match_log_line(client->log, client->label, LogFromEngine, *line);
      return UciLine;
    }
    if (client->closed || client->from_engine < 0) return UciClosed;
    struct pollfd pfd[2] = {{client->from_engine, POLLIN, 0}, {client->errors, POLLIN, 0}};
    const int ready = poll(pfd, client->errors >= 0 ? 2 : 1, poll_ms(deadline_us, stop != nullptr));
    if (ready <= 0) continue;  // timeout or EINTR: the loop looks at the clock again
    if (client->errors >= 0 && pfd[1].revents != 0) read_errors(client);
    if (pfd[0].revents == 0) continue;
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
  auto failed = [client, error](const std::string& what) {
    *error = what;
    if (client->errors >= 0) {
      usleep(20000);  // a dying engine's last words may still be on their way
      read_errors(client);
    }
    if (!client->last_error.empty()) *error += " (it said: \"" + client->last_error + "\")";
    return false;
  };
  int got = UciClosed;
  if (uci_client_send(client, "uci", uci_now_us() + timeout_us)) {
    got = uci_client_wait_for(client, "uciok", &line, uci_now_us() + timeout_us, nullptr, &seen);
  }
  if (got != UciLine) return failed(std::string(WaitText[got]) + " before \"uciok\"");
  for (const std::string& text : seen) {
    if (text.compare(0, 8, "id name ") == 0) client->name = text.substr(8);
    // "option name NAME type KIND ...": the name may hold blanks
    if (text.compare(0, 12, "option name ") == 0) {
      const size_t type = text.find(" type ", 12);
      client->options.push_back(text.substr(12, type == std::string::npos ? type : type - 12));
    }
  }
  for (const auto& option : options) {
    bool announced = false;
    for (const std::string& name : client->options) {
      announced = announced || strcasecmp(name.c_str(), option.first.c_str()) == 0;
    }
    if (!announced) {
      *error = "option \"" + option.first + "\" is not one the engine announces";
      return false;
    }
    const std::string command = "setoption name " + option.first + " value " + option.second;
    if (!uci_client_send(client, command, uci_now_us() + timeout_us)) {
      return failed("the engine exited during \"setoption\"");
    }
  }
  got = UciClosed;
  if (uci_client_send(client, "isready", uci_now_us() + timeout_us)) {
    got = uci_client_wait_for(client, "readyok", &line, uci_now_us() + timeout_us);
  }
  if (got != UciLine) return failed(std::string(WaitText[got]) + " before \"readyok\"");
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
  if (client->errors >= 0) read_errors(client);  // what it wrote before it ended
  if (client->errors >= 0) close(client->errors);
  client->errors = -1;
  client->pid = -1;
  client->closed = true;
  client->pending.clear();
}
