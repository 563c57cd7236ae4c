/*
 * Answers two questions about a single move: does it check the enemy king, and does it fit the
 * position. The check tests read the board before the move, combining an attack from the
 * destination with a line opened at the origin; special moves are played and taken back instead.
 * check_info_set gathers the facts about the enemy king once, so that move_is_check_info can
 * replace attack tests with bit tests. The fit tests apply cheap rules to plain moves and fall
 * back on the generators for special ones.
 */
#include "movegen/move_legal.h"

#include "board/bitboard.h"
#include "board/move.h"
#include "board/move_do.h"
#include "movegen/attack.h"
#include "movegen/list.h"
#include "movegen/move_gen.h"

bool move_is_check(int move, board_t* board) {
  const int me = board->turn;
  const int opp = me ^ 1;

  // A special move changes more than one man's square: castling moves two men, en passant empties
  // a third square, a promotion changes the man. So it is played and the resulting board is
  // tested.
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

void check_info_set(check_info_t* info, const board_t* board) {
  const int me = board->turn;
  const int k = SquareTo64[board_king(board, me ^ 1)];
  const uint64_t occupied = board_occupied(board);
  const uint64_t diagonal = bitboard_bishop_attacks(k, occupied);
  const uint64_t straight = bitboard_rook_attacks(k, occupied);
  // Pawn attacks have a direction: the squares from which my pawns hit the king are those an enemy
  // pawn on k would hit.
  info->reach[0] = BitboardPawn[me ^ 1][k];
  info->reach[1] = BitboardKnight[k];
  info->reach[2] = diagonal;
  info->reach[3] = straight;
  info->reach[4] = diagonal | straight;
  info->reach[5] = BitboardKing[k];

  // My sliders on the king's lines with exactly one man between. Only a man of mine can
  // leave such a square, so the other side's men there need no filtering out.
  const uint64_t* bb = board->piece_bb;
  const uint64_t queens = bb[WhiteQueen12 + me];
  // Empty-board attacks look through the men in between; the occupancy comes in only in the loop
  // below.
  uint64_t sliders = (bitboard_bishop_attacks(k, 0) & (bb[WhiteBishop12 + me] | queens)) |
                     (bitboard_rook_attacks(k, 0) & (bb[WhiteRook12 + me] | queens));
  info->shields = 0;
  for (; sliders != 0; sliders &= sliders - 1) {
    const uint64_t between = BitboardBetween[k][bitboard_first(sliders)] & occupied;
    // Clearing the lowest bit leaves zero when one man stands between. An empty set means the
    // slider already attacks the king, and with two men the line stays shut when one leaves.
    if (between != 0 && (between & (between - 1)) == 0) info->shields |= between;
  }
}

bool move_is_check_info(int move, board_t* board, const check_info_t* info) {
  if (move_is_special(move)) return move_is_check(move, board);
  const int from = move_from(move);
  const int to = move_to(move);
  // The 12-index pairs the two colours of a kind, so the shift drops the colour: 8 and 9, the
  // queens, both give reach[4].
  if ((info->reach[PieceTo12[board->square[from]] >> 1] >> move_to64(move) & 1) != 0) return true;
  if ((info->shields >> move_from64(move) & 1) == 0) return false;
  const int king = board_king(board, board->turn ^ 1);
  // A shield opens the line only by leaving it: a pawn pushed along the king's file keeps the same
  // increment and still blocks.
  return delta_inc_line(king - to) != delta_inc_line(king - from);
}

bool move_is_pseudo_debug(int move, board_t* board) {
  list_t list;
  list_clear(&list);
  // The three generators append, so one clear at the start is enough.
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
    // A pawn reaching the last rank must promote, so a plain move there never fits.
    if (SquareIsPromote[to]) return false;
    const int inc = PawnMoveInc[me];
    const int delta = to - from;
    if (square[to] != PieceEmpty) return delta == inc - 1 || delta == inc + 1;
    // The destination is known to be empty here, so a double push has only its start rank and the
    // passed square left to test.
    return delta == inc || (delta == 2 * inc && square_rank_relative(from, me) == Rank2 &&
                            square[from + inc] == PieceEmpty);
  }
  return piece_attack(board, piece, from, to);
}

bool quiet_pseudo_ok(int move, board_t* board) {
  if (move_is_castle(move)) return move_is_pseudo_debug(move, board);
  // En passant and promotions are not quiet moves, so they are refused without generating
  // anything.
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
  // The generator clears the list itself.
  gen_legal_moves(&list, board);
  return list_contains(&list, move);
}
