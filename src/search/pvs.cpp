#include "search/pvs.h"

#include "base/output.h"
#include "board/move.h"
#include "board/move_do.h"
#include "board/piece.h"
#include "eval/eval.h"
#include "movegen/attack.h"
#include "movegen/move_legal.h"
#include "movegen/see.h"
#include "search/correct.h"
#include "search/node.h"
#include "search/params.h"
#include "search/quiesce.h"
#include "search/report.h"
#include "search/search.h"
#include "search/sort.h"
#include "search/trans.h"
#include "tb/tb.h"

int full_new_depth(int depth, int move, board_t* board, bool single_reply, bool in_pv,
                   const check_info_t* checks) {
  if (single_reply) return depth;
  if (in_pv) {
    int to = move_to(move);
    int piece = board->square[move_from(move)];
    if (to == board->capture_square && see_move(move, board) > 0) return depth;
    if (piece_is_pawn(piece) && square_rank_relative(to, board->turn) == Rank7 &&
        see_move(move, board) >= 0) {
      return depth;
    }
  }
  const bool check =
      checks != nullptr ? move_is_check_info(move, board, checks) : move_is_check(move, board);
  if (!check) return depth - 1;
  // The stronger search extends only the checks that do not lose material by exchange: a
  // check that throws a piece away is rarely what holds the node.
  if (SearchParams.check_ext_safe && see_move(move, board) < 0) return depth - 1;
  return depth;
}

static void send_currmove(int move, int index) {
  if (SearchInfo.thread_index != 0) return;  // only the main thread reports
  search_update_current();
  if (SearchCurrent.elapsed >= 1.0) {
    char text[MoveStringSize];
    move_to_string(move, text, sizeof text);
    send("info currmove %s currmovenumber %d", text, index + 1);
  }
}

// The start of a root search: the root node is counted, the move values are cleared, and
// the answer says whether the side to move has a single reply to check (whose depth is
// then not shortened).
static bool root_start(list_t* list, const board_t* board) {
  SearchCurrent.nodes++;
  SearchInfo.check_countdown--;
  for (int i = 0; i < list->count; i++) list->values[i] = int16_t(ScoreNone);

  attack_t attack;
  attack_set(&attack, board);
  return attack_is_check(&attack) && list->count == 1;
}

// Root move `index` becomes the one being searched, and is named to the GUI; the answer
// is the depth its reply is searched to.
static int root_move_start(int move, int index, int depth, board_t* board, bool single_reply) {
  SearchRoot.iter_depth = depth;
  SearchRoot.cur_move = move;
  SearchRoot.cur_index = index;
  send_currmove(move, index);
  return full_new_depth(depth, move, board, single_reply, true, nullptr);
}

