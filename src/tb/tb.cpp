#include "tb/tb.h"

#include <cstring>

#include "base/output.h"
#include "base/system.h"
#include "board/move.h"
#include "board/piece.h"
#include "board/square.h"

#ifdef QUILLFIN_TB
#include <pthread.h>
#include <tbprobe.h>

#include "tb/tb_files.h"
#endif

int TbPieceLimit = 0;

namespace {

enum { TbPathSize = 4096 };

// The path opened last, and the largest table it holds (0 while no path is open).
char OpenPath[TbPathSize] = "";
int Largest = 0;

// Search settings, handed down by the command loop.
int ProbeDepth = 1;
bool Rule50 = true;
int ProbeLimit = 7;

// The root of the current search when the tables filtered it (every search start filters
// its root afresh, so this always describes the search in progress): for each kept move,
// its outcome and distance to zeroing.
struct tb_root_t {
  bool active;
  int count;
  uint16_t moves[MoveListCapacity];
  int8_t outcomes[MoveListCapacity];
  int16_t distances[MoveListCapacity];
};
tb_root_t Root;

bool path_is_empty(const char* path) {
  return path == nullptr || path[0] == '\0' || text_equal(path, "<empty>");
}

int clamp(int value, int min, int max) { return value < min ? min : value > max ? max : value; }

// With the fifty-move rule off, a cursed win is a win and a blessed loss a loss.
int outcome_under_rule(int outcome) {
  if (Rule50) return outcome;
  if (outcome == TbCursedWin) return TbWin;
  if (outcome == TbBlessedLoss) return TbLoss;
  return outcome;
}

}  // namespace

#ifdef QUILLFIN_TB

void tb_set_path(const char* path) {
  if (path_is_empty(path)) path = "";
  if (strcmp(path, OpenPath) == 0) return;
  snprintf(OpenPath, sizeof OpenPath, "%s", path);
  if (path[0] == '\0') {
    // The library cannot be re-initialised with an empty path once it holds tables (it
    // keeps stale ones and crashes at the next probe): the tables stay mapped, unused.
    Largest = 0;
    send("info string Syzygy tables off");
    return;
  }
  // The library is given only the files that passed the checks, linked into a folder of
  // the engine's own; with none it keeps what it holds, unused.
  char folder[TbFolderSize];
  int men = tb_files_gather(path, folder);
  Largest = men > 0 && tb_init(folder) ? int(TB_LARGEST) : 0;
}

void tb_position_from_board(const board_t* board, tb_position_t* pos) {
  memset(pos, 0, sizeof *pos);
  for (int side = 0; side < 2; side++) {
    uint64_t* own = side == SideWhite ? &pos->white : &pos->black;
    for (const int* p = board->piece_list[side]; *p != NoSquare; p++) {
      uint64_t bit = uint64_t(1) << SquareTo64[*p];
      *own |= bit;
      int piece = board->square[*p];
      if (piece_is_king(piece)) {
        pos->kings |= bit;
      } else if ((piece & KindQueen) == KindQueen) {
        pos->queens |= bit;
      } else if (piece & KindRook) {
        pos->rooks |= bit;
      } else if (piece & KindBishop) {
        pos->bishops |= bit;
      } else {
        pos->knights |= bit;
      }
    }
    for (const int* p = board->pawn_list[side]; *p != NoSquare; p++) {
      uint64_t bit = uint64_t(1) << SquareTo64[*p];
      *own |= bit;
      pos->pawns |= bit;
    }
  }
  pos->ep = board->ep_square != NoSquare ? unsigned(SquareTo64[board->ep_square]) : 0;
  pos->white_to_move = board->turn == SideWhite;
}

int tb_probe_outcome(const board_t* board) {
  tb_position_t pos;
  tb_position_from_board(board, &pos);
  // The library maps and sets up a table at its first probe without a lock of its own
  // (two search threads setting up one table leak or mix its buffers), so the search
  // threads take turns.
  static pthread_mutex_t probe_lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_mutex_lock(&probe_lock);
  unsigned result = tb_probe_wdl(
      pos.white, pos.black, pos.kings, pos.queens, pos.rooks, pos.bishops, pos.knights, pos.pawns,
      unsigned(board->halfmove_clock), unsigned(board->castle_rights), pos.ep, pos.white_to_move);
  pthread_mutex_unlock(&probe_lock);
  return result == TB_RESULT_FAILED ? TbFailed : int(result);
}

// The library's result for `move` among the root results, or TB_RESULT_FAILED.
static unsigned root_result_of(int move, const unsigned* results) {
  unsigned from = unsigned(move_from64(move));
  unsigned to = unsigned(move_to64(move));
  // Promotion index 0..3 is knight, bishop, rook, queen; the library counts queen 1 .. knight 4.
  unsigned promotes = move_is_promote(move) ? 4 - unsigned((move >> 12) & 3) : TB_PROMOTES_NONE;
  for (int i = 0; results[i] != TB_RESULT_FAILED; i++) {
    if (TB_GET_FROM(results[i]) == from && TB_GET_TO(results[i]) == to &&
        TB_GET_PROMOTES(results[i]) == promotes) {
      return results[i];
    }
  }
  return TB_RESULT_FAILED;
}

