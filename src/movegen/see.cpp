#include "movegen/see.h"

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

void alist_build(alist_t* alist, const board_t* board, int to, int colour) {
  for (const int* p = board->piece_list[colour]; *p != NoSquare; p++) {
    if (piece_attack(board, board->square[*p], *p, to)) alist_insert(alist, board, *p);
  }
  const int pawn = PawnMake[colour];
  const int behind = to - PawnMoveInc[colour];
  if (board->square[behind + 1] == pawn) alist_insert(alist, board, behind + 1);
  if (board->square[behind - 1] == pawn) alist_insert(alist, board, behind - 1);
}

// The slider that the departure of the man on `from` uncovers on the line to `to`.
void alist_add_xray(alist_t lists[2], const board_t* board, int from, int to) {
  const int inc = delta_inc_line(to - from);
  if (inc == 0) return;
  int sq = from - inc;
  while (board->square[sq] == PieceEmpty) sq -= inc;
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

  alist_build(&lists[opp], board, to, opp);
  if (lists[opp].size == 0) return result;

  alist_t* mine = &lists[me];
  alist_build(mine, board, to, me);
  for (int i = 0; i < mine->size; i++) {
    if (mine->square[i] != from) continue;
    for (int j = i + 1; j < mine->size; j++) mine->square[j - 1] = mine->square[j];
    mine->size--;
    break;
  }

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
