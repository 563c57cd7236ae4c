/*
 * Builds each output line in a stack buffer before printing it whole; send delegates to
 * send_prefixed.
 */
#include "base/output.h"

#include <cstdarg>
#include <cstdio>

void send_prefixed(const char* prefix, const char* format, va_list args) {
  char text[SendSize];
  int length = snprintf(text, sizeof text, "%s", prefix);
  // snprintf returns the untruncated length: 5000 becomes 4095, which leaves room for the
  // terminator.
  if (length < 0 || length >= int(sizeof text)) length = int(sizeof text) - 1;
  vsnprintf(text + length, sizeof text - size_t(length), format, args);
  printf("%s\n", text);
}

void send(const char* format, ...) {
  va_list args;
  va_start(args, format);
  send_prefixed("", format, args);
  va_end(args);
}
