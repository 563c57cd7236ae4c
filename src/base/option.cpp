#include "base/option.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "base/system.h"

// Name, tablebase, default, type, min, max, choices, value.
uci_option_t Option[] = {
    {"Hash", false, "16", OptionSpin, 4, 1024, "", nullptr},
    {"Ponder", false, "false", OptionCheck, 0, 0, "", nullptr},
    {"OwnBook", false, "true", OptionCheck, 0, 0, "", nullptr},
    {"BookFile", false, "book_small.bin", OptionString, 0, 0, "", nullptr},
    {"NullMove Pruning", false, "Always", OptionCombo, 0, 0, "var Always var Fail High var Never",
     nullptr},
    {"NullMove Reduction", false, "3", OptionSpin, 1, 3, "", nullptr},
    {"Verification Search", false, "Always", OptionCombo, 0, 0, "var Always var Endgame var Never",
     nullptr},
    {"Verification Reduction", false, "5", OptionSpin, 1, 6, "", nullptr},
    {"History Pruning", false, "true", OptionCheck, 0, 0, "", nullptr},
    {"History Threshold", false, "60", OptionSpin, 0, 100, "", nullptr},
    {"Futility Pruning", false, "true", OptionCheck, 0, 0, "", nullptr},
    {"Futility Base", false, "80", OptionSpin, 0, 500, "", nullptr},
    {"Futility Step", false, "20", OptionSpin, 0, 100, "", nullptr},
    {"Futility Depth", false, "3", OptionSpin, 0, 5, "", nullptr},
    {"Delta Pruning", false, "true", OptionCheck, 0, 0, "", nullptr},
    {"Delta Margin", false, "50", OptionSpin, 0, 500, "", nullptr},
    {"Quiescence Check Plies", false, "1", OptionSpin, 0, 2, "", nullptr},
    {"Quiescence Capture Pruning", false, "true", OptionCheck, 0, 0, "", nullptr},
    {"Material", false, "100", OptionSpin, 0, 400, "", nullptr},
    {"Piece Activity", false, "100", OptionSpin, 0, 400, "", nullptr},
    {"King Safety", false, "100", OptionSpin, 0, 400, "", nullptr},
    {"Pawn Structure", false, "100", OptionSpin, 0, 400, "", nullptr},
    {"Passed Pawns", false, "100", OptionSpin, 0, 400, "", nullptr},
    // Options beyond the first 23, with the names GUIs know from other engines.
    {"Move Overhead", false, "10", OptionSpin, 0, 5000, "", nullptr},
    {"Threads", false, "1", OptionSpin, 1, 256, "", nullptr},  // read at every search start
    // Syzygy endgame tablebases: announced only when the build has the probing library.
    {"SyzygyPath", true, "<empty>", OptionString, 0, 0, "", nullptr},
    {"SyzygyProbeDepth", true, "1", OptionSpin, 1, 100, "", nullptr},
    {"Syzygy50MoveRule", true, "true", OptionCheck, 0, 0, "", nullptr},
    {"SyzygyProbeLimit", true, "7", OptionSpin, 0, 7, "", nullptr},
    // Chess960 castling in the position command's FEN and in move text.
    {"UCI_Chess960", false, "false", OptionCheck, 0, 0, "", nullptr},
    // Analysis with several lines, and levels for people to play against.
    {"MultiPV", false, "1", OptionSpin, 1, 256, "", nullptr},
    {"UCI_LimitStrength", false, "false", OptionCheck, 0, 0, "", nullptr},
    {"UCI_Elo", false, "1500", OptionSpin, 1350, 2450, "", nullptr},
    {"Clear Hash", false, "", OptionButton, 0, 0, "", nullptr},
    // The search's other form, for testing a new search against the one it replaces.
    {"Classic Search", false, "false", OptionCheck, 0, 0, "", nullptr},
    // The evaluation network: the built-in one by its file name, or a file; and the switch
    // back to the hand-written evaluation.
    {"EvalFile", false, QUILLFIN_NETWORK_NAME, OptionString, 0, 0, "", nullptr},
    {"Use NNUE", false, "true", OptionCheck, 0, 0, "", nullptr},
    {nullptr, false, nullptr, 0, 0, 0, nullptr, nullptr},
};

void option_defaults_apply() {
  for (uci_option_t* row = Option; row->name != nullptr; row++) {
    option_store(row->name, row->default_text);
  }
}

uci_option_t* option_find(const char* name) {
  for (uci_option_t* row = Option; row->name != nullptr; row++) {
    if (text_equal_nocase(row->name, name)) return row;
  }
  return nullptr;
}

bool option_store(const char* name, const char* text) {
  uci_option_t* row = option_find(name);
  if (row == nullptr) return false;
  text_assign(&row->value, text);
  return true;
}

static const uci_option_t* option_row(const char* name) {
  const uci_option_t* row = option_find(name);
  if (row == nullptr) my_fatal("option_get(): unknown option \"%s\"\n", name);
  return row;
}

const char* option_get(const char* name) { return option_row(name)->value; }

// `text` read as strtol does, saturated as a 32-bit long would, so that both builds read
// the same value.
static int text_to_int(const char* text) {
  long value = strtol(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

int option_get_int(const char* name) { return text_to_int(option_get(name)); }

int option_get_spin(const char* name) {
  const uci_option_t* row = option_row(name);
  int value = text_to_int(row->value);
  if (value < row->min) return row->min;
  if (value > row->max) return row->max;
  return value;
}

bool option_get_bool(const char* name) { return text_to_bool(option_get(name)); }

// The place of `text` among the choices "var A var B ..." of a combo (any case), or -1.
static int combo_index(const uci_option_t* row, const char* text) {
  const char* p = row->vars;
  for (int index = 0; (p = strstr(p, "var ")) != nullptr; index++) {
    p += 4;
    const char* next = strstr(p, " var ");
    size_t length = next != nullptr ? size_t(next - p) : strlen(p);
    if (strlen(text) == length && strncasecmp(p, text, length) == 0) return index;
  }
  return -1;
}

int option_combo_index(const uci_option_t* row, const char* text) { return combo_index(row, text); }

bool option_combo_choice(const uci_option_t* row, int index, char* text, int size) {
  const char* p = row->vars;
  for (int i = 0; (p = strstr(p, "var ")) != nullptr; i++) {
    p += 4;
    const char* next = strstr(p, " var ");
    size_t length = next != nullptr ? size_t(next - p) : strlen(p);
    if (i == index) {
      snprintf(text, size_t(size), "%.*s", int(length), p);
      return true;
    }
  }
  return false;
}

int option_get_combo(const char* name) {
  const uci_option_t* row = option_row(name);
  return combo_index(row, row->value);
}

bool option_value_is_valid(const uci_option_t* row, const char* text) {
  switch (row->type) {
    case OptionSpin: {
      char* end = nullptr;
      errno = 0;
      long value = strtol(text, &end, 10);
      if (end == text || *end != '\0' || errno != 0) return false;
      return value >= row->min && value <= row->max;
    }
    case OptionCheck:
      return text_equal_nocase(text, "true") || text_equal_nocase(text, "false");
    case OptionCombo:
      return combo_index(row, text) >= 0;
    default:
      return true;
  }
}
