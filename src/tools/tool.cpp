/*
 * Turns command-line text into values for the subcommands: joined text, bounded numbers and a
 * leading flag. The number readers check first and store last, so on failure the caller's value
 * keeps what it had.
 */
#include "tools/tool.h"

#include <cstdlib>
#include <cstring>

bool tool_join_args(int count, char** args, char* text, int size) {
  int pos = 0;
  for (int i = 0; i < count; i++) {
    const int length = static_cast<int>(std::strlen(args[i]));
    // Each argument takes its length plus one byte, for the terminator that the next argument's
    // blank replaces: "ab" and "c" need 5 bytes.
    if (pos + length + 1 > size) return false;
    if (i > 0) text[pos - 1] = ' ';
    std::memcpy(text + pos, args[i], length);
    pos += length + 1;
    text[pos - 1] = '\0';
  }
  if (count == 0) {
    if (size < 1) return false;
    text[0] = '\0';
  }
  return true;
}

bool tool_read_long(const char* text, long long min, long long max, long long* value) {
  if (*text == '\0') return false;
  long long n = 0;
  for (const char* c = text; *c != '\0'; c++) {
    if (*c < '0' || *c > '9') return false;
    // checked before the step, so that no digit string can overflow
    if (n > (max - (*c - '0')) / 10) return false;
    n = n * 10 + (*c - '0');
  }
  if (n < min) return false;
  *value = n;
  return true;
}

bool tool_read_int(const char* text, int min, int max, int* value) {
  long long n;
  if (!tool_read_long(text, min, max, &n)) return false;
  *value = static_cast<int>(n);
  return true;
}

bool tool_read_double(const char* text, double min, double max, double* value) {
  const char* c = text;
  if (*c == '-' || *c == '+') c++;
  int digits = 0, points = 0;
  for (; *c != '\0'; c++) {
    if (*c >= '0' && *c <= '9') {
      digits++;
    } else if (*c == '.' && points == 0) {
      points++;
    } else {
      return false;
    }
  }
  // A digit is required, so "." and "-" fail while ".5" and "5." pass.
  if (digits == 0) return false;
  const double v = std::strtod(text, nullptr);
  if (!(v >= min && v <= max)) return false;
  *value = v;
  return true;
}

bool tool_take_chess960(int* argc, char*** argv) {
  // Moves the caller's own count and pointer, so the flag is recognised only in first place.
  if (*argc < 1 || std::strcmp((*argv)[0], "--chess960") != 0) return false;
  (*argc)--;
  (*argv)++;
  return true;
}
