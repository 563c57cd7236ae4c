// The command loop's four state flags, read and set by the commands of the loop, "go" and
// "setoption".
#pragma once

extern bool Init;       // init() has run; set once, never cleared
extern bool Searching;  // the command step that received "go" is inside the search
extern bool Infinite;   // the running search must not send "bestmove" by itself
extern bool Delay;      // the last search ended while Infinite was set: bestmove is held
