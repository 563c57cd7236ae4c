// Bitboards: 64-bit square sets, a1 = bit 0, b1 = bit 1, ... h8 = bit 63 (the 64-index).
// The board keeps one per piece kind and one per colour beside its square array; the
// attack sets of a square are read from fixed tables (sliders through magic
// multiplication), so that "who attacks this square" is a few table reads instead of a walk
// over a piece list.
//
// Start-up: bitboard_init() fills every table below (attack_init calls it).
#pragma once

#include <cstdint>

#include "board/colour.h"
#include "board/square.h"

extern uint64_t BitboardKnight[64];   // knight jumps from a square
extern uint64_t BitboardKing[64];     // king steps from a square
extern uint64_t BitboardPawn[2][64];  // squares a pawn of the side on a square attacks
// Every square on the line from the first square through the second, beyond the second one,
// to the board's edge; empty when the squares share no line.
extern uint64_t BitboardBeyond[64][64];
// The squares strictly between two squares of one line; empty when they share no line.
extern uint64_t BitboardBetween[64][64];

// One slider kind on one square: the relevant occupancy mask, its multiplier, the shift
// that keeps the index bits and the square's part of the attack table.
struct magic_t {
  uint64_t mask;
  uint64_t magic;
  const uint64_t* attacks;
  int shift;
};

extern magic_t MagicBishop[64];
extern magic_t MagicRook[64];

void bitboard_init();

// Bit of a 256-slot board square (which must be on the board).
inline uint64_t bitboard_of(int square) { return uint64_t(1) << SquareTo64[square]; }

// True when the processor has the popcnt instruction (found by bitboard_init). The build
// targets every x86 processor, so bitboard_count asks at run time instead of at compile time.
extern bool BitboardHasPopcnt;

// The portable count, used where the instruction is missing.
inline int bitboard_count_portable(uint64_t b) {
#if UINTPTR_MAX == 0xFFFFFFFFu
  // Two 32-bit halves: the i386 build has no 64-bit registers to count in.
  uint32_t lo = uint32_t(b), hi = uint32_t(b >> 32);
  lo = lo - ((lo >> 1) & 0x55555555u);
  hi = hi - ((hi >> 1) & 0x55555555u);
  lo = (lo & 0x33333333u) + ((lo >> 2) & 0x33333333u);
  hi = (hi & 0x33333333u) + ((hi >> 2) & 0x33333333u);
  lo = (lo + (lo >> 4)) & 0x0F0F0F0Fu;
  hi = (hi + (hi >> 4)) & 0x0F0F0F0Fu;
  return int(((lo + hi) * 0x01010101u) >> 24);
#else
  b = b - ((b >> 1) & 0x5555555555555555ull);
  b = (b & 0x3333333333333333ull) + ((b >> 2) & 0x3333333333333333ull);
  b = (b + (b >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return int((b * 0x0101010101010101ull) >> 56);
#endif
}

inline int bitboard_count(uint64_t b) {
#if defined(__POPCNT__)
  return __builtin_popcountll(b);
#elif defined(__x86_64__)
  if (BitboardHasPopcnt) {
    uint64_t count;
    __asm__("popcntq %1, %0" : "=r"(count) : "r"(b));
    return int(count);
  }
  return bitboard_count_portable(b);
#elif defined(__i386__)
  if (BitboardHasPopcnt) {
    uint32_t lo, hi;
    __asm__("popcntl %1, %0" : "=r"(lo) : "r"(uint32_t(b)));
    __asm__("popcntl %1, %0" : "=r"(hi) : "r"(uint32_t(b >> 32)));
    return int(lo + hi);
  }
  return bitboard_count_portable(b);
#else
  return bitboard_count_portable(b);
#endif
}

// 64-index of the lowest set bit; `b` must not be empty.
inline int bitboard_first(uint64_t b) { return __builtin_ctzll(b); }

inline uint64_t bitboard_magic_attacks(const magic_t* m, uint64_t occupied) {
  return m->attacks[((occupied & m->mask) * m->magic) >> m->shift];
}

// The squares that pawns of `side` on the squares of `pawns` attack toward the a-file
// (west) and toward the h-file (east).
const uint64_t BitboardFileA = 0x0101010101010101ull;
const uint64_t BitboardFileH = BitboardFileA << 7;
inline uint64_t bitboard_pawn_attacks_west(uint64_t pawns, int side) {
  pawns &= ~BitboardFileA;
  return side == SideWhite ? pawns << 7 : pawns >> 9;
}
inline uint64_t bitboard_pawn_attacks_east(uint64_t pawns, int side) {
  pawns &= ~BitboardFileH;
  return side == SideWhite ? pawns << 9 : pawns >> 7;
}

// Attack sets of a slider on the 64-index square `sq` over the occupancy: every empty
// square of each line up to and including the first occupied one.
inline uint64_t bitboard_bishop_attacks(int sq, uint64_t occupied) {
  return bitboard_magic_attacks(&MagicBishop[sq], occupied);
}
inline uint64_t bitboard_rook_attacks(int sq, uint64_t occupied) {
  return bitboard_magic_attacks(&MagicRook[sq], occupied);
}
inline uint64_t bitboard_queen_attacks(int sq, uint64_t occupied) {
  return bitboard_bishop_attacks(sq, occupied) | bitboard_rook_attacks(sq, occupied);
}
