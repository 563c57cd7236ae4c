// The proof of a table file in a child process: the child opens the tables of a folder
// and probes a sample of positions of the file's material. A file that the header checks
// pass may still hold blocks that make the library crash or loop; the child dies or runs
// out of time instead of the engine.
#pragma once

#include "tb/tb_check.h"

enum { TbProofTimeMs = 1000 };  // a child that has not finished by then is killed

// Opens the tables of `folder` in a child and probes positions of `material` there (the
// win/draw/loss probe for a .rtbw file, the root probe for a .rtbz file), for at most
// `time_ms` milliseconds. nullptr when the child finished its probes, else why not.
const char* tb_proof_run(const char* folder, const tb_material_t* material, int time_ms);

// Writes into `fen` (at least 100 bytes) the `index`-th legal position of `material` in a
// fixed pseudo-random sequence, with the stronger side White when `index` is even and
// Black when odd, the side to move alternating every other index; no castling rights,
// no en-passant square, clock 0.
void tb_proof_position(const tb_material_t* material, int index, char* fen);
