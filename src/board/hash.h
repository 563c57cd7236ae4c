// Zobrist keys: the position key (also the opening book's key), the pawn key and the
// material key, all composed from Random64.
//
// Start-up: hash_init() fills Castle64.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "board/piece.h"
#include "board/square.h"

enum {
  Random64Size = 781,
  RandomCastle = 768,     // 768..771: one key per castling right
  RandomEnPassant = 772,  // 772..779: en-passant file a..h
  RandomTurn = 780,       // in the key when White is to move
};

extern const uint64_t Random64[Random64Size];
extern uint64_t Castle64[16];  // xor of the right keys of every bit set in the index

void hash_init();

// Key of a piece code on a square: Random64[64 * (12-index ^ 1) + 64-index].
inline uint64_t hash_piece_key(int piece, int square) {
  return Random64[64 * (PieceTo12[piece] ^ 1) + SquareTo64[square]];
}
inline uint64_t hash_castle_key(int rights) { return Castle64[rights]; }
inline uint64_t hash_ep_key(int square) { return Random64[768 + (square & 15)]; }
inline uint64_t hash_turn_key() { return Random64[RandomTurn]; }
// Material term of the n-th man (from 0) of the kind with 12-index p.
inline uint64_t hash_material_key(int p, int n) { return Random64[16 * p + n]; }

// Keys computed from scratch.
uint64_t hash_key(const board_t* board);
uint64_t hash_pawn_key(const board_t* board);
uint64_t hash_material_key(const board_t* board);
