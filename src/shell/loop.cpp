#include "shell/loop.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "eval/pst.h"
#include "eval/weight.h"
#include "search/trans.h"
#include "shell/option.h"
#include "shell/system.h"

bool Init = false;
bool Searching = false;
bool Infinite = false;
bool Delay = false;

namespace {

// The two forms of an option line: with a range text after the value, and without.
const char OptionLineRange[] = "option name %s type %s default %s %s";
const char OptionLinePlain[] = "option name %s type %s default %s";

bool option_has_range(const uci_option_t* row) {
  return row->range_text != nullptr && row->range_text[0] != '\0';
}

// Length of the "uci" line that would announce `row` with `value` as its current value.
int option_line_length(const uci_option_t* row, const char* value) {
  if (option_has_range(row)) {
    return snprintf(nullptr, 0, OptionLineRange, row->name, row->type_name, value,
                    row->range_text);
  }
  return snprintf(nullptr, 0, OptionLinePlain, row->name, row->type_name, value);
}

void loop_uci() {
  send("id name Quillfin 1.0 QZ");
  send("id author Orlavin, and Tessaly");
  for (const uci_option_t* row = Option; row->name != nullptr; row++) {
    if (!row->listed) continue;
    if (option_has_range(row)) {
      send(OptionLineRange, row->name, row->type_name, row->value, row->range_text);
    } else {
      send(OptionLinePlain, row->name, row->type_name, row->value);
    }
  }
  send("uciok");
}

// "setoption name <name> value <value>": the name runs up to the blank before "value ",
// the value is the whole rest of the line.
void loop_setoption(char* line) {
  char* name = strstr(line, "name ");
  char* value = strstr(line, "value ");
  if (name == nullptr || value == nullptr || name >= value) return;
  value[-1] = '\0';
  name += 5;
  value += 6;

  const uci_option_t* row = option_find(name);
  if (row == nullptr) return;
  // A value too long to be announced in one output line is refused, so that "uci"
  // always announces the value that is really set.
  if (option_line_length(row, value) > SendSize - 1) return;
  option_store(name, value);

  if (Init && text_equal_nocase(name, "Hash")) {
    int megabytes = option_get_int("Hash");
    if (megabytes >= 4) trans_allocate(megabytes);  // frees, allocates anew and clears
  }
}

}  // namespace

void init() {
  Init = true;
  trans_allocate(option_get_int("Hash"));  // transposition table, cleared
  pst_build_weights(weight_from_percent(option_get_int("Pawn Structure")),  // Pst
                    weight_from_percent(option_get_int("Piece Activity")),
                    weight_from_percent(option_get_int("King Safety")));
}

bool loop_read_line(FILE* file, char* line) {
  bool cut;
  if (!my_file_read_line(file, line, LineSize, &cut)) return false;
  if (cut) {
    // The line goes on: its next character is waiting (it is not the newline).
    int next = getc(file);
    size_t length = strlen(line);
    if (next != ' ' && length > 0 && line[length - 1] != ' ') {
      // The last word is split by the limit: keep only the words before it.
      char* blank = strrchr(line, ' ');
      if (blank != nullptr) {
        blank[1] = '\0';
      } else {
        line[0] = '\0';
      }
    }
    while (next != '\n' && next != EOF) next = getc(file);
    if (next == EOF && ferror(file)) {
      my_fatal("my_file_read_line(): fgets(): %s\n", strerror(errno));
    }
  }
  return true;
}

void loop_command(char* line) {
  if (text_starts_with(line, "debug ")) {
    // debug mode has no effect
  } else if (text_starts_with(line, "go ")) {
    if (!Searching && !Delay) {
      if (!Init) init();
    }
  } else if (text_equal(line, "isready")) {
    if (!Searching && !Delay && !Init) init();
    send("readyok");
  } else if (text_equal(line, "quit")) {
    exit(0);
  } else if (text_starts_with(line, "setoption ")) {
    if (!Searching && !Delay) loop_setoption(line);
  } else if (text_equal(line, "uci")) {
    loop_uci();
  } else if (text_equal(line, "ucinewgame")) {
    if (!Searching && !Delay && Init) trans_clear();
  }
}

void loop_step() {
  char line[LineSize];
  if (!loop_read_line(stdin, line)) exit(0);
  loop_command(line);
}

void send(const char* format, ...) {
  char text[SendSize];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  printf("%s\n", text);
}
