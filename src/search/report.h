// Reporting and control of a running search: the progress figures, the "info" lines for a
// new best line, and the periodic control check that lets the command loop serve its
// waiting input and applies the limits.
#pragma once

// Refreshes elapsed time, nodes per second and CPU load from the search stopwatch.
void search_update_current();
// Sends the "info depth ... pv ..." line of SearchBest and keeps the score-drop flags.
void search_update_best();
// The score-drop flags alone, for a new best line that is not sent at once (MultiPV).
void search_note_best();
// Sends one "info depth ... multipv i ..." line per shown line of SearchMulti, best first.
void search_send_multipv();
// Sends the "info time ... nodes ... nps" line and the "info hashfull" line.
void search_send_progress();
// Installs the function that the control check calls to serve the input that waits (null:
// none). The command loop installs it before a search: the search never calls into it
// otherwise.
void search_set_input_poll(void (*poll)());
// Runs every check_interval nodes: periodic report, the input poll, limits; once the first
// iteration is complete it may end the search by jumping to the abort point.
void search_check();
