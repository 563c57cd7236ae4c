#include "search/quiesce.h"

#include "board/move.h"
#include "board/move_do.h"
#include "board/piece.h"
#include "eval/eval.h"
#include "movegen/attack.h"
#include "movegen/move_gen.h"
#include "movegen/move_legal.h"
#include "movegen/see.h"
#include "search/correct.h"
#include "search/node.h"
#include "search/params.h"
#include "search/search.h"
#include "search/sort.h"

// One quiescence node: its window, its static value and what the move loop has found.
struct qs_node_t {
  board_t* board;
  int alpha;  // raised by stand pat and by the moves searched
  int beta;
  int depth;
  int height;
  uint16_t* pv;
  bool in_check;
  int static_value;  // the lazy estimate while it is at or below alpha, else the evaluation
  bool static_full;  // static_value is the evaluation
  int hint;          // the caller's estimate of the evaluation
  bool hint_exact;   // ... which is the evaluation itself
  int best;
  int delta_base;  // static value plus the delta margin; ScoreInfinite when not pruning
  bool null_window;
  int legal_count;  // moves that passed the legality test, pruned or not
};

// The node's evaluation: the caller's hint when it is exact.
static int qs_eval(const qs_node_t* node) {
  const int value = node->hint_exact ? node->hint : eval(node->board);
  return SearchParams.use_correction ? correction_apply(node->board, value) : value;
}

// A cheap estimate where the node is far below alpha anyway.
static void qs_static_estimate(qs_node_t* node) {
  if (node->alpha > node->hint + 50) {
    node->static_value = lazy_estimate(node->board);
    node->static_full = false;
  } else {
    node->static_value = qs_eval(node);
    node->static_full = true;
  }
}

// A node in check gains a ply (evasions do not use one up) and needs its full evaluation;
// otherwise the lazy value is kept only while it is at or below alpha.
static void qs_static_settle(qs_node_t* node) {
  if (node->in_check) node->depth++;
  if (node->static_full) return;
  if (node->in_check || node->static_value > node->alpha) {
    node->static_value = qs_eval(node);
    node->static_full = true;
  }
}

// Stand pat on the static value; true with the score when it already reaches beta.
static bool qs_stand_pat(qs_node_t* node, int* score) {
  node->best = ScoreNone;
  node->delta_base = ScoreInfinite;
  if (node->in_check) return false;
  int s = node->static_value;
  if (s > node->alpha) {
    if (s >= node->beta) {
      *score = s;
      return true;
    }
    node->alpha = s;
  }
  node->best = s;
  if (SearchParams.use_delta) node->delta_base = s + SearchParams.delta_margin;
  return false;
}

// Loads the moves of `stage`; false when the sequence has ended.
static bool qs_load_stage(int stage, list_t* list, board_t* board, const attack_t* attack) {
  if (stage == StageQsEvasions) {
    gen_evasions(list, board, attack, false, false);
    if (list->count >= 2) {
      for (int i = 0; i < list->count; i++) {
        int move = list->moves[i];
        list->values[i] = int16_t(sort_is_quiet(move, board) ? -24000 : capture_order(move, board));
      }
      list_sort_values(list);
    }
  } else if (stage == StageQsCaptures) {
    gen_capture_list(list, board);
    for (int i = 0; i < list->count; i++) {
      list->values[i] = int16_t(capture_order(list->moves[i], board));
    }
    list_sort_values(list);
  } else if (stage == StageQsChecks) {
    gen_checking_moves(list, board);
  } else {
    return false;
  }
  return true;
}

// The stage's acceptance: no losing capture, no quiet check that loses the piece, and a
// legal move.
static bool qs_accepts(int stage, int move, board_t* board) {
  if (stage == StageQsCaptures) {
    if (capture_loses(move, board)) return false;
  } else if (stage == StageQsChecks) {
    if (see_move(move, board) < 0) return false;
  }
  return pseudo_is_legal(move, board);
}

// A pawn of `side` arriving on its seventh or eighth rank.
static inline bool pawn_nears_promotion(int piece, int to, int side) {
  return piece_is_pawn(piece) && square_rank_relative(to, side) >= Rank7;
}

