// Reporting and control of a running search: the progress figures, the "info" lines for a
// new best line, the periodic control check that serves waiting commands and applies the
// limits, and the closing "bestmove" line.
#pragma once

// Refreshes elapsed time, nodes per second and CPU load from the search stopwatch.
void search_update_current();
// Sends the "info depth ... pv ..." line of SearchBest and keeps the score-drop flags.
void search_update_best();
// The score-drop flags alone, for a new best line that is not sent at once (MultiPV).
void search_note_best();
// Sends one "info depth ... multipv i ..." line per shown line of SearchMulti, best first.
void search_send_multipv();
// Runs every check_interval nodes: periodic report, waiting commands, limits; once the
// first iteration is complete it may end the search by jumping to the abort point.
void search_check();
// Sends the closing "info" lines and "bestmove" (with "ponder" when the line has a reply).
void send_best_move();
