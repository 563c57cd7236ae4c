// The proof of a table file in a child process: the child opens the tables of a folder
// and probes a sample of positions of the file's material. A file that the header checks
// pass may still hold blocks that make the library crash or loop; the child dies or runs
// out of time instead of the engine.
#pragma once

#include "tb/tb_check.h"

enum { TbProofTimeMs = 1000 };  // a child that has not finished a table by then is killed

// Proves `count` tables of `folder`, in their order, in as few children as faults allow:
// a child opens the folder's tables and probes positions of each table's material in turn
// (the win/draw/loss probe for a .rtbw file, the root probe for a .rtbz file), with
// `time_ms` milliseconds for each. When a child dies or runs out of time, `refuse` is
// called with the index of the table it was at and the reason; it must take that table
// out of the folder, and a new child goes on with the next one. A table's probes must
// reach only tables before it in the order (fewer men, or fewer pawns).
void tb_proof_batch(const char* folder, const tb_material_t* tables, int count, int time_ms,
                    void (*refuse)(int index, const char* reason, void* context), void* context);

// The proof of a single table: nullptr when its child finished, else why not.
const char* tb_proof_run(const char* folder, const tb_material_t* material, int time_ms);

// Writes into `fen` (at least 100 bytes) the `index`-th legal position of `material` in a
// fixed pseudo-random sequence, with the stronger side White when `index` is even and
// Black when odd, the side to move alternating every other index; no castling rights,
// no en-passant square, clock 0.
void tb_proof_position(const tb_material_t* material, int index, char* fen);
