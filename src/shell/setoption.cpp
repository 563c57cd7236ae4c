#include "shell/setoption.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/output.h"
#include "base/system.h"
#include "book/book.h"
#include "eval/weight.h"
#include "eval/nnue.h"
#include "search/options.h"
#include "search/sort.h"
#include "search/trans.h"
#include "shell/message.h"
#include "shell/state.h"
#include "tb/tb.h"

bool setoption_is_announced(const uci_option_t* row) { return !row->tablebase || TbBuilt; }

// Writes the "uci" line that announces `row` with `value` as its current value into `line`
// (`size` bytes, cut there as snprintf does); its length whole.
static int option_line(char* line, int size, const uci_option_t* row, const char* value) {
  static const char* const TypeName[] = {"spin", "check", "string", "combo", "button"};
  const char* type = TypeName[row->type];
  switch (row->type) {
    case OptionButton:
      return snprintf(line, size_t(size), "option name %s type %s", row->name, type);
    case OptionSpin:
      return snprintf(line, size_t(size), "option name %s type %s default %s min %d max %d",
                      row->name, type, value, row->min, row->max);
    case OptionCombo:
      return snprintf(line, size_t(size), "option name %s type %s default %s %s", row->name, type,
                      value, row->vars);
    default:
      return snprintf(line, size_t(size), "option name %s type %s default %s", row->name, type,
                      value);
  }
}

void setoption_announce() {
  for (const uci_option_t* row = Option; row->name != nullptr; row++) {
    if (!setoption_is_announced(row)) continue;
    char line[SendSize];
    option_line(line, SendSize, row, row->value);
    send("%s", line);
  }
}

// A button's action. "Clear Hash" forgets what earlier searches learnt, as a new game does.
static void option_press(const uci_option_t* row) {
  if (text_equal_nocase(row->name, "Clear Hash")) {
    if (Init) trans_clear();
    ordering_reset();
  }
}

// True when `text` begins with a decimal number (blanks and a sign before it allowed).
static bool spin_is_number(const char* text) {
  char* end = nullptr;
  strtol(text, &end, 10);
  return end != text;
}

// The options that only the one-time initialisation reads.
static bool option_is_read_once(const uci_option_t* row) {
  static const char* const Names[] = {"BookFile",    "Material",       "Piece Activity",
                                      "King Safety", "Pawn Structure", "Passed Pawns"};
  for (const char* name : Names) {
    if (text_equal_nocase(row->name, name)) return true;
  }
  return false;
}

// The words for a spin value that is taken other than as it is, or false.
static bool spin_note(const uci_option_t* row, const char* text, char* words, int size) {
  char quoted[QuoteSize];
  char* end = nullptr;
  long value = strtol(text, &end, 10);
  if (end == text) {
    snprintf(words, size_t(size), "%s is not a number; %s stays %s", message_quote(text, quoted),
             row->name, row->value);
    return true;
  }
  const char* rest = end;
  while (*rest == ' ') rest++;
  char read_as[64] = "";
  if (*rest != '\0') snprintf(read_as, sizeof read_as, ", read as %ld,", value);
  const bool low = value < row->min;  // a number beyond a long reads as its limit
  const bool high = value > row->max;
  if (!low && !high) {
    if (read_as[0] == '\0') return false;
    snprintf(words, size_t(size), "%s is read as %ld", message_quote(text, quoted), value);
    return true;
  }
  const char* what = low ? "below its minimum" : "above its maximum";
  const int bound = low ? row->min : row->max;
  char outcome[64];
  if (text_equal_nocase(row->name, "Hash") && low) {
    // The table's own rule: a size below 4 leaves a table as it is, or gives a new one its
    // default size.
    snprintf(outcome, sizeof outcome, Init ? "the table keeps its size" : "the table gets 16 MB");
  } else {
    snprintf(outcome, sizeof outcome, "%d is used", bound);
  }
  snprintf(words, size_t(size), "%s%s is %s %d; %s", message_quote(text, quoted), read_as, what,
           bound, outcome);
  return true;
}

