/*
 * Appends timed lines to one file that stays open between calls, flushing each so it leaves the
 * process's buffer at once.
 */
#include "tools/match_log.h"

#include "base/system.h"

bool match_log_open(match_log_t* log, const char* path) {
  log->file = fopen(path, "a");
  log->start = now_real();
  return log->file != nullptr;
}

void match_log_close(match_log_t* log) {
  if (log->file != nullptr) fclose(log->file);
  // Null makes a second close do nothing and later lines be dropped.
  log->file = nullptr;
}

void match_log_line(match_log_t* log, const std::string& who, int direction,
                    const std::string& line) {
  if (log == nullptr || log->file == nullptr) return;
  // Read before the lock is taken, so threads that wait can write their times slightly out of
  // order.
  const double seconds = now_real() - log->start;
  std::lock_guard<std::mutex> hold(log->lock);
  fprintf(log->file, "%9.3f %s %c %s\n", seconds, who.c_str(), direction, line.c_str());
  fflush(log->file);
}