bool tb_root_filter(list_t* list, const board_t* board, int64_t* probes) {
  Root.active = false;
  TbPieceLimit = Largest < ProbeLimit ? Largest : ProbeLimit;

  if (TbPieceLimit == 0 || board->total_count > TbPieceLimit || board->castle_rights != 0 ||
      list->count == 0) {
    return false;
  }
  tb_position_t pos;
  tb_position_from_board(board, &pos);
  unsigned results[TB_MAX_MOVES];
  unsigned root = tb_probe_root(pos.white, pos.black, pos.kings, pos.queens, pos.rooks, pos.bishops,
                                pos.knights, pos.pawns, unsigned(board->halfmove_clock), 0, pos.ep,
                                pos.white_to_move, results);
  if (root == TB_RESULT_FAILED) return false;  // the results are not filled then
  // The library answered the root and each of its moves.
  *probes += 1 + list->count;

  // Every legal move must have its answer, or the tables cannot be trusted here.
  int outcomes[MoveListCapacity];
  int distances[MoveListCapacity];
  int best = TbLoss;
  for (int i = 0; i < list->count; i++) {
    unsigned result = root_result_of(list->moves[i], results);
    if (result == TB_RESULT_FAILED) return false;
    outcomes[i] = outcome_under_rule(int(TB_GET_WDL(result)));
    distances[i] = int(TB_GET_DTZ(result));
    if (outcomes[i] > best) best = outcomes[i];
  }

  // Keep the best outcome's moves; a win wants the shortest way to the next zeroing move,
  // a loss the longest; draws keep the generation order.
  list_t kept;
  list_clear(&kept);
  for (int i = 0; i < list->count; i++) {
    if (outcomes[i] != best) continue;
    int d = clamp(distances[i], 0, 4095);
    int value = best >= TbCursedWin ? -d : best <= TbBlessedLoss ? d : 0;
    list_add_value(&kept, list->moves[i], value);
  }
  list_sort_values(&kept);

  Root.active = true;
  Root.count = kept.count;
  for (int i = 0; i < kept.count; i++) {
    int index = 0;
    while (list->moves[index] != kept.moves[i]) index++;
    Root.moves[i] = kept.moves[i];
    Root.outcomes[i] = int8_t(outcomes[index]);
    Root.distances[i] = int16_t(clamp(distances[index], 0, TbDistanceMax));
  }
  list->count = kept.count;
  for (int i = 0; i < kept.count; i++) {
    list->moves[i] = kept.moves[i];
    list->values[i] = 0;
  }
  return true;
}

bool tb_probe_node(const board_t* board, int depth, int height, int* score, int* bound) {
  int men = board->total_count;
  if (men > TbPieceLimit || (men == TbPieceLimit && depth < ProbeDepth) ||
      board->halfmove_clock != 0 || board->castle_rights != 0) {
    return false;
  }
  int outcome = tb_probe_outcome(board);
  if (outcome == TbFailed) return false;
  outcome = outcome_under_rule(outcome);
  *score = tb_outcome_score(outcome, height);
  // A won position may still hold a faster real mate, a lost one a slower one.
  *bound = outcome == TbWin ? BoundLower : outcome == TbLoss ? BoundUpper : BoundExact;
  return true;
}

#else  // built without the library: no tables, nothing to probe

void tb_set_path(const char* path) {
  if (path_is_empty(path)) path = "";
  snprintf(OpenPath, sizeof OpenPath, "%s", path);
}

void tb_position_from_board(const board_t* board, tb_position_t* pos) {
  memset(pos, 0, sizeof *pos);
  pos->white_to_move = board->turn == SideWhite;
}

int tb_probe_outcome(const board_t*) { return TbFailed; }

bool tb_root_filter(list_t*, const board_t*, int64_t*) {
  Root.active = false;
  TbPieceLimit = 0;
  return false;
}

bool tb_probe_node(const board_t*, int, int, int*, int*) { return false; }

#endif

int tb_largest() { return Largest; }

void tb_set_probe_depth(int depth) { ProbeDepth = depth; }

void tb_set_rule50(bool rule50) { Rule50 = rule50; }

void tb_set_probe_limit(int men) { ProbeLimit = men; }

int tb_outcome_score(int outcome, int distance) {
  distance = clamp(distance, 0, TbDistanceMax);
  switch (outcome_under_rule(outcome)) {
    case TbWin:
      return TbWinScore - distance;
    case TbCursedWin:
      return TbCursedScore;
    case TbBlessedLoss:
      return -TbCursedScore;
    case TbLoss:
      return distance - TbWinScore;
    default:
      return ScoreDraw;
  }
}

// The kept root entry of `move`, or -1 when the root was not filtered by the tables.
static int root_index(int move) {
  if (!Root.active) return -1;
  for (int i = 0; i < Root.count; i++) {
    if (Root.moves[i] == move) return i;
  }
  return -1;
}

static bool is_mate_score(int score) { return score > ScoreEvalMax || score < -ScoreEvalMax; }

int tb_root_value(int move, int value) {
  int i = root_index(move);
  if (i < 0 || is_mate_score(value)) return value;
  int outcome = Root.outcomes[i];
  if (outcome != TbWin && outcome != TbLoss) return value;
  return tb_outcome_score(outcome, Root.distances[i]);
}

int tb_root_score(int move, int score) {
  int i = root_index(move);
  if (i < 0 || is_mate_score(score)) return score;
  return tb_outcome_score(Root.outcomes[i], Root.distances[i]);
}
