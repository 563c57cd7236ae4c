/*
 * Answers which squares are attacked, which men are pinned, who gives check and whether a
 * pseudo-legal move is legal. attack_init has to run before these queries: it fills the tables
 * indexed by the difference of two squares and sets up the bitboards. Ranks lie 16 apart and files
 * 1, so one difference stands for one step in files and ranks. The king-zone tables serve the
 * evaluation's count of attackers near a king.
 */
#include "movegen/attack.h"

#include <cstdlib>

#include "base/util.h"
#include "board/bitboard.h"
#include "board/move.h"
#include "board/move_do.h"

int Distance[DeltaNb];
int DeltaIncLine[DeltaNb];
int DeltaIncAll[DeltaNb];
int DeltaMask[DeltaNb];
int IncMask[IncNb];

int PieceCode[PieceNb];
int PieceDeltaSize[4][256];
int PieceDeltaDelta[4][256][4];
uint64_t KingZoneReach[4][64];

namespace {

// Keeps the first two distinct moves offered for a difference and drops later ones, so the loop
// order in king_zone_init decides the result. At least two of the four slots stay 0, which ends
// the list for its readers.
void delta_offer(int p, int i, int delta) {
  int* list = PieceDeltaDelta[p][i];
  const int size = PieceDeltaSize[p][i];
  for (int j = 0; j < size; j++) {
    if (list[j] == delta) return;
  }
  if (size < 2) {
    list[size] = delta;
    PieceDeltaSize[p][i] = size + 1;
  }
}

void king_zone_init() {
  for (int p = 0; p < 4; p++) {
    for (int i = 0; i < 256; i++) {
      PieceDeltaSize[p][i] = 0;
      for (int j = 0; j < 4; j++) PieceDeltaDelta[p][i][j] = 0;
    }
  }
  const int* const slider_incs[3] = {BishopInc, RookInc, QueenInc};
  for (int king = 0; king < SquareNb; king++) {
    if (!square_is_ok(king)) continue;
    for (int from = 0; from < SquareNb; from++) {
      if (!square_is_ok(from)) continue;
      const int i = DeltaBias + king - from;
      for (const int* inc = KnightInc; *inc != 0; inc++) {
        const int to = from + *inc;
        if (square_is_ok(to) && square_distance(to, king) == 1) delta_offer(0, i, *inc);
      }
      for (int p = 1; p <= 3; p++) {
        for (const int* inc = slider_incs[p - 1]; *inc != 0; inc++) {
          for (int to = from + *inc; square_is_ok(to); to += *inc) {
            // The king's own square, at distance 0, does not stop the ray: a rook directly below
            // the king can be offered 32, a square past it. king_zone_sliders rejects that move
            // because the king stands between.
            if (square_distance(to, king) == 1) {
              delta_offer(p, i, to - from);
              break;
            }
          }
        }
      }
    }
  }
}

void king_zone_reach_init() {
  for (int p = 0; p < 4; p++) {
    for (int k = 0; k < 64; k++) {
      KingZoneReach[p][k] = 0;
      const int king = SquareFrom64[k];
      for (int o = 0; o < 64; o++) {
        const int from = SquareFrom64[o];
        for (const int* d = PieceDeltaDelta[p][DeltaBias + king - from]; *d != 0; d++) {
          // Pairs with the same difference share a list, so a move may leave the board: a knight
          // two files left of the king has 18 and -14, and on the first rank -14 falls off.
          if (square_is_ok(from + *d)) KingZoneReach[p][k] |= uint64_t(1) << o;
        }
      }
    }
  }
}

}  // namespace

