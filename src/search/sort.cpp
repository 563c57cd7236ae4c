/*
 * Hands out a tree node's moves one at a time and keeps the statistics that order them. sort_init
 * prepares the iterator; sort_next then walks the current list through the stage's filter and
 * calls sort_next_stage when the list is used up, so later moves are not generated if an early one
 * cuts off. Losing captures travel from the good-capture stage to the last one in the deferred
 * list. After a cut-off the update functions change killers and histories, which later nodes read.
 * The tables are per thread, and each thread needs ordering_reset before its first use of them.
 */
#include "search/sort.h"

#include "base/util.h"
#include "movegen/move_gen.h"
#include "movegen/move_legal.h"
#include "movegen/see.h"
#include "search/correct.h"
#include "search/params.h"

// The Pos constants are indexes into this table, so an inserted stage shifts every constant behind
// it: PosSEE = 2 has to stay the index of its StageHashMove.
const int SortStages[SortStageCount] = {
    // PosLegalEvasion
    StageLegalEvasions,
    StageDone,
    // PosSEE
    StageHashMove,
    StageGoodCaptures,
    StageKillers,
    StageQuiets,
    StageBadCaptures,
    StageDone,
    // PosEvasionQS
    StageQsEvasions,
    StageDone,
    // PosCheckQS
    StageQsCaptures,
    StageQsChecks,
    StageDone,
    // PosCaptureQS
    StageQsCaptures,
    StageDone,
};

thread_local uint16_t History[HistorySize];
thread_local uint16_t HistHit[HistorySize];
thread_local uint16_t HistTot[HistorySize];
thread_local uint16_t Killer[256][2];
thread_local int16_t QuietHistory[HistorySize];
// 768 x 768 entries of two bytes, about 1.1 MiB for each thread.
thread_local int16_t CounterHistory[HistorySize][HistorySize];
thread_local int PlayedSlot[PlyLimit];

// The thresholds come from the built-in history value 9830 (60 % of HistoryMax): the value,
// its half, third and quarter; the last reduction tier continues the series with a fifth.
int HistoryThreshold[4] = {9830, 9830 / 2, 9830 / 3, 9830 / 4};
int HistoryThresholdLast = 9830 / 5;

void ordering_reset() {
  for (int i = 0; i < HistorySize; i++) {
    History[i] = 0;
    // Starting at 1 keeps the division in sort_move_score defined and gives an untried move the
    // full rate, 1 * 16384 / 1.
    HistHit[i] = 1;
    HistTot[i] = 1;
  }
  for (int h = 0; h < 256; h++) {
    Killer[h][0] = NoMove;
    Killer[h][1] = NoMove;
  }
  // Slot 0 is a real table slot, so "no move" has to be negative.
  for (int h = 0; h < PlyLimit; h++) PlayedSlot[h] = -1;
  if (SearchParams.use_correction) correction_reset();
  if (!SearchParams.history_gravity) return;  // not read without it
  for (int i = 0; i < HistorySize; i++) {
    QuietHistory[i] = 0;
    for (int j = 0; j < HistorySize; j++) CounterHistory[i][j] = 0;
  }
}

bool sort_is_quiet(int move, const board_t* board) {
  // A Chess960 castle may land on its own rook's square: still a quiet move.
  return (move & MoveKindPromote) == 0 &&
         (board->square[move_to(move)] == PieceEmpty || move_is_castle(move));
}

int capture_order(int move, const board_t* board) {
  if (move_is_en_passant(move)) return 5;
  int captured = board->square[move_to(move)];
  if (captured != PieceEmpty) {
    // One step in the victim's order outweighs up to five steps in the capturer's, so the victim
    // decides first and the cheaper capturer breaks the tie.
    return PieceOrder[captured] * 6 - PieceOrder[board->square[move_from(move)]] + 5;
  }
  ASSERT(move_is_promote(move));
  return PieceOrder[move_promote(move)] - 5;
}

