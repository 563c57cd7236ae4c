#include "search/quiesce.h"

#include "board/move.h"
#include "board/move_do.h"
#include "board/piece.h"
#include "eval/eval.h"
#include "eval/material.h"
#include "eval/recog.h"
#include "movegen/attack.h"
#include "movegen/move_gen.h"
#include "movegen/move_legal.h"
#include "movegen/see.h"
#include "search/report.h"
#include "search/search.h"
#include "search/sort.h"

bool UseDelta = true;
int DeltaMargin = 50;
int CheckDepth = 0;
bool UseQCP = true;

bool board_is_mate(board_t* board) {
  attack_t attack;
  attack_set(&attack, board);
  if (!attack_is_check(&attack)) return false;
  list_t list;
  return !gen_evasions(&list, board, &attack, true, true);
}

bool node_draw_test(board_t* board) {
  int clock = board->halfmove_clock;
  if (clock > 100) return true;
  if (clock == 100) {
    if (!board_is_mate(board)) return true;
  } else if (board_repeated(board)) {
    return true;
  }
  if (board->total_count <= 4 && recog_draw(board)) return true;
  return false;
}

bool mate_distance_pruning(board_t* board, int* alpha, int* beta, int height, int* score) {
  int v = height - (ScoreMate - 2);
  if (*alpha < v && board_is_mate(board)) v = height - ScoreMate;
  if (v > *alpha) {
    if (v >= *beta) {
      *score = v;
      return true;
    }
    *alpha = v;
  }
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
    if (!square_attacked(board, opp, to)) return false;
  }
  return true;
}

static int quiescence(board_t* board, int alpha, int beta, int depth, int height, uint16_t* pv,
                      int static_hint, bool hint_exact);

// A pawn of `side` arriving on its seventh or eighth rank.
static inline bool pawn_nears_promotion(int piece, int to, int side) {
  return piece_is_pawn(piece) && square_rank_relative(to, side) >= Rank7;
}

int full_quiescence(board_t* board, int alpha, int beta, int depth, int height, uint16_t* pv,
                    int static_hint) {
  return quiescence(board, alpha, beta, depth, height, pv, static_hint, false);
}

int full_quiescence_entry(board_t* board, int alpha, int beta, int height, uint16_t* pv) {
  return quiescence(board, alpha, beta, 0, height, pv, eval(board), true);
}