int full_root(int alpha, int beta, int depth, bool exact_all) {
  list_t* list = &SearchRoot.moves;
  board_t* board = &SearchCurrent.work_board;
  bool single_reply = root_start(list, board);
  if (list->count == 0) return ScoreNone;

  int old_alpha = alpha;
  int best = ScoreNone;
  int best_rank = ScoreNone;  // at a root ranked by the tables: the rank of SearchBest's move
  uint16_t child_pv[PlyLimit];
  undo_t undo;
  const int64_t iteration_start = SearchCurrent.nodes;

  for (int i = 0; i < list->count; i++) {
    int move = list->moves[i];
    const int64_t move_start = SearchCurrent.nodes;
    int new_depth = root_move_start(move, i, depth, board, single_reply);
    PlayedSlot[0] = history_slot(move, board);
    move_do(board, move, &undo);
    bool first = best == ScoreNone;
    int v;
    if (first || exact_all) {
      v = -full_search(board, -beta, -alpha, new_depth, 1, child_pv, PvNode);
      if (v >= beta) {
        v = -full_search(board, -ScoreInfinite, -alpha, new_depth, 1, child_pv, PvNode);
        beta = ScoreInfinite;
      } else if (v <= alpha) {
        v = -full_search(board, -beta, ScoreInfinite, new_depth, 1, child_pv, PvNode);
        alpha = old_alpha = -ScoreInfinite;
      }
    } else {
      v = -full_search(board, -alpha - 1, -alpha, new_depth, 1, child_pv, CutNode);
      if (v > alpha) {
        SearchRoot.best_changed = true;
        SearchRoot.obvious_move = false;
        SearchRoot.stop_pending = false;
        send_currmove(move, i);
        v = -full_search(board, -beta, -alpha, new_depth, 1, child_pv, PvNode);
      }
    }
    move_undo(board, move, &undo);

    // At a won or lost root in the endgame tables a move ranks by its table score (distance
    // to zeroing) unless the search proves a mate. Only the choice of the best move follows
    // that rank: the window keeps the search's own values, since a table score as alpha
    // would make every later move prove that it mates, and fill the transposition table
    // with the answers to that question instead of the ones the next iteration asks.
    const bool tb_ranked = tb_root_value(move, 0) != 0;
    const int rank = tb_root_value(move, v);
    list->values[i] = int16_t(tb_ranked ? rank : v <= alpha ? old_alpha : v >= beta ? beta : v);

    if (tb_ranked ? first || rank > best_rank : v > best && (v > alpha || first)) {
      best_rank = rank;
      SearchBest.root_move = move;
      SearchBest.score = v;
      SearchBest.bound = v >= beta ? BoundLower : v <= alpha ? BoundUpper : BoundExact;
      SearchBest.at_depth = depth;
      pv_cat(SearchBest.line, move, child_pv);
      SearchRoot.best_move_nodes = SearchCurrent.nodes - move_start;
      search_update_best();
    }
    if (v > best) {
      if (v > alpha) {
        // A ranked root goes on past a fail high: a later move may still prove a mate.
        if (v >= beta && !tb_ranked) {
          best = v;
          break;
        }
        if (!exact_all && v < beta) alpha = v;
      }
      best = v;
    }
  }

  list_sort_values(list);
  SearchRoot.iteration_nodes = SearchCurrent.nodes - iteration_start;

  // The best move goes into the table as the root's move, with its line when the score is
  // exact; a fail high stores its move alone, since the search may end on it and the table's
  // root move (which the ponder move after a book move reads) must be the one reported.
  int line_move = SearchBest.line[0];
  if (old_alpha < best && line_move != NoMove && line_move != NullMove) {
    if (best < beta) {
      move_do(board, line_move, &undo);
      pv_fill(SearchBest.line + 1, board);
      move_undo(board, line_move, &undo);
    }
    trans_store(board->key, line_move, -127, -ScoreInfinite, ScoreInfinite);
  }
  return best;
}

// Lines of the root moves searched with an exact score in this iteration, by list index.
static uint16_t RootLine[MoveListCapacity][PlyLimit];