// The exchange evaluation runs only where the answer is open: a queen promotion on an empty
// square, or a capturer worth more than its victim, such as a rook taking a knight. A knight
// taking a rook is accepted without it. Under-promotions count as losing whatever they capture.
bool capture_loses(int move, const board_t* board) {
  if (move_is_en_passant(move)) return false;
  if (move_is_under_promote(move)) return true;
  int captured = board->square[move_to(move)];
  if (captured == PieceEmpty ||
      (!move_is_promote(move) &&
       ValuePiece[captured] < ValuePiece[board->square[move_from(move)]])) {
    return see_move(move, board) < 0;
  }
  return false;
}

// The values form bands that must fit int16_t: the hash move, good captures from about 4000,
// killers at 4 and 3, quiet moves, losing captures near -28000. History 0 .. 16383 gives -24000 ..
// -7617; QuietHistory, divided by 8, stays within 2048 of -20000.
int move_value(int move, const board_t* board, int height, int hash_move) {
  if (move == hash_move) return 32766;
  if (sort_is_quiet(move, board)) {
    if (move == Killer[height][0]) return 4;
    if (move == Killer[height][1]) return 3;
    // The stronger search's history stays between the losing captures and the killers.
    if (SearchParams.history_gravity) return QuietHistory[history_slot(move, board)] / 8 - 20000;
    return History[history_slot(move, board)] - 24000;
  }
  if (move_is_en_passant(move)) return 4005;
  if (capture_loses(move, board)) return capture_order(move, board) - 28000;
  return capture_order(move, board) + 4000;
}

void sort_init(sort_t* sort, board_t* board, const attack_t* attack, int depth, int height,
               int hash_move) {
  (void)depth;
  ASSERT(height >= 0 && height < 256);
  sort->hash_move = hash_move;
  // Read once here, so the parent must have stored its move's slot before this node is set up.
  sort->prev_slot = height > 0 ? PlayedSlot[height - 1] : -1;
  // Copies, because updates at this height may change the table while the node is open. The quiet
  // stage must skip the same two moves that the killer stage offered, or one could be repeated or
  // lost.
  sort->killer_a = Killer[height][0];
  sort->killer_b = Killer[height][1];
  sort->board = board;
  sort->next_index = 0;
  sort->move_slot = -1;
  list_clear(&sort->deferred);
  if (attack_is_check(attack)) {
    gen_evasions(&sort->moves, board, attack, true, false);
    list_t* list = &sort->moves;
    if (list->count >= 2) {
      for (int i = 0; i < list->count; i++) {
        list->values[i] = int16_t(move_value(list->moves[i], board, height, hash_move));
      }
      list_sort_values(list);
    }
    sort->stage_filter = FilterNone;
    sort->stage_pos = PosLegalEvasion + 1;
  } else {
    // The empty list makes the first sort_next call load the hash-move stage; nothing is generated
    // until then.
    list_clear(&sort->moves);
    sort->stage_filter = FilterNone;
    sort->stage_pos = PosSEE;
  }
}