// Delta pruning: a capture that cannot lift the score to alpha even with the margin is
// skipped, its optimistic value kept as the best. (Captures are never skipped just because
// the node's own value is below alpha: resolving them is what this search is for.)
static bool qs_delta_prune(qs_node_t* node, int move) {
  if (!SearchParams.use_delta || !node->null_window || node->in_check) return false;
  board_t* board = node->board;
  int me = board->turn;
  int to = move_to(move);
  if (pawn_nears_promotion(board->square[move_from(move)], to, me)) return false;
  int captured_square = move_is_en_passant(move) ? (to ^ 16) : to;
  int captured = board->square[captured_square];
  bool queen = captured != PieceEmpty && (captured & KindQueen) == KindQueen;
  bool runner = piece_is_pawn(captured) && square_rank_relative(captured_square, me) <= Rank2;
  if (queen || runner) return false;
  int v = node->delta_base;
  if (move_is_en_passant(move)) {
    v += ValuePawn;
  } else if (board->square[to] != PieceEmpty) {
    v += ValuePiece[board->square[to]];
  }
  if (move_is_promote(move)) v += ValueQueen - ValuePawn;
  // The check test last: it is the dearest, and only a prunable move needs it.
  if (node->alpha < v || move_is_check(move, board)) return false;
  if (v > node->best) {
    node->best = v;
    node->pv[0] = NoMove;
  }
  return true;
}

// Capture pruning of evasions that lose material (the captures and checks that would lose
// it were already refused by their stage).
static bool qs_capture_prune(int stage, int move, board_t* board) {
  return SearchParams.use_qcp && stage == StageQsEvasions && !move_is_en_passant(move) &&
         capture_loses(move, board);
}

static int quiescence(board_t* board, int alpha, int beta, int depth, int height, uint16_t* pv,
                      int static_hint, bool hint_exact);

// The accepted moves of every stage, best first within a stage; the result is the node's
// score, or ScoreNone when no move was searched and stand pat gave none.
static int qs_move_loop(qs_node_t* node, const attack_t* attack) {
  board_t* board = node->board;
  int stage_pos = node->in_check                                 ? PosEvasionQS
                  : node->depth < SearchParams.quiet_check_depth ? PosCaptureQS
                                                                 : PosCheckQS;
  // The children's hint is this node's evaluation, negated; found at the first child.
  bool node_eval_known = node->static_full || node->hint_exact;
  int node_eval = node->static_full ? node->static_value : node->hint;

  list_t list;
  uint16_t child_pv[PlyLimit];
  undo_t undo;
  for (int stage = SortStages[stage_pos]; qs_load_stage(stage, &list, board, attack);
       stage = SortStages[++stage_pos]) {
    for (int i = 0; i < list.count; i++) {
      int move = list.moves[i];
      if (!qs_accepts(stage, move, board)) continue;
      node->legal_count++;
      if (qs_delta_prune(node, move)) continue;
      if (qs_capture_prune(stage, move, board)) continue;

      if (!node_eval_known) {
        node_eval = eval(board);
        node_eval_known = true;
      }
      move_do(board, move, &undo);
      int v = -quiescence(board, -node->beta, -node->alpha, node->depth - 1, node->height + 1,
                          child_pv, -node_eval, false);
      move_undo(board, move, &undo);

      if (v > node->best) {
        pv_cat(node->pv, move, child_pv);
        node->best = v;
        if (v > node->alpha) {
          if (v >= node->beta) return v;
          node->alpha = v;
        }
      }
    }
  }
  return node->best;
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
  qs_node_t node;
  node.board = board;
  node.alpha = alpha;
  node.beta = beta;
  node.depth = depth;
  node.height = height;
  node.pv = pv;
  node.hint = static_hint;
  node.hint_exact = hint_exact;
  node.legal_count = 0;
  qs_static_estimate(&node);

  node_enter(height);
  pv[0] = NoMove;

  if (node_draw_test(board)) return ScoreDraw;
  int score;
  if (mate_distance_pruning(board, &node.alpha, &node.beta, height, &score)) return score;

  attack_t attack;
  attack_set(&attack, board);
  node.in_check = attack_is_check(&attack);
  qs_static_settle(&node);
  if (height >= PlyLimit - 1) return node.static_value;

  if (!node.in_check && lone_king_stalemate(board)) return ScoreDraw;
  node.null_window = node.beta == node.alpha + 1;  // the window as mate-distance left it
  if (qs_stand_pat(&node, &score)) return score;

  int best = qs_move_loop(&node, &attack);
  if (best == ScoreNone) {
    // In check: mated only when no legal evasion exists. Evasions that were all pruned
    // give the static value, never a mate score.
    return node.legal_count > 0 ? node.static_value : height - ScoreMate;
  }
  return best;
}
