// The fixed tables every part of the engine reads, filled once at start-up.
#pragma once

// Fills, in this order, the square tables, the piece tables, the pawn rank-set tables,
// the piece values, the geometry and king-zone tables, the castling masks and the
// castling keys: each table after the ones it is built from. The engine, the developer
// tool and the tests all start with it.
void startup_fill_tables();

// Puts the engine in its start-up state: the transposition table empty and without
// memory, no book open, the command-loop flags cleared, the search records cleared and
// the start position set up.
void startup_reset_state();
