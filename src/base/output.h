// The output primitive through which every protocol line leaves the engine.
#pragma once

enum {
  SendSize = 4096,  // output line: at most 4095 characters and the terminator
};

// Writes the printf-formatted line and a newline to standard output in one write; a line
// longer than SendSize - 1 characters is cut there.
void send(const char* format, ...) __attribute__((format(printf, 1, 2)));
