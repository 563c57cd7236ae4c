#include "movegen/see.h"

#include "board/bitboard.h"
#include "board/move.h"
#include "movegen/attack.h"

namespace {

// Attackers of one colour, sorted by decreasing piece code: the last entry is the least
// valuable. A colour has at most 16 men and each joins a list at most once.
enum { AListCapacity = 16 };

struct alist_t {
  int size;
  int square[AListCapacity];
};

void alist_insert(alist_t* alist, const board_t* board, int square) {
  if (alist->size >= AListCapacity) return;
  const int piece = board->square[square];
  int i = alist->size++;
  for (; i > 0 && board->square[alist->square[i - 1]] < piece; i--) {
    alist->square[i] = alist->square[i - 1];
  }
  alist->square[i] = square;
}

// Adds the men of `colour` that attack `to` (the set `attackers`, from the bitboards) in
// the order of the piece list, then the pawns right and left: the same order as a walk that
// tests each man's reach, so that equal attackers leave the list in the same order.
void alist_build(alist_t* alist, const board_t* board, int to, int colour, uint64_t attackers) {
  uint64_t pieces = attackers & ~board->piece_bb[WhitePawn12 + colour];
  for (const int* p = board->piece_list[colour]; pieces != 0; p++) {
    const uint64_t bit = uint64_t(1) << SquareTo64[*p];
    if ((pieces & bit) == 0) continue;
    pieces ^= bit;
    alist_insert(alist, board, *p);
  }
  if ((attackers & board->piece_bb[WhitePawn12 + colour]) == 0) return;
  const int pawn = PawnMake[colour];
  const int behind = to - PawnMoveInc[colour];
  if (board->square[behind + 1] == pawn) alist_insert(alist, board, behind + 1);
  if (board->square[behind - 1] == pawn) alist_insert(alist, board, behind - 1);
}

// The slider that the departure of the man on `from` uncovers on the line to `to`: the
// nearest man beyond `from`, when it moves along that line.
void alist_add_xray(alist_t lists[2], const board_t* board, int from, int to) {
  const int inc = delta_inc_line(to - from);
  if (inc == 0) return;
  const int from64 = SquareTo64[from];
  const uint64_t beyond = BitboardBeyond[SquareTo64[to]][from64] & board_occupied(board);
  if (beyond == 0) return;
  // Beyond a higher square lie higher ones, so the nearest is the lowest bit, else the highest.
  const int sq =
      SquareFrom64[from64 > SquareTo64[to] ? bitboard_first(beyond) : 63 - __builtin_clzll(beyond)];
  const int piece = board->square[sq];
  if ((piece & inc_mask(inc)) != 0) alist_insert(&lists[piece_colour(piece)], board, sq);
}

}  // namespace

int see_move(int move, const board_t* board) {
  const int from = move_from(move);
  const int to = move_to(move);
  int piece = board->square[from];
  const int me = piece_colour(piece);
  const int opp = me ^ 1;

  if (move_is_promote(move)) piece = move_promote(move);
  const int piece_value = ValuePiece[piece];

  alist_t lists[2];
  lists[0].size = 0;
  lists[1].size = 0;
  alist_add_xray(lists, board, from, to);

  // A castle captures nothing, though in Chess960 its destination may hold its own rook.
  int result = move_is_castle(move) ? 0 : ValuePiece[board->square[to]];
  if (move_is_promote(move)) {
    result += piece_value - ValuePawn;
  } else if (move_is_en_passant(move)) {
    result += ValuePawn;
    alist_add_xray(lists, board, to ^ 16, to);
  }

  // Every man that attacks the destination, of both colours at once.
  const int to64 = SquareTo64[to];
  const uint64_t* bb = board->piece_bb;
  const uint64_t occupied = board_occupied(board);
  const uint64_t queens = bb[WhiteQueen12] | bb[BlackQueen12];
  const uint64_t attackers =
      (BitboardPawn[SideBlack][to64] & bb[WhitePawn12]) |
      (BitboardPawn[SideWhite][to64] & bb[BlackPawn12]) |
      (BitboardKnight[to64] & (bb[WhiteKnight12] | bb[BlackKnight12])) |
      (BitboardKing[to64] & (bb[WhiteKing12] | bb[BlackKing12])) |
      (bitboard_bishop_attacks(to64, occupied) & (bb[WhiteBishop12] | bb[BlackBishop12] | queens)) |
      (bitboard_rook_attacks(to64, occupied) & (bb[WhiteRook12] | bb[BlackRook12] | queens));

  alist_build(&lists[opp], board, to, opp, attackers & board->colour_bb[opp]);
  if (lists[opp].size == 0) return result;

  // The moving man is no longer an attacker of its destination.
  alist_build(&lists[me], board, to, me, attackers & board->colour_bb[me] & ~bitboard_of(from));

  // Alternating captures, least valuable attacker first, cut off by alpha-beta bounds as
  // soon as the side to capture would rather stop.
  int sum = 0;
  int sign = 1;
  int side = opp;
  int victim = piece_value;
  int bound = piece_value;
  int alpha = piece_value > -30000 ? piece_value : -30000;
  int beta = 30000;
  while (lists[side].size != 0) {
    const int att = lists[side].square[--lists[side].size];
    alist_add_xray(lists, board, att, to);
    if (victim == ValueKing) {
      sum += sign * ValueKing;
      break;
    }
    int value = ValuePiece[board->square[att]];
    if (value == ValuePawn && SquareIsPromote[to]) {
      victim += ValueQueen - ValuePawn;
      value = ValueQueen;
    }
    sum += sign * victim;
    sign = -sign;
    bound = -(bound + value);
    if (bound >= -alpha) {
      sum += -alpha * sign;
      break;
    }
    side ^= 1;
    const int new_alpha = bound > -beta ? bound : -beta;
    beta = -alpha;
    alpha = new_alpha;
    victim = value;
  }
  return result - sum;
}
