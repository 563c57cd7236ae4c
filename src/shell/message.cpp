/*
 * Sends info lines and quotes text for them in the caller's buffer, so two quotes in one message
 * need two buffers.
 */
#include "shell/message.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/output.h"

void message_send(const char* format, ...) {
  va_list args;
  va_start(args, format);
  send_prefixed("info string ", format, args);
  va_end(args);
}

const char* message_quote(const char* text, char quoted[QuoteSize]) {
  enum { Shown = 64 };
  size_t length = strlen(text);
  if (length <= Shown) {
    snprintf(quoted, QuoteSize, "\"%s\"", text);
  } else {
    // At most 64 characters, 3 dots, 2 quotes and the terminator: 70 bytes, within QuoteSize (72).
    snprintf(quoted, QuoteSize, "\"%.*s...\"", int(Shown), text);
  }
  return quoted;
}
