#include "shell/setoption.h"

#include <cstdio>

#include "base/output.h"
#include "base/system.h"
#include "eval/weight.h"
#include "nnue/nnue.h"
#include "search/options.h"
#include "search/sort.h"
#include "search/trans.h"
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

int setoption_apply(const char* name, const char* text) {
  const uci_option_t* row = option_find(name);
  if (row == nullptr) return SetOptionUnknown;
  if (row->type == OptionButton) {
    option_press(row);
    return SetOptionDone;
  }
  // A value too long to be announced in one output line is refused, so that "uci"
  // always announces the value that is really set.
  if (option_line(nullptr, 0, row, text) > SendSize - 1) return SetOptionDone;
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
