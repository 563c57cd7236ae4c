// Syzygy endgame tablebases, probed through Debian's Fathom library (libfathom-dev).
//
// The root of a search that the tables hold keeps only the moves that preserve its best
// outcome; inside the tree, positions just after a capture or a pawn move are answered by
// the win/draw/loss tables. Built without the library (QUILLFIN_TB unset), the module
// finds no tables and every probe is off.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "movegen/list.h"
#include "base/score.h"

// True when the build links the probing library; the Syzygy options are announced only then.
#ifdef QUILLFIN_TB
constexpr bool TbBuilt = true;
#else
constexpr bool TbBuilt = false;
#endif

// Outcomes for the side to move, in the library's order.
enum {
  TbLoss = 0,
  TbBlessedLoss = 1,  // lost, but the fifty-move rule saves it
  TbDraw = 2,
  TbCursedWin = 3,  // won, but not within the fifty-move rule
  TbWin = 4,
  TbFailed = -1,  // no table holds the position, or the probe failed
};

enum {
  // A table win at distance d (plies) scores TbWinScore - d: above every evaluation, below
  // every mate score, so that a real mate still ranks higher.
  TbWinScore = ScoreEvalMax - 1,
  TbDistanceMax = PlyLimit - 1,
  // With the fifty-move rule on, a cursed win or a blessed loss is a draw that leans.
  TbCursedScore = 2,
};

// The position in the library's form: one bit set per piece kind and per side (a1 = bit 0).
struct tb_position_t {
  uint64_t white;
  uint64_t black;
  uint64_t kings;
  uint64_t queens;
  uint64_t rooks;
  uint64_t bishops;
  uint64_t knights;
  uint64_t pawns;
  unsigned ep;  // 64-index of the en-passant square, 0 for none
  bool white_to_move;
};

// Largest number of men (kings included) that the tree probes: the smaller of the largest
// table found and "SyzygyProbeLimit"; 0 without tables. Set at every search start.
extern int TbPieceLimit;

// Opens the tables of `path` (folders separated by ':') when it differs from the path
// opened last; an empty path or "<empty>" means no tables. Every table file is checked
// first (tb_files_gather): the library sees only the files that pass. Sends "info string"
// lines that say what each folder holds and why a file is refused, when the path changes.
void tb_set_path(const char* path);
// Largest number of men of the tables found (0: none).
int tb_largest();
// "SyzygyProbeDepth": the least depth at which the tree probes the largest tables.
void tb_set_probe_depth(int depth);
// "Syzygy50MoveRule": whether cursed wins and blessed losses count as draws.
void tb_set_rule50(bool rule50);
// "SyzygyProbeLimit": the most men that the tree probes (read at every search start).
void tb_set_probe_limit(int men);

// Fills `pos` from the board.
void tb_position_from_board(const board_t* board, tb_position_t* pos);

// Win/draw/loss of a position whose half-move clock is 0 and that has no castling right,
// for the side to move; TbFailed when no table answers.
int tb_probe_outcome(const board_t* board);

// The score of an outcome at `distance` plies, for the side to move, with the fifty-move
// rule as "Syzygy50MoveRule" says (read by tb_root_filter).
int tb_outcome_score(int outcome, int distance);

// At the root of a search: sets TbPieceLimit; when the tables
// hold the position and no castling right is left, keeps in `list` only the moves that
// preserve the best outcome (win, cursed win, draw, blessed loss, loss; with the
// fifty-move rule off, cursed wins count as wins and blessed losses as losses), ordered
// by distance to zeroing (wins shortest first, losses longest first), and remembers each
// one's outcome and distance for tb_root_value and tb_root_score. True when it did so.
// `*probes` grows by the table answers it used (the root and each of its moves).
bool tb_root_filter(list_t* list, const board_t* board, int64_t* probes);

// The value of root move `move` whose search returned `value`: at a won or lost root the
// move's table score, so that the moves rank by distance to zeroing (shortest win first,
// longest loss first); drawn and cursed roots keep the search's values. A mate the search
// proved, or a root the tables did not filter, keeps `value`.
int tb_root_value(int move, int value);
// The score to report for root move `move` with search score `score`: the move's table
// score (a draw shows 0), unless the search proved a mate or the tables did not filter.
int tb_root_score(int move, int score);

// A tree node's probe: when the tables may answer this node (men, clock 0, no castling
// right, "SyzygyProbeDepth" for the largest tables), the score at `height` and its bound
// (BoundExact, BoundLower for a win, BoundUpper for a loss). False for no answer.
bool tb_probe_node(const board_t* board, int depth, int height, int* score, int* bound);
