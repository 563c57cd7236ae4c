// The static evaluation: material, piece-square sums, pawn structure, piece activity,
// king safety, passed pawns and patterns, blended by game phase and scaled down for
// drawish material.
#pragma once

#include "board/board.h"

enum { EvalMax = 29744 };  // evaluations stay inside +-EvalMax, below the mate scores

// The terms of one evaluation, each as it is added to the totals (weighted where the term
// is weighted), from White's point of view: [Opening], [Endgame].
struct eval_detail_t {
  int material[2];
  int pst[2];
  int pawns[2];
  int pieces[2];
  int king_safety;  // opening only
  int passed[2];
  int patterns[2];
  int total[2];  // the sum of the terms above
  int phase;     // 0 (all pieces on) .. 256 (no pieces)
  int scale[2];  // working scale of White and Black, in sixteenths
  int blend;     // the phase blend of the totals, before scaling
  int value;     // the result for the side to move
};

// The value of the position for the side to move, within -EvalMax .. +EvalMax. The search
// meets many positions again (iterative deepening, transpositions), so recent values are
// kept in a small table by position key (eval/eval_cache.h).
int eval(const board_t* board);
// Makes the calling thread's material and pawn tables and kept values fit for the current
// weights: allocated on first use, emptied when a weight or table has changed since the
// thread last looked. A helper search thread runs it at the start of every search.
void eval_thread_sync();
// Frees the calling thread's material and pawn tables: a helper thread that ends gives
// them back, so that changing "Threads" again and again does not grow the process.
void eval_thread_release();
// The same, also recording every term; the terms are computed even when both scales are 0
// and the value is 0 at once.
int eval_detail(const board_t* board, eval_detail_t* detail);
