// Attack geometry: tables indexed by the difference of two squares, the attacked-square
// and pin tests, and the check record of the side to move.
//
// Start-up: attack_init() fills Distance, DeltaIncLine, DeltaIncAll, DeltaMask, IncMask,
// then PieceCode, PieceDeltaSize and PieceDeltaDelta, then the bitboard tables and
// KingZoneReach.
#pragma once

#include "board/board.h"
#include "board/piece.h"
#include "board/square.h"

enum {
  DeltaBias = 119,  // difference tables are indexed by DeltaBias + (target - origin)
  DeltaNb = 2 * DeltaBias + 1,
  IncBias = 17,  // IncMask is indexed by IncBias + step
  IncNb = 2 * IncBias + 1,
};

extern int Distance[DeltaNb];      // Chebyshev distance; -1 where no two squares are d apart
extern int DeltaIncLine[DeltaNb];  // unit step of a line difference, 0 else
extern int DeltaIncAll[DeltaNb];   // as DeltaIncLine, and knight jumps map to themselves
extern int DeltaMask[DeltaNb];     // kind bits of every piece that moves by d in one move
extern int IncMask[IncNb];         // KindBishop for diagonal steps, KindRook for straight ones

// King-zone tables: PieceCode is 0 knight, 1 bishop, 2 rook, 3 queen (either colour), -1.
// For kind p at difference (king - piece), up to two piece moves (as differences) that
// reach a square next to the king, ended by 0.
extern int PieceCode[PieceNb];
extern int PieceDeltaSize[4][256];
extern int PieceDeltaDelta[4][256][4];
// Per king-zone kind and king square (64-index): the squares from which one of the kind's
// king-zone moves lands on the board. A knight there counts as a king attacker; a slider
// still needs a clear path.
extern uint64_t KingZoneReach[4][64];

void attack_init();

// The tables are always read through these, with the bias: `delta` is target - origin.
inline int delta_inc_line(int delta) { return DeltaIncLine[DeltaBias + delta]; }
inline int delta_inc_all(int delta) { return DeltaIncAll[DeltaBias + delta]; }
inline int delta_mask(int delta) { return DeltaMask[DeltaBias + delta]; }
inline int inc_mask(int inc) { return IncMask[IncBias + inc]; }
inline int square_distance(int a, int b) { return Distance[DeltaBias + b - a]; }

// Checkers of the side to move: at most two (positions with more are refused when read).
struct attack_t {
  int checker_count;
  int checker_square[3];  // followed by NoSquare
  int checker_inc[3];     // step from the king toward a sliding checker, 0 else; then 0
};

inline bool attack_is_check(const attack_t* attack) { return attack->checker_count != 0; }

// Fills `attack` with the checks against the side to move.
void attack_set(attack_t* attack, const board_t* board);
// True when `side` attacks `square` (the square's own content does not matter).
bool square_attacked(const board_t* board, int side, int square);
// True when the piece of `side` on `square` is pinned against side's king.
bool piece_pinned(const board_t* board, int square, int side);
// The men of `side` that are pinned against its king (piece_pinned of each, at once).
uint64_t pinned_bitboard(const board_t* board, int side);
// True when the man on `square` is the only one between `king` and a slider of `attacker`
// that moves along their line: a pin when the man is the king's, a discovered check by
// `attacker` when it moves off the line.
bool line_shields(const board_t* board, int square, int king, int attacker);
// True when the piece on `from` reaches `to` on the board: geometry, then a clear path.
bool piece_attack(const board_t* board, int piece, int from, int to);
// True when the side to move is in check.
bool board_is_check(const board_t* board);
// The pseudo-legal move does not leave the mover's king attacked. Only for moves of the
// generators when not in check, or of the evasion generator. The board comes back
// unchanged.
bool pseudo_is_legal(int move, board_t* board);
