#include "movegen/move_legal.h"

#include "board/move.h"
#include "board/move_do.h"
#include "movegen/attack.h"
#include "movegen/list.h"
#include "movegen/move_gen.h"

bool pseudo_is_legal(int move, board_t* board) {
  const int me = board->turn;
  const int opp = me ^ 1;
  const int from = move_from(move);
  const int to = move_to(move);

  if (move_is_en_passant(move)) {
    undo_t undo;
    move_do(board, move, &undo);
    const bool legal = !square_attacked(board, opp, board_king(board, me));
    move_undo(board, move, &undo);
    return legal;
  }

  const int king = board_king(board, me);
  if (from == king) return !square_attacked(board, opp, to);

  if (piece_pinned(board, from, me))
    return delta_inc_line(king - to) == delta_inc_line(king - from);
  return true;
}

bool move_is_check(int move, board_t* board) {
  const int me = board->turn;
  const int opp = me ^ 1;

  if (move_is_special(move)) {
    undo_t undo;
    move_do(board, move, &undo);
    const bool check = square_attacked(board, me, board_king(board, opp));
    move_undo(board, move, &undo);
    return check;
  }

  const int from = move_from(move);
  const int to = move_to(move);
  const int king = board_king(board, opp);
  const int* square = board->square;

  // Direct check by the moved piece, over the board as it stands (the piece still on from).
  if (piece_attack(board, square[from], to, king)) return true;

  // Discovered check by a slider of mine behind the origin, unless the piece stays on the line.
  return line_shields(board, from, king, me) &&
         delta_inc_line(king - to) != delta_inc_line(king - from);
}

bool move_is_pseudo_debug(int move, board_t* board) {
  list_t list;
  list_clear(&list);
  add_moves(&list, board);
  add_ep_captures(&list, board);
  add_castle_moves(&list, board);
  return list_contains(&list, move);
}

bool move_pseudo_ok(int move, board_t* board) {
  if (move_is_special(move)) return move_is_pseudo_debug(move, board);

  const int me = board->turn;
  const int from = move_from(move);
  const int to = move_to(move);
  const int* square = board->square;
  const int piece = square[from];
  if ((piece & colour_bit(me)) == 0 || (square[to] & colour_bit(me)) != 0) return false;

  if (piece_is_pawn(piece)) {
    if (SquareIsPromote[to]) return false;
    const int inc = PawnMoveInc[me];
    const int delta = to - from;
    if (square[to] != PieceEmpty) return delta == inc - 1 || delta == inc + 1;
    return delta == inc || (delta == 2 * inc && square_rank_relative(from, me) == Rank2 &&
                            square[from + inc] == PieceEmpty);
  }
  return piece_attack(board, piece, from, to);
}

bool quiet_pseudo_ok(int move, board_t* board) {
  if (move_is_castle(move)) return move_is_pseudo_debug(move, board);
  if (move_is_special(move)) return false;

  const int me = board->turn;
  const int from = move_from(move);
  const int to = move_to(move);
  const int* square = board->square;
  const int piece = square[from];
  if ((piece & colour_bit(me)) == 0 || square[to] != PieceEmpty) return false;

  if (piece_is_pawn(piece)) {
    if (SquareIsPromote[to]) return false;
    const int inc = PawnMoveInc[me];
    const int delta = to - from;
    return delta == inc || (delta == 2 * inc && square_rank_relative(from, me) == Rank2 &&
                            square[from + inc] == PieceEmpty);
  }
  return piece_attack(board, piece, from, to);
}

bool move_is_legal(int move, board_t* board) {
  if (move == NoMove || move == NullMove) return false;
  list_t list;
  gen_legal_moves(&list, board);
  return list_contains(&list, move);
}
