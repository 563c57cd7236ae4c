// The engine's answer to a search: the closing "info" lines and "bestmove", from the
// search's best line.
#pragma once

// Sends the closing "info" lines and "bestmove" (with "ponder" when the line has a reply);
// "bestmove 0000" when the position has no legal move.
void send_best_move();