// Loads the moves of the next stage; false when the node has no more stages.
static bool sort_next_stage(sort_t* sort) {
  // The position moves on even past StageDone, so the caller must stop at the first NoMove:
  // another call would read into the next sequence.
  int stage = SortStages[sort->stage_pos++];
  board_t* board = sort->board;
  list_t* list = &sort->moves;
  list_clear(list);
  sort->next_index = 0;

  switch (stage) {
    case StageHashMove:
      // With no hash move the stage is loaded empty, and sort_next goes straight on to the next
      // one.
      if (sort->hash_move != NoMove) list_add(list, sort->hash_move);
      sort->stage_filter = FilterHashMove;
      return true;
    case StageGoodCaptures:
      gen_capture_list(list, board);
      for (int i = 0; i < list->count; i++) {
        list->values[i] = int16_t(capture_order(list->moves[i], board));
      }
      list_sort_values(list);
      list_clear(&sort->deferred);
      sort->stage_filter = FilterGoodCapture;
      return true;
    case StageKillers:
      if (sort->killer_a != NoMove) list_add(list, sort->killer_a);
      if (sort->killer_b != NoMove) list_add(list, sort->killer_b);
      sort->stage_filter = FilterKiller;
      return true;
    case StageQuiets:
      gen_non_captures(list, board);
      add_castle_moves(list, board);
      if (!SearchParams.history_gravity) {
        for (int i = 0; i < list->count; i++) {
          list->values[i] = int16_t(History[history_slot(list->moves[i], board)] - 24000);
        }
      } else {
        const int16_t* counter = sort->prev_slot >= 0 ? CounterHistory[sort->prev_slot] : nullptr;
        for (int i = 0; i < list->count; i++) {
          int slot = history_slot(list->moves[i], board);
          int stat = QuietHistory[slot] + (counter != nullptr ? counter[slot] : 0);
          // Each history reaches 16384 at most, so their sum can be 32768, one too many for
          // int16_t. Halving keeps the order and fits: 12000 + 9000 is stored as 10500.
          list->values[i] = int16_t(stat / 2);
        }
      }
      list_sort_values(list);
      sort->pinned = pinned_bitboard(board, board->turn);
      sort->stage_filter = FilterQuiet;
      return true;
    case StageBadCaptures:
      // Only the moves and values in use: the whole record is over a kilobyte.
      list->count = sort->deferred.count;
      // These were set aside while the sorted list was being read, so they need no second sort.
      for (int i = 0; i < list->count; i++) {
        list->moves[i] = sort->deferred.moves[i];
        list->values[i] = sort->deferred.values[i];
      }
      sort->stage_filter = FilterBadCapture;
      return true;
    default:
      return false;
  }
}

// pseudo_is_legal for a quiet move or a castle, with the pins found once for the stage:
// an all-node tries most of its quiet moves, each with the same pins.
static bool quiet_is_legal(const sort_t* sort, int move) {
  const board_t* board = sort->board;
  const int king = board_king(board, board->turn);
  const int from = move_from(move);
  const int to = move_to(move);
  // This stage is not loaded in check, so no slider can reach the target through the king's
  // present square, and the king may stay on the board for the test.
  if (from == king) return !square_attacked(board, board->turn ^ 1, to);
  if (((sort->pinned >> move_from64(move)) & 1) == 0) return true;
  // A pinned man must stay on its line with the king: with the king on e1, a rook pinned on e2 may
  // go to e5 but not to d2.
  return delta_inc_line(king - to) == delta_inc_line(king - from);
}

int sort_next(sort_t* sort) {
  board_t* board = sort->board;
  // The filters read the board as it stands, so the caller must have taken back the previous move
  // before asking for the next.
  for (;;) {
    while (sort->next_index < sort->moves.count) {
      int move = sort->moves.moves[sort->next_index];
      int value = sort->moves.values[sort->next_index];
      sort->next_index++;
      // Clears the slot of an earlier quiet move, so that sort_move_score and sort_move_stat do
      // not apply it to this one.
      sort->move_slot = -1;

      switch (sort->stage_filter) {
        case FilterNone:
          return move;
        case FilterHashMove:
          // The stored move may stem from a different position, so it has to prove itself playable
          // here before the legality test.
          if (move_is_special(move) ? !move_is_pseudo_debug(move, board)
                                    : !move_pseudo_ok(move, board)) {
            continue;
          }
          if (pseudo_is_legal(move, board)) return move;
          continue;
        case FilterGoodCapture:
          if (move == sort->hash_move) continue;
          if (capture_loses(move, board)) {
            // Set aside before any legality test; the bad-capture filter makes up for that.
            list_add_value(&sort->deferred, move, value);
            continue;
          }
          if (pseudo_is_legal(move, board)) return move;
          continue;
        case FilterBadCapture:
          if (pseudo_is_legal(move, board)) return move;
          continue;
        case FilterKiller:
          if (move == sort->hash_move) continue;
          // Killers come from other nodes of this height and may be impossible here. Castling gets
          // the full test, and other special moves are refused.
          if (move_is_castle(move)) {
            if (!move_is_pseudo_debug(move, board)) continue;
          } else if (move_is_special(move)) {
            continue;
          } else if (!quiet_pseudo_ok(move, board)) {
            continue;
          }
          if (pseudo_is_legal(move, board)) return move;
          continue;
        case FilterQuiet: {
          if (move == sort->hash_move || move == sort->killer_a || move == sort->killer_b) {
            continue;
          }
          if (!quiet_is_legal(sort, move)) continue;
          // Only moves of this stage get a slot; killers keep -1 and so score HistoryMax.
          sort->move_slot = history_slot(move, board);
          return move;
        }
        default:
          return NoMove;
      }
    }
    if (!sort_next_stage(sort)) return NoMove;
  }
}