int full_root_multi(int depth) {
  list_t* list = &SearchRoot.moves;
  board_t* board = &SearchCurrent.work_board;
  bool single_reply = root_start(list, board);
  if (list->count == 0) return ScoreNone;

  SearchRoot.iteration_nodes = 0;  // the lines share the time: no single move's share
  const int width = SearchMulti.width;
  int top[MoveListCapacity];  // exact scores so far, best first, at most `width` of them
  int top_count = 0;
  int best = ScoreNone;
  uint16_t child_pv[PlyLimit];
  undo_t undo;

  for (int i = 0; i < list->count; i++) {
    int move = list->moves[i];
    int new_depth = root_move_start(move, i, depth, board, single_reply);
    PlayedSlot[0] = history_slot(move, board);
    move_do(board, move, &undo);
    // Until `width` lines are held every move gets the full window; after that a move
    // must beat the weakest line kept, in a null-window test first. At a won or lost root
    // in the endgame tables a move's value is its table score, which a null-window test
    // of the search's value cannot decide: those moves get the full window too.
    bool line_free = top_count < width;
    bool tb_ranked = tb_root_value(move, 0) != 0;
    int floor = line_free ? -ScoreInfinite : top[width - 1];
    int v;
    bool exact;
    if (line_free || tb_ranked) {
      v = -full_search(board, -ScoreInfinite, ScoreInfinite, new_depth, 1, child_pv, PvNode);
      v = tb_root_value(move, v);  // in the endgame tables: ranked by distance to zeroing
      exact = line_free || v > floor;
    } else {
      v = -full_search(board, -floor - 1, -floor, new_depth, 1, child_pv, CutNode);
      exact = false;
      if (v > floor) {
        send_currmove(move, i);
        v = -full_search(board, -ScoreInfinite, ScoreInfinite, new_depth, 1, child_pv, PvNode);
        exact = v > floor;
      }
    }
    move_undo(board, move, &undo);

    if (!exact) {
      // Only a bound: kept below every line held, so the sort leaves the lines on top.
      list->values[i] = int16_t(v < floor - 1 ? v : floor - 1);
      continue;
    }
    list->values[i] = int16_t(v);
    pv_cat(RootLine[i], move, child_pv);
    int at = top_count < width ? top_count++ : width - 1;
    while (at > 0 && top[at - 1] < v) {
      top[at] = top[at - 1];
      at--;
    }
    top[at] = v;

    if (v > best) {
      if (best != ScoreNone) {
        SearchRoot.best_changed = true;
        SearchRoot.obvious_move = false;
        SearchRoot.stop_pending = false;
      }
      best = v;
      SearchBest.root_move = move;
      SearchBest.score = v;
      SearchBest.bound = BoundExact;
      SearchBest.at_depth = depth;
      pv_cat(SearchBest.line, move, child_pv);
      search_note_best();
    }
  }

  // The lines in rank order: the sort is stable, so each is found by its first move.
  uint16_t moves_before[MoveListCapacity];
  for (int i = 0; i < list->count; i++) moves_before[i] = list->moves[i];
  list_sort_values(list);
  SearchMulti.depth = depth;
  SearchMulti.count = top_count;
  for (int rank = 0; rank < top_count; rank++) {
    int j = 0;
    while (moves_before[j] != list->moves[rank]) j++;
    SearchMulti.score[rank] = list->values[rank];
    pv_copy(SearchMulti.line[rank], RootLine[j]);
  }

  // Every line goes into the table, the best last so that its root entry wins.
  for (int rank = top_count - 1; rank >= 0; rank--) {
    int line_move = SearchMulti.line[rank][0];
    move_do(board, line_move, &undo);
    pv_fill(SearchMulti.line[rank] + 1, board);
    move_undo(board, line_move, &undo);
  }
  int best_move = SearchBest.line[0];
  if (best_move != NoMove && best_move != NullMove) {
    trans_store(board->key, best_move, -127, -ScoreInfinite, ScoreInfinite);
  }
  return best;
}

void pv_fill(const uint16_t* pv, board_t* board) {
  int move = pv[0];
  if (move == NoMove || move == NullMove) return;
  undo_t undo;
  move_do(board, move, &undo);
  pv_fill(pv + 1, board);
  move_undo(board, move, &undo);
  trans_store(board->key, move, -127, -ScoreInfinite, ScoreInfinite);
}

int null_verify_search(board_t* board, int alpha, int beta, int depth, int height, int hash_move,
                       int* best_move, uint16_t* pv) {
  node_enter(height);
  pv[0] = NoMove;

  attack_t attack;
  attack_set(&attack, board);
  sort_t sort;
  sort_init(&sort, board, &attack, depth, height, hash_move);

  int best = ScoreNone;
  int a = alpha;
  *best_move = NoMove;
  uint16_t child_pv[PlyLimit];
  undo_t undo;
  for (int move = sort_next(&sort); move != NoMove; move = sort_next(&sort)) {
    int d = full_new_depth(depth, move, board, false, false, nullptr);
    PlayedSlot[height] = history_slot(move, board);
    move_do(board, move, &undo);
    int v = -full_search(board, -beta, -a, d, height + 1, child_pv, AllNode);
    move_undo(board, move, &undo);
    if (v <= best) continue;
    pv_cat(pv, move, child_pv);
    if (v > a) {
      *best_move = move;
      if (v >= beta) return v;
      a = v;
    }
    best = v;
  }
  return best == ScoreNone ? 0 : best;
}

