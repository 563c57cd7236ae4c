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
// other option stores `text`, and the new values are handed down. Values outside an
// option's range are stored as they are and clamped where they are handed down. Not
// stored: a value that would make the announced line too long for one output line, and a
// spin value that does not begin with a number (SetOptionBadValue for both).
// SetOptionUnknown for a name that no option has, else SetOptionDone.
int setoption_apply(const char* name, const char* text);
// Tells the user, in one "info string" line, when setoption_apply will not take `text` for
// `row` as it is: a spin value that is not a number (the option keeps its value), out of
// its range (clamped) or with words after the number, a check that is neither true nor
// false, a combo value that is none of its choices, a value too long for one line, a
// value after a button's name, or an option that only the one-time initialisation reads.
// Sends nothing for a value taken as it is.
void setoption_note(const uci_option_t* row, const char* text);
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
