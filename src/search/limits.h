// The limits of one search: what the "go" command asks for (depth, mate, nodes, the clock
// or a fixed time), the time allocation for the side to move, and the rules that end the
// search, at the end of an iteration and at the periodic control check.
#pragma once

#include <cstdint>

#include "board/move.h"
#include "movegen/list.h"

// The numbers of one "go" line; a keyword that did not occur is not `given`.
struct go_args_t {
  bool wtime_given, btime_given, winc_given, binc_given, movestogo_given, movetime_given,
      depth_given, mate_given, nodes_given;
  int64_t wtime, btime, winc, binc;  // milliseconds
  int64_t movetime;                  // milliseconds
  int64_t movestogo, depth, mate, nodes;
  bool infinite;
  bool ponder;
  int searchmoves_count;  // the words after "searchmoves", up to the next keyword
  char searchmoves[MoveListCapacity][MoveStringSize];
};

// The limits of the search, set by "go" while no search runs. During a search only the main
// thread changes them (until_stopped, at "ponderhit").
struct search_limits_t {
  bool until_stopped;  // go infinite / go ponder: no limit ends the search
  bool pondering;      // go ponder (until_stopped is cleared by ponderhit, this is not)
  bool depth_capped;
  int depth_cap;  // plies
  bool time_capped;
  double soft_time;   // seconds
  double hard_time;   // seconds
  double scaled_time;  // the default search: soft_time as the last iteration scaled it
  bool nodes_capped;  // go nodes: end once node_cap nodes are counted
  int64_t node_cap;
  bool nodes_bind;  // node_cap ends the search even while until_stopped (a strength
                    // level's budget when pondering: the move is then held)
};

extern search_limits_t SearchLimits;

// No limit at all.
void limits_clear();
// The depth, node and time limits of a "go" line for `turn` to move, all others cleared;
// `overhead_ms` (the GUI's lag, "Move Overhead") is taken off the clock and movetime first,
// and `ponder_option` ("Ponder") lets a move use a quarter more of its share. The default
// search (not "Classic Search") also keeps a tenth of a movetime, at most 50 ms, in hand.
void limits_from_go(const go_args_t* args, int turn, bool ponder_option, int64_t overhead_ms = 0);

// The default search's factor on the soft time after an iteration: more when the best move
// changed lately (`stable`: completed iterations in a row with the same best move), when the
// score fell (`drop`: the score two iterations ago less the last one), and when the best
// move took a small share of the iteration's nodes (`best_share`, 0..1; below 0 when not
// counted, as with several lines).
double limits_time_scale(int stable, int drop, double best_share);

// The limits after a completed iteration of `depth`, at SearchCurrent.elapsed and
// SearchCurrent.total_nodes: sets SearchRoot.stop_pending when one of them says the search
// should end.
void limits_after_iteration(int depth);
// The same at the periodic control check, inside an iteration.
void limits_in_search();
// True when a node limit binds whatever else (nodes_bind) and the nodes have reached it.
bool limits_budget_spent();