void setoption_note(const uci_option_t* row, const char* text) {
  char words[SendSize / 2];
  char quoted[QuoteSize];
  char old[QuoteSize];
  const char* name = row->name;
  if (row->type == OptionButton) {
    if (text[0] != '\0')
      message_send("option %s is a button: the value %s is ignored", name,
                   message_quote(text, quoted));
    return;
  }
  if (option_line(nullptr, 0, row, text) > SendSize - 1) {
    message_send("option %s: a value of %d characters is too long; %s stays %s", name,
                 int(strlen(text)), name, message_quote(row->value, old));
    return;
  }
  if (Init && option_is_read_once(row)) {
    message_send(
        "option %s is read once, at the first \"isready\", \"position\" or \"go\"; "
        "the engine goes on with %s",
        name, message_quote(row->value, old));
    return;
  }
  switch (row->type) {
    case OptionSpin:
      if (spin_note(row, text, words, sizeof words)) message_send("option %s: %s", name, words);
      break;
    case OptionCheck:
      if (!text_equal_nocase(text, "true") && !text_equal_nocase(text, "false") &&
          !text_equal_nocase(text, "yes") && !text_equal_nocase(text, "no") &&
          !text_equal_nocase(text, "1") && !text_equal_nocase(text, "0")) {
        message_send("option %s: %s is neither true nor false; it is read as false", name,
                     message_quote(text, quoted));
      } else if (Init && text_equal_nocase(name, "OwnBook") && text_to_bool(text) &&
                 BookFile == nullptr) {
        message_send(
            "option OwnBook: no book was opened at the first \"isready\", "
            "\"position\" or \"go\", so the engine plays without one");
      }
      break;
    case OptionCombo:
      if (option_combo_index(row, text) < 0) {
        // The choices as a list, and the conditional one that such a text is read as.
        int length = 0;
        char choice[64];
        for (int i = 0; option_combo_choice(row, i, choice, sizeof choice); i++) {
          length += snprintf(words + length, sizeof words - size_t(length), "%s%s",
                             i > 0 ? ", " : "", choice);
        }
        option_combo_choice(row, SearchModeSome, choice, sizeof choice);
        message_send("option %s: %s is none of its choices (%s); it is read as %s", name,
                     message_quote(text, quoted), words, choice);
      }
      break;
    default:
      break;
  }
}

int setoption_apply(const char* name, const char* text) {
  const uci_option_t* row = option_find(name);
  if (row == nullptr) return SetOptionUnknown;
  if (row->type == OptionButton) {
    option_press(row);
    return SetOptionDone;
  }
  // A value too long to be announced in one output line is refused, so that "uci"
  // always announces the value that is really set; so is a spin value that is not a
  // number, which would otherwise be read as 0.
  if (option_line(nullptr, 0, row, text) > SendSize - 1) return SetOptionBadValue;
  if (row->type == OptionSpin && !spin_is_number(text)) return SetOptionBadValue;
  option_store(name, text);

  // A network is loaded when the option is set, and the loop says which one is in use.
  if (text_equal_nocase(row->name, "EvalFile")) {
    char message[NnueMessageSize];
    nnue_set_eval_file(option_get("EvalFile"), message);
    send("info string %s", message);
  }
  if (Init && text_equal_nocase(row->name, "Hash")) {
    int megabytes = option_get_int("Hash");
    if (megabytes >= 4) trans_allocate(megabytes);  // frees, allocates anew and clears
  }
  setoption_hand_down();
  return SetOptionDone;
}

int setoption_check(const char* name, const char* text) {
  const uci_option_t* row = option_find(name);
  if (row == nullptr) return SetOptionUnknown;
  return option_value_is_valid(row, text) ? SetOptionDone : SetOptionBadValue;
}

void setoption_defaults() {
  option_defaults_apply();
  setoption_hand_down();
}

// A combo of "Always", a conditional choice and "Never"; a text that is none of them
// counts as the conditional choice (both switches on).
static int search_mode(const char* name) {
  int mode = option_get_combo(name);
  return mode < 0 ? SearchModeSome : mode;
}

void setoption_hand_down() {
  search_options_t o;
  o.null_mode = search_mode("NullMove Pruning");
  o.null_reduction = option_get_spin("NullMove Reduction");
  o.verification_mode = search_mode("Verification Search");
  o.verification_reduction = option_get_spin("Verification Reduction");
  o.history_pruning = option_get_bool("History Pruning");
  o.history_threshold = option_get_spin("History Threshold");
  o.futility_pruning = option_get_bool("Futility Pruning");
  o.futility_base = option_get_spin("Futility Base");
  o.futility_step = option_get_spin("Futility Step");
  o.futility_depth = option_get_spin("Futility Depth");
  o.delta_pruning = option_get_bool("Delta Pruning");
  o.delta_margin = option_get_spin("Delta Margin");
  o.quiescence_check_plies = option_get_spin("Quiescence Check Plies");
  o.quiescence_capture_pruning = option_get_bool("Quiescence Capture Pruning");
  o.threads = option_get_spin("Threads");
  o.multipv = option_get_spin("MultiPV");
  o.limit_strength = option_get_bool("UCI_LimitStrength");
  o.elo = option_get_spin("UCI_Elo");
  o.own_book = option_get_bool("OwnBook");
  o.chess960 = option_get_bool("UCI_Chess960");
  o.classic_search = option_get_bool("Classic Search");
  search_set_options(&o);

  nnue_set_use(option_get_bool("Use NNUE"));

  tb_set_probe_depth(option_get_spin("SyzygyProbeDepth"));
  tb_set_rule50(option_get_bool("Syzygy50MoveRule"));
  tb_set_probe_limit(option_get_spin("SyzygyProbeLimit"));
}

void setoption_hand_down_weights() {
  weight_set(WeightMaterial, option_get_spin("Material"));
  weight_set(WeightPieceActivity, option_get_spin("Piece Activity"));
  weight_set(WeightKingSafety, option_get_spin("King Safety"));
  weight_set(WeightPawnStructure, option_get_spin("Pawn Structure"));
  weight_set(WeightPassedPawns, option_get_spin("Passed Pawns"));
}