// `hint_exact`: the hint is this very position's evaluation, so it need not be computed
// again (the tree search's hand-over).
static int quiescence(board_t* board, int alpha, int beta, int depth, int height, uint16_t* pv,
                      int static_hint, bool hint_exact) {
  ASSERT(alpha < beta);

  // Static value: a cheap estimate where the node is far below alpha anyway.
  bool full = false;
  int s;
  if (alpha > static_hint + 50) {
    s = lazy_estimate(board);
  } else {
    s = hint_exact ? static_hint : eval(board);
    full = true;
  }

  SearchCurrent.nodes++;
  SearchInfo.check_countdown--;
  pv[0] = NoMove;
  if (height > SearchCurrent.sel_depth) SearchCurrent.sel_depth = height;
  if (SearchInfo.check_countdown <= 0) {
    SearchInfo.check_countdown += SearchInfo.check_interval;
    search_check();
  }

  if (node_draw_test(board)) return ScoreDraw;
  int score;
  if (mate_distance_pruning(board, &alpha, &beta, height, &score)) return score;

  attack_t attack;
  attack_set(&attack, board);
  bool in_check = attack_is_check(&attack);
  if (in_check) {
    depth++;
    if (!full) s = hint_exact ? static_hint : eval(board);
    full = true;
  } else if (s > alpha && !full) {
    // The lazy value is kept only while it is at or below alpha.
    s = hint_exact ? static_hint : eval(board);
    full = true;
  }

  if (height >= PlyLimit - 1) return s;

  int a = alpha;
  int best;
  int delta_base;
  if (!in_check) {
    if (lone_king_stalemate(board)) return ScoreDraw;
    if (s > alpha) {
      if (s >= beta) return s;
      a = s;
    }
    best = s;
    delta_base = UseDelta ? s + DeltaMargin : ScoreInfinite;
  } else {
    best = ScoreNone;
    delta_base = ScoreInfinite;
  }

  int me = board->turn;
  bool null_window = beta == alpha + 1;
  int code_pos = in_check ? PosEvasionQS : depth < CheckDepth ? PosCaptureQS : PosCheckQS;
  // The children's hint is this node's full evaluation, negated.
  int node_eval = full ? s : hint_exact ? static_hint : 0;
  bool node_eval_known = full || hint_exact;
  int legal_count = 0;  // moves that passed the legality test, pruned or not

  list_t list;
  uint16_t child_pv[PlyLimit];
  undo_t undo;

  for (;;) {
    int stage = Code[code_pos++];
    if (stage == StageQsEvasions) {
      gen_evasions(&list, board, &attack, false, false);
      if (list.count >= 2) {
        for (int i = 0; i < list.count; i++) {
          int move = list.moves[i];
          list.values[i] =
              int16_t(move_is_quiet(move, board) ? -24000 : capture_order(move, board));
        }
        list_sort_values(&list);
      }
    } else if (stage == StageQsCaptures) {
      gen_capture_list(&list, board);
      for (int i = 0; i < list.count; i++) {
        list.values[i] = int16_t(capture_order(list.moves[i], board));
      }
      list_sort_values(&list);
    } else if (stage == StageQsChecks) {
      gen_checking_moves(&list, board);
    } else {
      break;
    }

    for (int i = 0; i < list.count; i++) {
      int move = list.moves[i];

      // Acceptance of the stage.
      if (stage == StageQsCaptures) {
        if (capture_loses(move, board)) continue;
      } else if (stage == StageQsChecks) {
        if (see_move(move, board) < 0) continue;
      }
      if (!pseudo_is_legal(move, board)) continue;
      legal_count++;

      int from = move_from(move);
      int to = move_to(move);
      int piece = board->square[from];

      // Delta pruning: a capture that cannot lift the score to alpha even with the margin.
      // (Captures are never skipped just because the node's own value is below alpha:
      // resolving them is what this search is for.)
      if (UseDelta && null_window && !in_check && !pawn_nears_promotion(piece, to, me)) {
        int captured_square = move_is_en_passant(move) ? (to ^ 16) : to;
        int captured = board->square[captured_square];
        bool queen = captured != PieceEmpty && (captured & KindQueen) == KindQueen;
        bool runner = piece_is_pawn(captured) && square_rank_relative(captured_square, me) <= Rank2;
        if (!queen && !runner) {
          int v = delta_base;
          if (move_is_en_passant(move)) {
            v += ValuePawn;
          } else if (board->square[to] != PieceEmpty) {
            v += ValuePiece[board->square[to]];
          }
          if (move_is_promote(move)) v += ValueQueen - ValuePawn;
          // The check test last: it is the dearest, and only a prunable move needs it.
          if (a >= v && !move_is_check(move, board)) {
            if (v > best) {
              best = v;
              pv[0] = NoMove;
            }
            continue;
          }
        }
      }

      // Capture pruning of evasions that lose material (the captures and checks that
      // would lose it were already refused by their stage).
      if (UseQCP && stage == StageQsEvasions && !move_is_en_passant(move) &&
          capture_loses(move, board)) {
        continue;
      }

      if (!node_eval_known) {
        node_eval = eval(board);
        node_eval_known = true;
      }
      move_do(board, move, &undo);
      int v = -quiescence(board, -beta, -a, depth - 1, height + 1, child_pv, -node_eval, false);
      move_undo(board, move, &undo);

      if (v > best) {
        pv_cat(pv, move, child_pv);
        best = v;
        if (v > a) {
          if (v >= beta) return v;
          a = v;
        }
      }
    }
  }

  if (best == ScoreNone) {
    // In check: mated only when no legal evasion exists. Evasions that were all pruned
    // give the static value, never a mate score.
    return legal_count > 0 ? s : height - ScoreMate;
  }
  return best;
}