void attack_init() {
  for (int i = 0; i < DeltaNb; i++) {
    Distance[i] = -1;
    DeltaIncLine[i] = 0;
    DeltaIncAll[i] = 0;
    DeltaMask[i] = 0;
  }
  for (int a = 0; a < SquareNb; a++) {
    if (!square_is_ok(a)) continue;
    for (int b = 0; b < SquareNb; b++) {
      if (!square_is_ok(b)) continue;
      const int df = std::abs(square_file(b) - square_file(a));
      const int dr = std::abs(square_rank(b) - square_rank(a));
      Distance[DeltaBias + b - a] = df > dr ? df : dr;
    }
  }
  for (int i = 0; i < IncNb; i++) IncMask[i] = 0;

  for (const int* inc = QueenInc; *inc != 0; inc++) {
    const bool diagonal = *inc == 15 || *inc == -15 || *inc == 17 || *inc == -17;
    const int kind = diagonal ? KindBishop : KindRook;
    IncMask[IncBias + *inc] = kind;
    for (int k = 1; k <= 7; k++) {
      const int delta = k * *inc;
      DeltaIncLine[DeltaBias + delta] = *inc;
      DeltaIncAll[DeltaBias + delta] = *inc;
      // Or-ed because one difference serves several kinds: 17 ends up with bishop, king and white
      // pawn.
      DeltaMask[DeltaBias + delta] |= kind;
    }
  }
  for (const int* inc = KingInc; *inc != 0; inc++) DeltaMask[DeltaBias + *inc] |= KindKing;
  for (const int* inc = KnightInc; *inc != 0; inc++) {
    // The whole jump is the step, so piece_attack arrives at once without testing a square in
    // between.
    DeltaIncAll[DeltaBias + *inc] = *inc;
    DeltaMask[DeltaBias + *inc] |= KindKnight;
  }
  DeltaMask[DeltaBias + 15] |= KindWhitePawn;
  DeltaMask[DeltaBias + 17] |= KindWhitePawn;
  DeltaMask[DeltaBias - 15] |= KindBlackPawn;
  DeltaMask[DeltaBias - 17] |= KindBlackPawn;

  for (int p = 0; p < PieceNb; p++) PieceCode[p] = -1;
  PieceCode[PieceWN] = PieceCode[PieceBN] = 0;
  PieceCode[PieceWB] = PieceCode[PieceBB] = 1;
  PieceCode[PieceWR] = PieceCode[PieceBR] = 2;
  PieceCode[PieceWQ] = PieceCode[PieceBQ] = 3;
  king_zone_init();
  bitboard_init();
  king_zone_reach_init();
}

// Checks that the kind can make this difference at all, then walks the squares in between. From a1
// to c3 the difference is 34 and the step 17, so only b2 has to be empty.
bool piece_attack(const board_t* board, int piece, int from, int to) {
  const int delta = to - from;
  if ((delta_mask(delta) & piece) == 0) return false;
  const int inc = delta_inc_all(delta);
  int sq = from + inc;
  while (sq != to) {
    if (board->square[sq] != PieceEmpty) return false;
    sq += inc;
  }
  return true;
}

bool square_attacked(const board_t* board, int side, int square) {
  ASSERT(square_is_ok(square));
  const int sq = SquareTo64[square];
  const uint64_t* bb = board->piece_bb;
  // Looks back from the target: a pawn of the other colour standing there would attack just the
  // squares from which a pawn of `side` attacks it.
  if (((BitboardPawn[side ^ 1][sq] & bb[WhitePawn12 + side]) |
       (BitboardKnight[sq] & bb[WhiteKnight12 + side]) |
       (BitboardKing[sq] & bb[WhiteKing12 + side])) != 0)
    return true;
  const uint64_t queens = bb[WhiteQueen12 + side];
  const uint64_t diagonal = bb[WhiteBishop12 + side] | queens;
  const uint64_t straight = bb[WhiteRook12 + side] | queens;
  const uint64_t occupied = board_occupied(board);
  if (diagonal != 0 && (bitboard_bishop_attacks(sq, occupied) & diagonal) != 0) return true;
  return straight != 0 && (bitboard_rook_attacks(sq, occupied) & straight) != 0;
}

bool line_shields(const board_t* board, int square, int king, int attacker) {
  const int inc = delta_inc_line(king - square);
  if (inc == 0) return false;
  const int k = SquareTo64[king];
  const int sq = SquareTo64[square];
  // The attacker's sliders that move along this line; none behind the man, nothing to shield.
  const uint64_t* bb = board->piece_bb;
  const bool diagonal = inc_mask(inc) == KindBishop;
  const uint64_t sliders = bb[WhiteQueen12 + attacker] |
                           (diagonal ? bb[WhiteBishop12 + attacker] : bb[WhiteRook12 + attacker]);
  const uint64_t beyond = BitboardBeyond[k][sq] & sliders;
  if (beyond == 0) return false;
  // Along the line from the man: the king is the first man on one side and such a slider the
  // first on the other.
  const uint64_t occupied = board_occupied(board);
  const uint64_t attacks =
      diagonal ? bitboard_bishop_attacks(sq, occupied) : bitboard_rook_attacks(sq, occupied);
  // With king e1, man e4 and rook e8, the rook lines from e4 reach e1 only when e2 and e3 are
  // empty, and e8 only when e5 to e7 are.
  return (attacks & (uint64_t(1) << k)) != 0 && (attacks & beyond) != 0;
}

