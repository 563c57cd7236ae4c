#include "tools/match_log.h"

#include "tools/uci_client.h"

bool match_log_open(match_log_t* log, const char* path) {
  log->file = fopen(path, "a");
  log->start_us = uci_now_us();
  return log->file != nullptr;
}

void match_log_close(match_log_t* log) {
  if (log->file != nullptr) fclose(log->file);
  log->file = nullptr;
}

void match_log_line(match_log_t* log, const std::string& who, int direction,
                    const std::string& line) {
  if (log == nullptr || log->file == nullptr) return;
  const double seconds = (uci_now_us() - log->start_us) / 1e6;
  std::lock_guard<std::mutex> hold(log->lock);
  fprintf(log->file, "%9.3f %s %c %s\n", seconds, who.c_str(), direction, line.c_str());
  fflush(log->file);
}
