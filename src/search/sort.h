// Move ordering: the staged move iterator of the tree search (table move, good captures,
// killers, quiet moves by history, losing captures; all legal evasions when in check),
// the stage table that the quiescence search shares, and the learning tables (killers,
// history, cut-off rates) with their update rules.
#pragma once

#include <cstdint>

#include "base/score.h"
#include "board/board.h"
#include "board/move.h"
#include "board/piece.h"
#include "movegen/attack.h"
#include "movegen/list.h"

// Stage codes of SortStages.
enum {
  StageLegalEvasions = 1,
  StageHashMove = 2,
  StageGoodCaptures = 3,
  StageBadCaptures = 4,
  StageKillers = 5,
  StageQuiets = 6,
  StageQsEvasions = 7,
  StageQsCaptures = 8,
  StageQsChecks = 9,
  StageDone = 10,
};

// Acceptance tests of a stage.
enum {
  FilterNone = 1,
  FilterLegal = 2,
  FilterHashMove = 3,
  FilterGoodCapture = 4,
  FilterBadCapture = 5,
  FilterKiller = 6,
  FilterQuiet = 7,
  FilterQsCapture = 8,
  FilterQsCheck = 9,
};

enum {
  HistorySize = 12 * 64,
  HistoryMax = 16384,  // history scores and cut-off rates are below this, or equal for rates
};

// Where each stage sequence starts in SortStages. A node in check gets its legal evasions
// from sort_init and reads on after the marker at PosLegalEvasion; the quiescence search
// runs its three sequences with its own loop.
enum {
  PosLegalEvasion = 0,
  PosSEE = 2,  // a tree node not in check (its captures are ordered by exchange value)
  PosEvasionQS = 8,
  PosCheckQS = 10,    // captures, then quiet checks
  PosCaptureQS = 13,  // captures alone
  SortStageCount = 15,
};
// The stage sequences one after the other, each ended by StageDone.
extern const int SortStages[SortStageCount];

// The learning tables, one set per search thread.
extern thread_local uint16_t History[HistorySize];  // quiet-move history score, 0..16383
extern thread_local uint16_t HistHit[HistorySize];  // cut-offs caused by the quiet move
extern thread_local uint16_t HistTot[HistorySize];  // times tried at a node that was cut off
extern thread_local uint16_t Killer[256][2];        // per height, two quiet moves that cut off

// The stronger search's quiet-move statistics, in -HistoryMax..HistoryMax, pulled toward
// the bound by each bonus or malus and saturating there: the move's own history, and its
// history as a reply to the move played just before (counter-move history).
extern thread_local int16_t QuietHistory[HistorySize];
extern thread_local int16_t CounterHistory[HistorySize][HistorySize];
// Learning-table slot of the move played at each height of the current line (-1 for the
// null move and before the root's move is known), for the counter-move history.
extern thread_local int PlayedSlot[PlyLimit];

// Minimum cut-off rates for history pruning: HistoryThreshold holds the built-in value
// (the default of the history value, which the options set) and its half, third and
// quarter, HistoryThresholdLast the fifth, for the deepest reduction tier.
extern int HistoryThreshold[4];
extern int HistoryThresholdLast;

struct sort_t {
  int hash_move;
  int prev_slot;  // slot of the move that led to the node, -1 if none
  int killer_a;
  int killer_b;
  int stage_pos;  // next entry of SortStages to read
  int stage_filter;
  int next_index;
  int move_slot;    // learning-table slot of the quiet move just returned, -1 for the others
  uint64_t pinned;  // the side to move's pinned men, found when the quiet stage is loaded
  board_t* board;
  list_t moves;
  list_t deferred;  // losing captures set aside by the good-capture stage
};

// Killers NoMove, history 0, hit and try counts 1 (the calling thread's tables).
void ordering_reset();

void sort_init(sort_t* sort, board_t* board, const attack_t* attack, int depth, int height,
               int hash_move);
// The next legal move of the node, NoMove when there are no more.
int sort_next(sort_t* sort);
// Score of the move that sort_next returned last: HistoryMax, or for a move of the quiet
// stage its cut-off rate, hits * HistoryMax / tries. Computed on demand (only history
// pruning reads it, and the division is dear); the tables must not have changed since.
inline int sort_move_score(const sort_t* sort) {
  if (sort->move_slot < 0) return HistoryMax;
  return HistHit[sort->move_slot] * HistoryMax / HistTot[sort->move_slot];
}

// The stronger search's statistic of the move that sort_next returned last (a quiet move),
// its history plus its counter-move history; 0 for other moves.
inline int sort_move_stat(const sort_t* sort) {
  if (sort->move_slot < 0) return 0;
  int stat = QuietHistory[sort->move_slot];
  if (sort->prev_slot >= 0) stat += CounterHistory[sort->prev_slot][sort->move_slot];
  return stat;
}

// A move that neither promotes nor captures (castling included).
bool sort_is_quiet(int move, const board_t* board);
// Index of a quiet move in the learning tables: 12-index of the mover and destination.
inline int history_slot(int move, const board_t* board) {
  return PieceTo12[board->square[move_from(move)]] * 64 + move_to64(move);
}
// Ordering value of a capture, en-passant capture or promotion.
int capture_order(int move, const board_t* board);
// The capture or promotion probably loses material.
bool capture_loses(int move, const board_t* board);
// Ordering value of one move for evasions and the root list.
int move_value(int move, const board_t* board, int height, int hash_move);

// Killer and history update for the quiet best move of a node that beat alpha.
void reward_best_move(int move, const board_t* board, int depth, int height);
// The stronger search's update at a node whose quiet best move beat alpha: killers, and a
// bonus growing with depth for that move with a malus for the quiet moves tried before it
// (`tried`), in both histories.
void history_update(int move, const board_t* board, int depth, int height, int prev_slot,
                    const uint16_t* tried, int tried_count);
// Cut-off rate update for a quiet move that cut off; `tried` are the moves searched
// before it at the node.
void record_cutoff(int move, const board_t* board, const uint16_t* tried, int tried_count);
