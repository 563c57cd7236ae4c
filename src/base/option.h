// The engine's UCI options as plain data: names, types, ranges and defaults in announcement
// order, each value kept as the text the last "setoption" gave, and typed reads of it. Only
// the command loop reads this table; it hands every module its typed value.
#pragma once

enum {
  OptionSpin,
  OptionCheck,
  OptionString,
  OptionCombo,
  OptionButton,
};

// One option as announced by "uci".
struct uci_option_t {
  const char* name;          // announced name; compared without regard to case
  bool tablebase;            // announced only when the build has the tablebase library
  const char* default_text;  // value before any "setoption"
  int type;                  // OptionSpin .. OptionButton
  int min, max;              // range of a spin
  const char* vars;          // choices of a combo, announced as "var A var B ..."; else ""
  char* value;               // current value, an owned copy; null until the defaults apply
};

// The options in announcement order (the 23 engine options, then the ones beyond them),
// closed by a row whose name is null.
extern uci_option_t Option[];

// Sets every option to its default text.
void option_defaults_apply();
// Replaces the value of the option named `name` (any case) by a copy of `text`;
// false, changing nothing, when no option has that name.
bool option_store(const char* name, const char* text);
// The row of the option named `name` (any case), or null.
uci_option_t* option_find(const char* name);

// Current value text; fatal for a name that is not in the table.
const char* option_get(const char* name);
// The value read as a decimal integer in the manner of strtol (0 when it is not a number).
int option_get_int(const char* name);
// The value of a spin read as option_get_int does, clamped to the spin's range.
int option_get_spin(const char* name);
// The value read as a switch: "true", "yes" and "1" (any case) are true.
bool option_get_bool(const char* name);
// The value's place among a combo's choices (any case, from 0), or -1 for another text.
int option_get_combo(const char* name);

// The place of `text` among the choices of combo `row` (any case, from 0), or -1.
int option_combo_index(const uci_option_t* row, const char* text);
// Writes choice `index` (from 0) of combo `row` into `text` (`size` bytes); false when the
// combo has fewer choices.
bool option_combo_choice(const uci_option_t* row, int index, char* text, int size);

// True when `text` is a value that `row` takes as it is: an integer within the range of a
// spin, "true" or "false" for a check, one of the choices of a combo, any text for a string
// or a button.
bool option_value_is_valid(const uci_option_t* row, const char* text);
