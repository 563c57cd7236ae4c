// The engine's words to a user about input that it drops, changes or refuses: one
// "info string" line each, which a GUI shows in its log and otherwise ignores.
#pragma once

enum {
  QuoteSize = 72,  // a quoted text: at most 64 characters of it, "..." and the quotes
};

// Sends "info string " and the printf-formatted text as one line.
void message_send(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes `text` in double quotes into `quoted` and returns it; a text longer than 64
// characters is cut there and ends in "...", so that a message stays one readable line.
const char* message_quote(const char* text, char quoted[QuoteSize]);