// One tree node: its window, what the table and the endgame tables said, and what the
// move loop has found.
struct full_node_t {
  board_t* board;
  int alpha;
  int beta;
  int old_alpha;  // alpha after mate-distance pruning: the bound the store compares with
  int depth;
  int height;
  int type;
  uint16_t* pv;
  int hash_move;
  int table_low;   // the table's bounds on the node's score at any draft (not mates), or
  int table_high;  // -ScoreInfinite and ScoreInfinite
  int tb_low;      // the endgame tables' bounds on the result
  int tb_high;
  attack_t attack;
  bool in_check;
  bool static_known;  // the static value is computed once and only where a rule needs it
  int static_value;   // the evaluation, corrected by pawn structure in the stronger search
  int raw_value;      // the evaluation itself
  bool improving;     // the static value is above the one two plies up (the stronger search)
  bool futility_known;
  int futility_value;
  int best;
  int best_move;
  int played_count;
  uint16_t played[PlyLimit];  // the moves searched, in order
  uint16_t child_pv[PlyLimit];
};

// The static values along the current line, by height (ScoreNone in check), for the
// improving signal of the stronger search.
static thread_local int StaticByHeight[PlyLimit];

static int full_static_value(full_node_t* node) {
  if (!node->static_known) {
    node->static_known = true;
    node->raw_value = eval(node->board);
    node->static_value = SearchParams.use_correction
                             ? correction_apply(node->board, node->raw_value)
                             : node->raw_value;
  }
  return node->static_value;
}

// The value that the stronger search's pruning judges the node by: the static value, moved
// to the table's bound where a search has shown it to be too low or too high.
static int full_prune_value(full_node_t* node) {
  int value = full_static_value(node);
  if (!SearchParams.use_table_value) return value;
  if (value < node->table_low) return node->table_low;
  if (value > node->table_high) return node->table_high;
  return value;
}

// Transposition table: the stored move becomes the hash move, and away from the principal
// variation a bound that decides the window ends the node (true, with the score).
static bool full_table_cutoff(full_node_t* node, int* score) {
  node->hash_move = NoMove;
  node->table_low = -ScoreInfinite;
  node->table_high = ScoreInfinite;
  int move, low_draft, high_draft, low_score, high_score;
  if (!trans_retrieve(node->board->key, &move, &low_draft, &high_draft, &low_score, &high_score)) {
    return false;
  }
  node->hash_move = move;
  if (low_score > -ScoreEvalMax && low_score < ScoreEvalMax) node->table_low = low_score;
  if (high_score > -ScoreEvalMax && high_score < ScoreEvalMax) node->table_high = high_score;
  if (node->type == PvNode) return false;
  const int depth = node->depth;
  // A mate bound holds at any depth.
  if (low_score > ScoreEvalMax && low_draft < depth) low_draft = depth;
  if (high_score < -ScoreEvalMax && high_draft < depth) high_draft = depth;
  int lo = -ScoreInfinite;
  if (low_draft >= depth) {
    lo = score_from_table(low_score, node->height);
    if (lo >= node->beta) {
      *score = lo;
      return true;
    }
  }
  int hi = ScoreInfinite;
  if (high_draft >= depth) {
    hi = score_from_table(high_score, node->height);
    if (hi <= node->alpha) {
      *score = hi;
      return true;
    }
  }
  if (lo == hi) {
    *score = lo;
    return true;
  }
  return false;
}

// Endgame tables: a position just reached by a capture or a pawn move. An exact answer or
// a bound outside the window ends the node (true, with the score); otherwise the bound
// narrows the window and limits the result, so that a won position is searched only for a
// real mate.
static bool full_tb_window(full_node_t* node, int* score) {
  node->tb_low = -ScoreInfinite;
  node->tb_high = ScoreInfinite;
  int tb_score, tb_bound;
  if (TbPieceLimit == 0 ||
      !tb_probe_node(node->board, node->depth, node->height, &tb_score, &tb_bound)) {
    return false;
  }
  SearchCurrent.tb_hits++;
  if (tb_bound == BoundExact ||
      (tb_bound == BoundLower ? tb_score >= node->beta : tb_score <= node->alpha)) {
    trans_store(node->board->key, NoMove, node->depth,
                tb_bound != BoundUpper ? tb_score : -ScoreInfinite,
                tb_bound != BoundLower ? tb_score : ScoreInfinite);
    *score = tb_score;
    return true;
  }
  if (tb_bound == BoundLower) {
    node->tb_low = tb_score;
    if (node->alpha < tb_score) node->alpha = tb_score;
  } else {
    node->tb_high = tb_score;
    if (node->beta > tb_score) node->beta = tb_score;
  }
  return false;
}

