/*
 * Answers from the position alone, without searching a move. The draw test and the window
 * narrowing both rely on the mate test, which generates evasions only when the king is in check.
 */
#include "search/node.h"

#include "board/move_do.h"
#include "board/piece.h"
#include "eval/material.h"
#include "eval/recog.h"
#include "movegen/attack.h"
#include "movegen/move_gen.h"

bool node_is_mate(board_t* board) {
  attack_t attack;
  attack_set(&attack, board);
  if (!attack_is_check(&attack)) return false;
  list_t list;
  return !gen_evasions(&list, board, &attack, true, true);
}

bool node_draw_test(board_t* board) {
  int clock = board->halfmove_clock;
  if (clock > 100) return true;
  // Mate on the hundredth half-move outranks the fifty-move draw, so only this exact count needs
  // the mate test.
  if (clock == 100) {
    if (!node_is_mate(board)) return true;
  } else if (board_repeated(board)) {
    return true;
  }
  if (board->total_count <= 4 && recog_draw(board)) return true;
  return false;
}

bool mate_distance_pruning(board_t* board, int* alpha, int* beta, int height, int* score) {
  // A side not mated now can be mated two plies later at the earliest: at height 3 the floor is 5
  // - ScoreMate, or 3 - ScoreMate if already mated.
  int v = height - (ScoreMate - 2);
  if (*alpha < v && node_is_mate(board)) v = height - ScoreMate;
  if (v > *alpha) {
    if (v >= *beta) {
      *score = v;
      return true;
    }
    *alpha = v;
  }
  // The best case is mating with the next move, at height + 1.
  v = ScoreMate - 1 - height;
  if (v < *beta) {
    if (*alpha >= v) {
      *score = v;
      return true;
    }
    *beta = v;
  }
  return false;
}

int lazy_estimate(const board_t* board) {
  material_info_t info;
  material_get_info(&info, board);
  int opening = info.opening + board->pst_opening;
  int endgame = info.endgame + board->pst_endgame;
  // Phase 0 is pure opening, 256 pure endgame: 100 and 20 at phase 64 give 80.
  int value = (opening * (256 - info.phase) + endgame * info.phase) / 256;
  return board->turn == SideWhite ? value : -value;
}

bool lone_king_stalemate(const board_t* board) {
  int me = board->turn;
  int opp = me ^ 1;
  if (board->piece_count[me] != 1 || board->pawn_count[me] != 0) return false;
  int king = board_king(board, me);
  if (king != SquareA1 && king != SquareH1 && king != SquareA8 && king != SquareH8) {
    return false;
  }
  for (const int* inc = KingInc; *inc != 0; inc++) {
    int to = king + *inc;
    if (!square_is_ok(to)) continue;
    int piece = board->square[to];
    if (piece != PieceEmpty && !piece_is_side(piece, opp)) continue;
    // A cornered king shields no neighbour from a slider, so it can stay on the board here.
    if (!square_attacked(board, opp, to)) return false;
  }
  return true;
}
