#include "shell/option.h"

#include <climits>
#include <cstdlib>

#include "base/system.h"
#include "tb/tb.h"

// Name, listed, default, type, range text, value.
uci_option_t Option[] = {
    {"Hash", true, "16", "spin", "min 4 max 1024", nullptr},
    {"Ponder", true, "false", "check", "", nullptr},
    {"OwnBook", true, "true", "check", "", nullptr},
    {"BookFile", true, "book_small.bin", "string", "", nullptr},
    {"NullMove Pruning", true, "Always", "combo", "var Always var Fail High var Never", nullptr},
    {"NullMove Reduction", true, "3", "spin", "min 1 max 3", nullptr},
    {"Verification Search", true, "Always", "combo", "var Always var Endgame var Never", nullptr},
    {"Verification Reduction", true, "5", "spin", "min 1 max 6", nullptr},
    {"History Pruning", true, "true", "check", "", nullptr},
    {"History Threshold", true, "60", "spin", "min 0 max 100", nullptr},
    {"Futility Pruning", true, "true", "check", "", nullptr},
    {"Futility Base", true, "80", "spin", "min 0 max 500", nullptr},
    {"Futility Step", true, "20", "spin", "min 0 max 100", nullptr},
    {"Futility Depth", true, "3", "spin", "min 0 max 5", nullptr},
    {"Delta Pruning", true, "true", "check", "", nullptr},
    {"Delta Margin", true, "50", "spin", "min 0 max 500", nullptr},
    {"Quiescence Check Plies", true, "1", "spin", "min 0 max 2", nullptr},
    {"Quiescence Capture Pruning", true, "true", "check", "", nullptr},
    {"Material", true, "100", "spin", "min 0 max 400", nullptr},
    {"Piece Activity", true, "100", "spin", "min 0 max 400", nullptr},
    {"King Safety", true, "100", "spin", "min 0 max 400", nullptr},
    {"Pawn Structure", true, "100", "spin", "min 0 max 400", nullptr},
    {"Passed Pawns", true, "100", "spin", "min 0 max 400", nullptr},
    // Options beyond the first 23, with the names GUIs know from other engines.
    {"Move Overhead", true, "10", "spin", "min 0 max 5000", nullptr},
    {"Threads", true, "1", "spin", "min 1 max 256", nullptr},  // read at every search start
    // Syzygy endgame tablebases: announced only when the build has the probing library.
    {"SyzygyPath", TbBuilt, "<empty>", "string", "", nullptr},
    {"SyzygyProbeDepth", TbBuilt, "1", "spin", "min 1 max 100", nullptr},
    {"Syzygy50MoveRule", TbBuilt, "true", "check", "", nullptr},
    {"SyzygyProbeLimit", TbBuilt, "7", "spin", "min 0 max 7", nullptr},
    // Chess960 castling in the position command's FEN and in move text.
    {"UCI_Chess960", true, "false", "check", "", nullptr},
    // Analysis with several lines, and levels for people to play against.
    {"MultiPV", true, "1", "spin", "min 1 max 256", nullptr},
    {"UCI_LimitStrength", true, "false", "check", "", nullptr},
    {"UCI_Elo", true, "1500", "spin", "min 1350 max 2100", nullptr},
    {"Clear Hash", true, "", "button", "", nullptr},
    {nullptr, false, nullptr, nullptr, nullptr, nullptr},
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

const char* option_get(const char* name) {
  const uci_option_t* row = option_find(name);
  if (row == nullptr) my_fatal("option_get(): unknown option \"%s\"\n", name);
  return row->value;
}

int option_get_int(const char* name) {
  long value = strtol(option_get(name), nullptr, 10);
  // Saturate as a 32-bit long would, so that both builds read the same value.
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

bool option_get_bool(const char* name) { return text_to_bool(option_get(name)); }
