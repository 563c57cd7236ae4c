/*
 * Gives the loop's shared flags their storage, false as startup_reset_state also sets them.
 */
#include "shell/state.h"

bool Init = false;
bool Searching = false;
bool Infinite = false;
bool Delay = false;
