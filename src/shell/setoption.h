// The command loop's side of the options: the "option" lines of "uci", and "setoption",
// which stores the value text once and hands every module its typed, clamped value through
// the module's own setter. The evaluation weights and the book are handed down once, by
// the one-time initialisation.
#pragma once

#include "base/option.h"

enum {
  SetOptionDone = 0,
  SetOptionUnknown = 1,   // no option has that name
  SetOptionBadValue = 2,  // a value the option does not take as it is
};

// True when "uci" announces `row` in this build (the Syzygy options need the library).
bool setoption_is_announced(const uci_option_t* row);
// Sends the "option" lines of "uci" with the current values.
void setoption_announce();

// "setoption name `name` value `text`": a button is pressed (its text is ignored); any
// other option stores `text`, unless the announced line would be too long for one output
// line, and the new values are handed down. Values outside an option's range are stored
// as they are and clamped where they are handed down. SetOptionUnknown for a name that no
// option has, else SetOptionDone.
int setoption_apply(const char* name, const char* text);
// What setoption_apply would make of `text`, strictly: SetOptionUnknown, SetOptionBadValue
// for a value that is not one the option takes as it is (option_value_is_valid), or
// SetOptionDone.
int setoption_check(const char* name, const char* text);

// Every option from its default text, handed down.
void setoption_defaults();
// Hands the options that take effect at the next search down: the search's record and
// the endgame tables' probe settings.
void setoption_hand_down();
// Hands the evaluation weights down (at the one-time initialisation).
void setoption_hand_down_weights();
