#include "movegen/attack.h"

#include <cstdlib>

#include "base/util.h"

int Distance[DeltaNb];
int DeltaIncLine[DeltaNb];
int DeltaIncAll[DeltaNb];
int DeltaMask[DeltaNb];
int IncMask[IncNb];

int PieceCode[PieceNb];
int PieceDeltaSize[4][256];
int PieceDeltaDelta[4][256][4];

namespace {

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
      DeltaMask[DeltaBias + delta] |= kind;
    }
  }
  for (const int* inc = KingInc; *inc != 0; inc++) DeltaMask[DeltaBias + *inc] |= KindKing;
  for (const int* inc = KnightInc; *inc != 0; inc++) {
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
}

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
  const int pawn = PawnMake[side];
  const int behind = square - PawnMoveInc[side];
  if (board->square[behind - 1] == pawn || board->square[behind + 1] == pawn) return true;
  for (const int* p = board->piece_list[side]; *p != NoSquare; p++) {
    const int from = *p;
    const int piece = board->square[from];
    const int delta = square - from;
    if ((delta_mask(delta) & piece) == 0) continue;
    const int inc = delta_inc_all(delta);
    int sq = from + inc;
    while (sq != square && board->square[sq] == PieceEmpty) sq += inc;
    if (sq == square) return true;
  }
  return false;
}

bool piece_pinned(const board_t* board, int square, int side) {
  const int king = board_king(board, side);
  const int inc = delta_inc_line(king - square);
  if (inc == 0) return false;
  int sq = square + inc;
  while (board->square[sq] == PieceEmpty) sq += inc;
  if (sq != king) return false;
  sq = square - inc;
  while (board->square[sq] == PieceEmpty) sq -= inc;
  const int piece = board->square[sq];
  return (piece & colour_bit(side ^ 1)) != 0 && (piece & inc_mask(inc)) != 0;
}

void attack_set(attack_t* attack, const board_t* board) {
  const int me = board->turn;
  const int opp = me ^ 1;
  const int king = board_king(board, me);
  int n = 0;

  const int pawn = PawnMake[opp];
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
      int sq = from + inc;
      while (board->square[sq] == PieceEmpty) sq += inc;
      if (sq != king) continue;
      ASSERT(n < 2);
      attack->checker_square[n] = from;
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