// How the null move left the node.
enum {
  NullNoCutoff,  // search the moves
  NullCutoff,    // store the bound (best set, no best move)
  NullVerified,  // the verification search confirmed it: best, best move and line are set
};

// Null move: when giving the opponent a free move still fails high, the node is cut off;
// deep enough, the cut-off is confirmed by a reduced search of the node's own moves.
static int full_null_move(full_node_t* node) {
  board_t* board = node->board;
  const int me = board->turn;
  const int depth = node->depth;
  const int beta = node->beta;
  if (!SearchParams.use_null || node->type == PvNode || node->in_check || beta < -ScoreEvalMax ||
      beta > ScoreEvalMax || board->piece_count[me] <= 1) {
    return NullNoCutoff;
  }
  if (depth == 1) {
    int v = full_static_value(node) - 100;
    if (v < beta) return NullNoCutoff;
    node->best = v;
    return NullCutoff;
  }
  if (SearchParams.use_null_eval && depth > SearchParams.null_reduction + 1 &&
      full_prune_value(node) < beta) {
    return NullNoCutoff;
  }
  int null_depth = depth == 2 ? -1 : depth - 4;
  bool verify = SearchParams.use_ver && depth > SearchParams.ver_reduction;
  if (SearchParams.null_adaptive) {
    // Only from at or above beta; the deeper and the further above, the less the null
    // search needs to see. Verified only deep, where a zugzwang costs the most.
    const int lead = full_prune_value(node) - beta;
    if (lead < 0) return NullNoCutoff;
    null_depth = depth - 1 - null_reduction_adaptive(SearchParams.null_reduction, depth, lead);
    verify = SearchParams.use_ver && depth >= SearchParams.null_verify_depth;
  }
  undo_t undo;
  PlayedSlot[node->height] = -1;
  null_move_make(board, &undo);
  int v = -full_search(board, -beta, -beta + 1, null_depth, node->height + 1, node->child_pv,
                       -node->type);
  null_move_unmake(board, &undo);
  if (v < beta) return NullNoCutoff;

  if (!verify || (SearchParams.use_ver_endgame && board->piece_count[me] > 2)) {
    node->best = v < ScoreEvalMax ? v : ScoreEvalMax;  // never a mate score
    return NullCutoff;
  }
  int verify_move;
  int w = null_verify_search(board, node->old_alpha, beta, depth - SearchParams.ver_reduction,
                             node->height, node->hash_move, &verify_move, node->child_pv);
  if (w < beta) return NullNoCutoff;
  node->best = w;
  node->best_move = verify_move;
  pv_copy(node->pv, node->child_pv);
  if (verify_move != NoMove) node->played[node->played_count++] = uint16_t(verify_move);
  return NullVerified;
}

// Internal iterative deepening: a principal-variation node without a table move finds one
// to try first by a shallower search.
static void full_internal_deepening(full_node_t* node) {
  if (node->type != PvNode || node->depth < 3 || node->hash_move != NoMove) return;
  int v = full_search(node->board, node->alpha, node->beta, node->depth - 2, node->height,
                      node->child_pv, PvNode);
  if (v <= node->alpha) {
    v = full_search(node->board, -ScoreInfinite, node->beta, node->depth - 2, node->height,
                    node->child_pv, PvNode);
  }
  node->hash_move = node->child_pv[0];
}

