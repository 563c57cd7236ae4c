// The output primitive through which every protocol line leaves the engine.
#pragma once

#include <cstdarg>

enum {
  SendSize = 4096,  // output line: at most 4095 characters and the terminator
};

// Writes the printf-formatted line and a newline to standard output in one write; a line
// longer than SendSize - 1 characters is cut there.
void send(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same for a line that starts with `prefix` (for example "info string "), its formatted
// rest in a va_list: the prefix and the rest are cut to SendSize - 1 characters together.
void send_prefixed(const char* prefix, const char* format, va_list args)
    __attribute__((format(printf, 2, 0)));
