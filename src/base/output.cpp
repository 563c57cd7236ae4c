#include "base/output.h"

#include <cstdarg>
#include <cstdio>

void send(const char* format, ...) {
  char text[SendSize];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  printf("%s\n", text);
}
