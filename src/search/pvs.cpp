#include "search/pvs.h"

#include "base/output.h"
#include "board/move.h"
#include "board/move_do.h"
#include "board/piece.h"
#include "eval/eval.h"
#include "movegen/attack.h"
#include "movegen/move_legal.h"
#include "movegen/see.h"
#include "search/quiesce.h"
#include "search/report.h"
#include "search/search.h"
#include "search/sort.h"
#include "search/trans.h"
#include "tb/tb.h"

bool UseNull = true;
bool UseNullEval = false;
int NullReduction = 3;
bool UseVer = true;
bool UseVerEndgame = false;
int VerReduction = 5;
bool UseHistory = true;
bool UseFutility = true;
int FutilityBase = 80;
int FutilityStep = 20;
int FutilityDepth = 3;

static inline void node_enter(int height) {
  SearchCurrent.nodes++;
  SearchInfo.check_countdown--;
  if (height > SearchCurrent.sel_depth) SearchCurrent.sel_depth = height;
  if (SearchInfo.check_countdown <= 0) {
    SearchInfo.check_countdown += SearchInfo.check_interval;
    search_check();
  }
}

// A pawn of `side` arriving on its seventh (or eighth) rank.
static inline bool pawn_to_rank(int piece, int to, int side, int rank) {
  return piece_is_pawn(piece) && square_rank_relative(to, side) >= rank;
}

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
  return check ? depth : depth - 1;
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

  for (int i = 0; i < list->count; i++) {
    int move = list->moves[i];
    int new_depth = root_move_start(move, i, depth, board, single_reply);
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

  int line_move = SearchBest.line[0];
  if (old_alpha < best && best < beta && line_move != NoMove && line_move != NullMove) {
    move_do(board, line_move, &undo);
    pv_fill(SearchBest.line + 1, board);
    move_undo(board, line_move, &undo);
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

  const int width = SearchMulti.width;
  int top[MoveListCapacity];  // exact scores so far, best first, at most `width` of them
  int top_count = 0;
  int best = ScoreNone;
  uint16_t child_pv[PlyLimit];
  undo_t undo;

  for (int i = 0; i < list->count; i++) {
    int move = list->moves[i];
    int new_depth = root_move_start(move, i, depth, board, single_reply);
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
  int old_alpha = alpha;

  // Transposition table.
  int hash_move = NoMove;
  int move, low_draft, high_draft, low_score, high_score;
  if (trans_retrieve(board->key, &move, &low_draft, &high_draft, &low_score, &high_score)) {
    hash_move = move;
    if (type != PvNode) {
      if (low_score > ScoreEvalMax && low_draft < depth) low_draft = depth;
      if (high_score < -ScoreEvalMax && high_draft < depth) high_draft = depth;
      int lo = -ScoreInfinite;
      if (low_draft >= depth) {
        lo = score_from_table(low_score, height);
        if (lo >= beta) return lo;
      }
      int hi = ScoreInfinite;
      if (high_draft >= depth) {
        hi = score_from_table(high_score, height);
        if (hi <= alpha) return hi;
      }
      if (lo == hi) return lo;
    }
  }

  // Endgame tables: a position just reached by a capture or a pawn move. An exact answer
  // or a bound outside the window ends the node; otherwise the bound narrows the window
  // and limits the result, so that a won position is searched only for a real mate.
  int tb_low = -ScoreInfinite, tb_high = ScoreInfinite;
  int tb_score, tb_bound;
  if (TbPieceLimit != 0 && tb_probe_node(board, depth, height, &tb_score, &tb_bound)) {
    SearchCurrent.tb_hits++;
    if (tb_bound == BoundExact || (tb_bound == BoundLower ? tb_score >= beta : tb_score <= alpha)) {
      trans_store(board->key, NoMove, depth, tb_bound != BoundUpper ? tb_score : -ScoreInfinite,
                  tb_bound != BoundLower ? tb_score : ScoreInfinite);
      return tb_score;
    }
    if (tb_bound == BoundLower) {
      tb_low = tb_score;
      if (alpha < tb_score) alpha = tb_score;
    } else {
      tb_high = tb_score;
      if (beta > tb_score) beta = tb_score;
    }
  }

  if (height >= PlyLimit - 1) return eval(board);

  attack_t attack;
  attack_set(&attack, board);
  bool in_check = attack_is_check(&attack);
  int me = board->turn;

  // The static value, computed once and only where a rule needs it.
  bool static_known = false;
  int static_value = 0;
#define STATIC_VALUE() \
  (static_known ? static_value : (static_known = true, static_value = eval(board)))

  int best = ScoreNone;
  int best_move = NoMove;
  uint16_t played[PlyLimit];
  int played_count = 0;
  uint16_t child_pv[PlyLimit];
  undo_t undo;

  // Null move.
  if (UseNull && type != PvNode && !in_check && beta >= -ScoreEvalMax && beta <= ScoreEvalMax &&
      board->piece_count[me] > 1) {
    if (depth == 1) {
      int v = STATIC_VALUE() - 100;
      if (v >= beta) {
        best = v;
        goto store;
      }
    } else if (!(UseNullEval && depth > NullReduction + 1 && STATIC_VALUE() < beta)) {
      int null_depth = depth == 2 ? -1 : depth - 4;
      null_move_make(board, &undo);
      int v = -full_search(board, -beta, -beta + 1, null_depth, height + 1, child_pv, -type);
      null_move_unmake(board, &undo);
      if (v >= beta) {
        if (!UseVer || depth <= VerReduction || (UseVerEndgame && board->piece_count[me] > 2)) {
          best = v < ScoreEvalMax ? v : ScoreEvalMax;  // never a mate score
          goto store;
        }
        int verify_move;
        int w = null_verify_search(board, old_alpha, beta, depth - VerReduction, height, hash_move,
                                   &verify_move, child_pv);
        if (w >= beta) {
          best = w;
          best_move = verify_move;
          pv_copy(pv, child_pv);
          if (best_move != NoMove) played[played_count++] = uint16_t(best_move);
          goto reward;
        }
      }
    }
  }

  // Internal iterative deepening: find a move to try first.
  if (type == PvNode && depth >= 3 && hash_move == NoMove) {
    int v = full_search(board, alpha, beta, depth - 2, height, child_pv, PvNode);
    if (v <= alpha)
      v = full_search(board, -ScoreInfinite, beta, depth - 2, height, child_pv, PvNode);
    hash_move = child_pv[0];
  }

  {
    sort_t sort;
    sort_init(&sort, board, &attack, depth, height, hash_move);
    bool single_reply = in_check && sort.moves.count == 1;
    bool futility_known = false;
    int futility_value = 0;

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
          full_new_depth(depth, move, board, single_reply, type == PvNode, checks_known);
      bool reduced = false;

      // History pruning: late moves that rarely cut off are searched less deeply, or not.
      // Never at a PV node: its score is stored and reported as exact, so every move
      // there must be searched to the full depth.
      if (UseHistory && type != PvNode && !in_check && new_depth < depth && played_count >= 3) {
        int n = played_count;
        int h = sort_move_score(&sort);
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
          continue;
        }
        if (reduction > 0) {
          new_depth -= reduction;
          if (new_depth <= 0) continue;
          if (h < 2 * HistoryValue / depth) continue;
          reduced = true;
        }
      }

      // Futility pruning of quiet moves that cannot lift the score to alpha.
      if (UseFutility && type != PvNode && depth <= FutilityDepth && !in_check &&
          new_depth < depth && !move_is_promote(move) && !move_is_en_passant(move) &&
          (board->square[move_to(move)] == PieceEmpty || move_is_castle(move)) &&
          !pawn_to_rank(board->square[move_from(move)], move_to(move), me, Rank7)) {
        if (!futility_known) {
          futility_value = STATIC_VALUE() + FutilityBase + depth * FutilityStep;
          futility_known = true;
        }
        if (alpha >= futility_value) {
          if (futility_value > best) {
            best = futility_value;
            pv[0] = NoMove;
          }
          continue;
        }
      }

      move_do(board, move, &undo);
      int v;
      if (type != PvNode || best == ScoreNone) {
        v = -full_search(board, -beta, -alpha, new_depth, height + 1, child_pv, -type);
      } else {
        v = -full_search(board, -alpha - 1, -alpha, new_depth, height + 1, child_pv, CutNode);
        if (v > alpha) {
          v = -full_search(board, -beta, -alpha, new_depth, height + 1, child_pv, PvNode);
        }
      }
      if (reduced && v > alpha) {
        v = -full_search(board, -beta, -alpha, new_depth + 1, height + 1, child_pv, -type);
      }
      move_undo(board, move, &undo);
      played[played_count++] = uint16_t(move);

      if (v > best) {
        pv_cat(pv, move, child_pv);
        best = v;
        if (v > alpha) {
          best_move = move;
          if (v >= beta) break;
          alpha = v;
        }
      }
      if (type == CutNode) type = AllNode;
    }
  }

  if (best == ScoreNone) return in_check ? height - ScoreMate : ScoreDraw;

reward:
  if (best_move != NoMove && move_is_quiet(best_move, board)) {
    reward_best_move(best_move, board, depth, height);
    if (best >= beta) record_cutoff(best_move, board, played, played_count - 1);
  }

store:
  if (best < tb_low) best = tb_low;
  if (best > tb_high) best = tb_high;
  trans_store(board->key, best_move, depth,
              best > old_alpha ? score_to_table(best, height) : -ScoreInfinite,
              best < beta ? score_to_table(best, height) : ScoreInfinite);
  return best;
#undef STATIC_VALUE
}