// History pruning: late moves that rarely cut off are searched less deeply, or not at all
// (true: skip the move). Never at a PV node: its score is stored and reported as exact, so
// every move there must be searched to the full depth.
static bool full_history_prune(const full_node_t* node, const sort_t* sort, int* new_depth,
                               bool* reduced) {
  if (!SearchParams.use_history || node->type == PvNode || node->in_check ||
      *new_depth >= node->depth || node->played_count < 3) {
    return false;
  }
  int n = node->played_count;
  int h = sort_move_score(sort);
  int reduction;
  if (n <= 6 && h >= HistoryThreshold[1]) {
    reduction = 0;
  } else if (n <= 13 && h >= HistoryThreshold[2]) {
    reduction = 1;
  } else if (n <= 20 && h >= HistoryThreshold[3]) {
    reduction = 2;
  } else if (n <= 27 && h >= HistoryThresholdLast) {
    reduction = 3;
  } else {
    return true;
  }
  if (reduction > 0) {
    *new_depth -= reduction;
    if (*new_depth <= 0) return true;
    if (h < 2 * SearchParams.history_value / node->depth) return true;
    *reduced = true;
  }
  return false;
}

// Reverse futility: at low depth, a node whose static value stands far enough above beta
// is taken to hold (true, with that value). Not where the endgame tables bound the result:
// their bound, not the evaluation, is what the node may return.
static bool full_reverse_futility(full_node_t* node, int* score) {
  if (!SearchParams.use_rfp || node->type == PvNode || node->in_check ||
      node->depth > SearchParams.rfp_depth || node->beta <= -ScoreEvalMax ||
      node->beta >= ScoreEvalMax || node->tb_low != -ScoreInfinite ||
      node->tb_high != ScoreInfinite) {
    return false;
  }
  int margin = SearchParams.rfp_margin * (node->depth - (node->improving ? 1 : 0));
  int value = full_prune_value(node);
  if (value - margin < node->beta) return false;
  *score = value;
  return true;
}

// Late move pruning: away from the principal variation, after enough moves at low depth,
// the quiet moves that are left are not searched.
static bool full_late_move_prune(const full_node_t* node, bool quiet, int new_depth) {
  return SearchParams.use_lmp && node->type != PvNode && !node->in_check &&
         node->depth <= SearchParams.lmp_depth && new_depth < node->depth &&
         node->best > -ScoreEvalMax && quiet &&
         node->played_count >= lmp_move_count(node->depth, node->improving);
}

// Exchange pruning: away from the principal variation at low depth, once a move has been
// searched, a move that is not the table move, gives no check and loses more material by
// exchange than the depth allows is not searched.
static bool full_see_prune(const full_node_t* node, int move, bool quiet, int new_depth) {
  if (!SearchParams.use_see_prune || node->type == PvNode || node->in_check ||
      node->depth > SearchParams.see_prune_depth || new_depth >= node->depth ||
      node->best <= -ScoreEvalMax || move == node->hash_move) {
    return false;
  }
  const int margin = quiet ? SearchParams.see_quiet_margin : SearchParams.see_capture_margin;
  return see_move(move, node->board) < -margin * node->depth;
}

// Late move reduction of a quiet move that is not extended: from the table, less on the
// principal variation, for killers and for moves with a good history, more for a bad
// history and when the side is not improving. The reduced depth stays at least one ply.
static int full_late_move_reduction(const full_node_t* node, const sort_t* sort, int move,
                                    bool quiet, int new_depth) {
  const int n = node->played_count;
  if (!SearchParams.use_lmr || node->depth < 3 || n < (node->type == PvNode ? 2 : 1) ||
      node->in_check || new_depth != node->depth - 1 || !quiet) {
    return 0;
  }
  int r = lmr_reduction(node->depth, n);
  if (node->type == PvNode) r--;
  if (move == sort->killer_a || move == sort->killer_b) r--;
  if (!node->improving) r++;
  r -= sort_move_stat(sort) / (HistoryMax / 2);
  if (r > new_depth - 1) r = new_depth - 1;
  return r > 0 ? r : 0;
}

// A pawn of `side` arriving on its seventh (or eighth) rank.
static inline bool pawn_to_rank(int piece, int to, int side, int rank) {
  return piece_is_pawn(piece) && square_rank_relative(to, side) >= rank;
}