uint64_t pinned_bitboard(const board_t* board, int side) {
  const int opp = side ^ 1;
  const int k = SquareTo64[board_king(board, side)];
  const uint64_t* bb = board->piece_bb;
  const uint64_t queens = bb[WhiteQueen12 + opp];
  // Enemy sliders on a line with the king that move along it, whatever stands between.
  uint64_t pinners = (bitboard_bishop_attacks(k, 0) & (bb[WhiteBishop12 + opp] | queens)) |
                     (bitboard_rook_attacks(k, 0) & (bb[WhiteRook12 + opp] | queens));
  const uint64_t occupied = board_occupied(board);
  uint64_t pinned = 0;
  for (; pinners != 0; pinners &= pinners - 1) {
    const uint64_t between = BitboardBetween[k][bitboard_first(pinners)] & occupied;
    // Clearing the lowest bit leaves 0 when exactly one man stands between. With none the slider
    // gives check, and with two or more it pins nobody.
    if (between != 0 && (between & (between - 1)) == 0) pinned |= between;
  }
  return pinned & board->colour_bb[side];
}

bool piece_pinned(const board_t* board, int square, int side) {
  return line_shields(board, square, board_king(board, side), side ^ 1);
}

void attack_set(attack_t* attack, const board_t* board) {
  const int me = board->turn;
  const int opp = me ^ 1;
  const int king = board_king(board, me);
  int n = 0;

  // Most positions are not in check: the bitboards tell at once (the enemy king never
  // gives check).
  if ((board_attackers(board, opp, king) & ~board->piece_bb[WhiteKing12 + opp]) == 0) {
    attack->checker_square[0] = NoSquare;
    attack->checker_inc[0] = 0;
    attack->checker_count = 0;
    return;
  }

  const int pawn = PawnMake[opp];
  // Checking pawns stand beside the square one pawn step behind the king: for a white king on e4
  // that is e5, with the pawns on d5 and f5.
  const int behind = king - PawnMoveInc[opp];
  if (board->square[behind + 1] == pawn) {
    attack->checker_square[n] = behind + 1;
    attack->checker_inc[n++] = 0;
  }
  if (board->square[behind - 1] == pawn) {
    attack->checker_square[n] = behind - 1;
    attack->checker_inc[n++] = 0;
  }

  for (const int* p = board->piece_list[opp] + 1; *p != NoSquare; p++) {
    const int from = *p;
    const int piece = board->square[from];
    const int delta = king - from;
    if ((delta_mask(delta) & piece) == 0) continue;
    if ((piece & KindSliderMask) != 0) {
      const int inc = delta_inc_line(delta);
      // No edge test is needed: the step leads to the king, where the walk stops at the latest.
      int sq = from + inc;
      while (board->square[sq] == PieceEmpty) sq += inc;
      if (sq != king) continue;
      ASSERT(n < 2);
      attack->checker_square[n] = from;
      // Turned round to lead from the king to the checker: a rook on e8 checking e1 moves by -16,
      // stored as 16.
      attack->checker_inc[n++] = -inc;
    } else {
      ASSERT(n < 2);
      attack->checker_square[n] = from;
      attack->checker_inc[n++] = 0;
    }
  }
  attack->checker_square[n] = NoSquare;
  attack->checker_inc[n] = 0;
  attack->checker_count = n;
}

bool board_is_check(const board_t* board) {
  return square_attacked(board, board->turn ^ 1, board_king(board, board->turn));
}

// Holds for a side that is not in check: a man that is not pinned passes without asking whether it
// answers a check.
bool pseudo_is_legal(int move, board_t* board) {
  const int me = board->turn;
  const int opp = me ^ 1;
  const int from = move_from(move);
  const int to = move_to(move);

  // En passant empties two squares of one rank at once, which the single-man pin test cannot see,
  // so the move is played, tested and taken back.
  if (move_is_en_passant(move)) {
    undo_t undo;
    move_do(board, move, &undo);
    const bool legal = !square_attacked(board, opp, board_king(board, me));
    move_undo(board, move, &undo);
    return legal;
  }

  const int king = board_king(board, me);
  if (from == king) return !square_attacked(board, opp, to);

  // A pinned man has to stay on its line with the king. With king e1 and rook e4, a move to e6
  // keeps the step -16, while d4 gives difference -47, which is on no line.
  if (piece_pinned(board, from, me))
    return delta_inc_line(king - to) == delta_inc_line(king - from);
  return true;
}
