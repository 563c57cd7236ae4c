// The engine's UCI options: their table, their values kept as text, and typed reads.
#pragma once

// One option as announced by "uci".
struct uci_option_t {
  const char* name;          // announced name; compared without regard to case
  bool listed;               // announced by "uci"
  const char* default_text;  // value before any "setoption"
  const char* type_name;     // "spin", "check", "string", "combo" or "button"
  const char* range_text;    // announced after the value: "min 4 max 1024", "var ...", or ""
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
// The value read as a switch: "true", "yes" and "1" (any case) are true.
bool option_get_bool(const char* name);