// Futility pruning of quiet moves that cannot lift the score to alpha (true: skip the
// move, its optimistic value kept as the best).
static bool full_futility_prune(full_node_t* node, int move, int new_depth) {
  board_t* board = node->board;
  if (!SearchParams.use_futility || node->type == PvNode ||
      node->depth > SearchParams.futility_depth || node->in_check || new_depth >= node->depth ||
      move_is_promote(move) || move_is_en_passant(move) ||
      (board->square[move_to(move)] != PieceEmpty && !move_is_castle(move)) ||
      pawn_to_rank(board->square[move_from(move)], move_to(move), board->turn, Rank7)) {
    return false;
  }
  if (!node->futility_known) {
    node->futility_value = full_prune_value(node) + SearchParams.futility_base +
                           node->depth * SearchParams.futility_step;
    node->futility_known = true;
  }
  if (node->alpha < node->futility_value) return false;
  if (node->futility_value > node->best) {
    node->best = node->futility_value;
    node->pv[0] = NoMove;
  }
  return true;
}

// The score of one move: a late move first at reduced depth with a null window, searched
// again in full only when it beats alpha; at a PV node the moves after the first get a
// null window first; a move shortened by history pruning that beats alpha is searched
// again one ply deeper.
static int full_child_search(full_node_t* node, int move, int new_depth, bool reduced,
                             int reduction) {
  board_t* board = node->board;
  const int alpha = node->alpha;
  const int beta = node->beta;
  const int height = node->height;
  uint16_t* child_pv = node->child_pv;
  undo_t undo;
  PlayedSlot[height] = history_slot(move, board);
  move_do(board, move, &undo);
  int v = ScoreInfinite;
  if (reduction > 0) {
    v = -full_search(board, -alpha - 1, -alpha, new_depth - reduction, height + 1, child_pv,
                     node->type == PvNode ? CutNode : -node->type);
  }
  if (v > alpha) {
    if (node->type != PvNode || node->best == ScoreNone) {
      v = -full_search(board, -beta, -alpha, new_depth, height + 1, child_pv, -node->type);
    } else {
      v = -full_search(board, -alpha - 1, -alpha, new_depth, height + 1, child_pv, CutNode);
      if (v > alpha) {
        v = -full_search(board, -beta, -alpha, new_depth, height + 1, child_pv, PvNode);
      }
    }
    if (reduced && v > alpha) {
      v = -full_search(board, -beta, -alpha, new_depth + 1, height + 1, child_pv, -node->type);
    }
  }
  move_undo(board, move, &undo);
  return v;
}

// The moves of the node in order, with their extensions, reductions and pruning, until one
// cuts off.
static void full_move_loop(full_node_t* node) {
  board_t* board = node->board;
  sort_t sort;
  sort_init(&sort, board, &node->attack, node->depth, node->height, node->hash_move);
  const bool single_reply = node->in_check && sort.moves.count == 1;
  node->futility_known = false;

  // The check squares are found at the second move: a node that ends at its first move
  // (most cut-nodes) tests that one move alone.
  check_info_t checks;
  const check_info_t* checks_known = nullptr;
  int moves_seen = 0;

  for (int move = sort_next(&sort); move != NoMove; move = sort_next(&sort)) {
    if (moves_seen++ == 1) {
      check_info_set(&checks, board);
      checks_known = &checks;
    }
    int new_depth =
        full_new_depth(node->depth, move, board, single_reply, node->type == PvNode, checks_known);
    bool reduced = false;
    if (full_history_prune(node, &sort, &new_depth, &reduced)) continue;
    if (full_futility_prune(node, move, new_depth)) continue;
    // The stronger search's pruning and reduction of late moves.
    const bool quiet = sort_is_quiet(move, board);
    if (full_late_move_prune(node, quiet, new_depth)) continue;
    if (full_see_prune(node, move, quiet, new_depth)) continue;
    int reduction = full_late_move_reduction(node, &sort, move, quiet, new_depth);

    int v = full_child_search(node, move, new_depth, reduced, reduction);
    node->played[node->played_count++] = uint16_t(move);

    if (v > node->best) {
      pv_cat(node->pv, move, node->child_pv);
      node->best = v;
      if (v > node->alpha) {
        node->best_move = move;
        if (v >= node->beta) break;
        node->alpha = v;
      }
    }
    if (node->type == CutNode) node->type = AllNode;
  }
}

