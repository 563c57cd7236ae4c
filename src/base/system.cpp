/*
 * Wraps C library and POSIX calls, turning failures of allocation, reading, polling and the clocks
 * into my_fatal, so that callers have no error codes to check. A stopwatch records both clocks
 * when it starts, and the elapsed functions add the time since then to the stored totals while it
 * runs. The text routines work on terminated strings, with text_assign taking its memory from
 * my_malloc.
 */
#include "base/system.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/time.h>

#include "base/util.h"

void my_fatal(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
  exit(1);
}

void* my_malloc(int size) {
  // A negative size would become a huge unsigned request; refuse it the same way.
  void* memory = size >= 0 ? malloc(static_cast<size_t>(size)) : nullptr;
  if (memory == nullptr) {
    // malloc was not called for a negative size, so errno is set here to give strerror a fitting
    // reason.
    if (size < 0) errno = ENOMEM;
    my_fatal("my_malloc(): malloc(): %s\n", strerror(errno));
  }
  return memory;
}

bool my_file_read_line(FILE* file, char* line, int size, bool* cut) {
  ASSERT(size >= 2);
  if (cut != nullptr) *cut = false;
  // The slot before the terminator tells a full buffer apart: fgets only writes it when it
  // read size - 1 characters, and then it holds a newline only if the line ended there.
  line[size - 2] = '\n';
  if (fgets(line, size, file) == nullptr) {
    if (feof(file) && !ferror(file)) return false;
    my_fatal("my_file_read_line(): fgets(): %s\n", strerror(errno));
  }
  // With size 5, "abcd" and a newline put 'd' in slot 3, and the newline is consumed below;
  // "abcde" leaves 'e' for the next call and sets `cut`.
  bool full = line[size - 2] != '\n';
  char* newline = strchr(line, '\n');
  if (newline != nullptr) *newline = '\0';
  if (full) {
    // The newline has not been read yet: it may be the very next character.
    int next = getc(file);
    // End of input right after a full buffer still makes a whole line, so `cut` stays false.
    if (next == EOF) {
      if (ferror(file)) my_fatal("my_file_read_line(): fgets(): %s\n", strerror(errno));
    } else if (next != '\n') {
      ungetc(next, file);
      if (cut != nullptr) *cut = true;
    }
  }
  return true;
}

bool input_available() {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(0, &set);
  struct timeval timeout = {0, 0};
  // The first argument is the highest descriptor plus one, here 0 + 1; the zero timeout makes
  // select return at once.
  int ready = select(1, &set, nullptr, nullptr, &timeout);
  if (ready < 0) {
    // A signal interrupted the poll: report no input and let a later call ask again.
    if (errno == EINTR) return false;
    my_fatal("input_available(): select(): %s\n", strerror(errno));
  }
  return ready > 0;
}

double now_real() {
  struct timeval tv;
  if (gettimeofday(&tv, nullptr) != 0)
    my_fatal("now_real(): gettimeofday(): %s\n", strerror(errno));
  return tv.tv_sec + tv.tv_usec * 0.000001;
}

double now_cpu() {
  struct rusage usage;
  if (getrusage(RUSAGE_SELF, &usage) != 0)
    my_fatal("now_cpu(): getrusage(): %s\n", strerror(errno));
  return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 0.000001;
}

void stopwatch_reset(stopwatch_t* sw) {
  sw->real_start = 0.0;
  sw->cpu_start = 0.0;
  sw->real_elapsed = 0.0;
  sw->cpu_elapsed = 0.0;
  sw->running = false;
}

void stopwatch_start(stopwatch_t* sw) {
  sw->real_start = now_real();
  sw->cpu_start = now_cpu();
  sw->running = true;
}

double stopwatch_elapsed_real(const stopwatch_t* sw) {
  double elapsed = sw->real_elapsed;
  if (sw->running) elapsed += now_real() - sw->real_start;
  return elapsed;
}

double stopwatch_elapsed_cpu(const stopwatch_t* sw) {
  double elapsed = sw->cpu_elapsed;
  if (sw->running) elapsed += now_cpu() - sw->cpu_start;
  return elapsed;
}

// Example: 4.5 CPU seconds over 3 real seconds with 2 threads give 4.5 / 6 = 0.75.
double stopwatch_cpu_usage(const stopwatch_t* sw, int threads) {
  double real = stopwatch_elapsed_real(sw) * threads;
  // The wall clock can be set back while the watch runs, which would make the elapsed time
  // negative.
  if (real < 0.0) real = 0.0;
  if (real == 0.0) return 0.0;  // below the clock's resolution: no division by zero
  double cpu = stopwatch_elapsed_cpu(sw);
  if (cpu < 0.0) cpu = 0.0;
  if (cpu == 0.0) return 0.0;
  double usage = cpu / real;
  return usage > 1.0 ? 1.0 : usage;  // the two clocks tick apart: never report above 1
}

bool text_equal(const char* a, const char* b) { return strcmp(a, b) == 0; }

namespace {

int fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

}  // namespace

bool text_equal_nocase(const char* a, const char* b) {
  for (;; a++, b++) {
    // The terminator of a shorter text differs from the other text's byte, so the loop never reads
    // past either end.
    if (fold(static_cast<unsigned char>(*a)) != fold(static_cast<unsigned char>(*b))) return false;
    if (*a == '\0') return true;
  }
}

bool text_starts_with(const char* text, const char* start) {
  return strncmp(text, start, strlen(start)) == 0;
}

void text_assign(char** slot, const char* text) {
  size_t length = strlen(text);
  char* copy = static_cast<char*>(my_malloc(static_cast<int>(length + 1)));
  memcpy(copy, text, length + 1);
  // Freed only after the copy is made, so `text` may point into the old text of the slot.
  free(*slot);
  *slot = copy;
}

bool text_to_bool(const char* text) {
  return text_equal_nocase(text, "true") || text_equal_nocase(text, "yes") ||
         text_equal_nocase(text, "1");
}