void reward_best_move(int move, const board_t* board, int depth, int height) {
  ASSERT(sort_is_quiet(move, board));
  // Shifting only when the move differs from the first killer keeps the two entries distinct. If
  // the second killer cuts off again, the two just change places.
  if (move != Killer[height][0]) {
    Killer[height][1] = Killer[height][0];
    Killer[height][0] = uint16_t(move);
  }
  int slot = history_slot(move, board);
  History[slot] = uint16_t(History[slot] + depth * depth);
  // Halving the whole table keeps the moves comparable: at depth 10 an entry of 16300 becomes
  // 16400, then 8200. Rounding up keeps a 1 from dropping to 0.
  if (History[slot] >= HistoryMax) {
    for (int i = 0; i < HistorySize; i++) History[i] = uint16_t((History[i] + 1) / 2);
  }
}

// Halves both counts so that the rate survives: 5000 hits in 16384 tries become 2500 in 8192.
// Rounding up keeps the tries, the divisor, above zero.
static void halve_rate(int slot) {
  HistTot[slot] = uint16_t((HistTot[slot] + 1) / 2);
  HistHit[slot] = uint16_t((HistHit[slot] + 1) / 2);
}

// The cut-off move must not be in `tried`, or its try would count twice. A new move (1/1) that
// fails once drops to 1/2, a rate of 8192; a cut-off then lifts it to 2/3, or 10922.
void record_cutoff(int move, const board_t* board, const uint16_t* tried, int tried_count) {
  ASSERT(sort_is_quiet(move, board));
  for (int i = 0; i < tried_count; i++) {
    if (!sort_is_quiet(tried[i], board)) continue;
    int slot = history_slot(tried[i], board);
    HistTot[slot]++;
    if (HistTot[slot] >= HistoryMax) halve_rate(slot);
  }
  int slot = history_slot(move, board);
  HistHit[slot]++;
  HistTot[slot]++;
  if (HistTot[slot] >= HistoryMax) halve_rate(slot);
}

// Moves the entry toward the bound of the bonus's sign by the bonus, less as it nears it.
static inline void gravity_apply(int16_t* entry, int bonus) {
  int value = *entry;
  // With an entry of 8192, a bonus of 2000 adds 1000 net, while a malus of 2000 takes off 3000.
  // The entry stays in range as long as the bonus is no larger than HistoryMax.
  value += bonus - value * (bonus < 0 ? -bonus : bonus) / HistoryMax;
  *entry = int16_t(value);
}

void history_update(int move, const board_t* board, int depth, int height, int prev_slot,
                    const uint16_t* tried, int tried_count) {
  ASSERT(sort_is_quiet(move, board));
  if (move != Killer[height][0]) {
    Killer[height][1] = Killer[height][0];
    Killer[height][0] = uint16_t(move);
  }
  // Depth 5 gives 560 and depth 10 gives 1920; from depth 11 (2288) the cap holds, so one deep
  // node cannot swamp an entry.
  int bonus = 16 * depth * depth + 32 * depth;
  if (bonus > 2000) bonus = 2000;
  int slot = history_slot(move, board);
  gravity_apply(&QuietHistory[slot], bonus);
  // Without a previous move there is no reply row to update, and -1 must not be used as an index.
  if (prev_slot >= 0) gravity_apply(&CounterHistory[prev_slot][slot], bonus);
  for (int i = 0; i < tried_count; i++) {
    if (!sort_is_quiet(tried[i], board)) continue;
    int other = history_slot(tried[i], board);
    // The malus equals the bonus in size, so a quiet move that keeps being tried in vain sinks in
    // the order.
    gravity_apply(&QuietHistory[other], -bonus);
    if (prev_slot >= 0) gravity_apply(&CounterHistory[prev_slot][other], -bonus);
  }
}