// Killers, history and cut-off rates learn from a quiet best move.
static void full_history_update(const full_node_t* node) {
  int move = node->best_move;
  if (move == NoMove || !sort_is_quiet(move, node->board)) return;
  if (SearchParams.history_gravity) {
    int prev_slot = node->height > 0 ? PlayedSlot[node->height - 1] : -1;
    history_update(move, node->board, node->depth, node->height, prev_slot, node->played,
                   node->played_count - 1);
    return;
  }
  reward_best_move(move, node->board, node->depth, node->height);
  if (node->best >= node->beta) {
    record_cutoff(move, node->board, node->played, node->played_count - 1);
  }
}

// The pawn-structure correction learns from a searched node's result where it is a
// quiet judgement of the position (no capture or promotion as the best move, not in check,
// not a mate) and its bound says something about the evaluation: a fail high above it or a
// fail low below it, or an exact score.
static void full_correction_update(const full_node_t* node) {
  if (!SearchParams.use_correction || node->in_check || !node->static_known) return;
  const int best = node->best;
  if (best <= -ScoreEvalMax || best >= ScoreEvalMax) return;
  if (node->best_move != NoMove && !sort_is_quiet(node->best_move, node->board)) return;
  if (best >= node->beta && best <= node->static_value) return;
  if (best <= node->old_alpha && best >= node->static_value) return;
  correction_update(node->board, node->depth, best - node->raw_value);
}

// The result within the endgame tables' bounds, stored as a bound of the window it was
// searched with.
static int full_store(full_node_t* node) {
  int best = node->best;
  if (best < node->tb_low) best = node->tb_low;
  if (best > node->tb_high) best = node->tb_high;
  trans_store(node->board->key, node->best_move, node->depth,
              best > node->old_alpha ? score_to_table(best, node->height) : -ScoreInfinite,
              best < node->beta ? score_to_table(best, node->height) : ScoreInfinite);
  return best;
}

int full_search(board_t* board, int alpha, int beta, int depth, int height, uint16_t* pv,
                int type) {
  ASSERT(alpha < beta);
  if (depth <= 0) return full_quiescence_entry(board, alpha, beta, height, pv);

  trans_prefetch(board->key);  // the table is probed after the draw and mate tests
  node_enter(height);
  pv[0] = NoMove;

  if (node_draw_test(board)) return ScoreDraw;
  int score;
  if (mate_distance_pruning(board, &alpha, &beta, height, &score)) return score;

  full_node_t node;
  node.board = board;
  node.alpha = alpha;
  node.beta = beta;
  node.old_alpha = alpha;
  node.depth = depth;
  node.height = height;
  node.type = type;
  node.pv = pv;
  if (full_table_cutoff(&node, &score)) return score;
  if (full_tb_window(&node, &score)) return score;
  if (height >= PlyLimit - 1) return eval(board);
  // Internal reduction: a cut node without a table move is likely ordered badly, and a
  // shallower search of it costs less and fills the table for the next visit.
  if (SearchParams.use_iir && type == CutNode && node.hash_move == NoMove && depth >= 4) {
    node.depth = --depth;
  }

  attack_set(&node.attack, board);
  node.in_check = attack_is_check(&node.attack);
  node.static_known = false;
  node.improving = false;
  node.best = ScoreNone;
  node.best_move = NoMove;
  node.played_count = 0;
  if (SearchParams.use_improving) {
    // Every node's static value is known, for the improving signal.
    StaticByHeight[height] = node.in_check ? ScoreNone : full_static_value(&node);
    node.improving = !node.in_check && height >= 2 && StaticByHeight[height - 2] != ScoreNone &&
                     StaticByHeight[height] > StaticByHeight[height - 2];
  }
  if (full_reverse_futility(&node, &score)) return score;

  int null_result = full_null_move(&node);
  if (null_result == NullCutoff) return full_store(&node);
  if (null_result == NullNoCutoff) {
    full_internal_deepening(&node);
    full_move_loop(&node);
    if (node.best == ScoreNone) return node.in_check ? height - ScoreMate : ScoreDraw;
  }
  full_history_update(&node);
  full_correction_update(&node);
  return full_store(&node);
}
