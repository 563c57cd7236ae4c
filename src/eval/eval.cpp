#include "eval/eval.h"

#include <cstdint>
#include <cstdlib>

#include "base/util.h"
#include "board/piece.h"
#include "board/square.h"
#include "eval/eval_cache.h"
#include "eval/material.h"
#include "eval/pawn.h"
#include "eval/pst.h"
#include "eval/recog.h"
#include "eval/score.h"
#include "movegen/attack.h"
#include "eval/nnue.h"

namespace {

// 0 for a dark square (a1), 1 for a light one.
inline int square_colour(int square) { return ((square >> 4) ^ square) & 1; }

// True when one of the side's pieces is a bishop on a square of the given colour.
inline bool has_bishop_on_colour(const board_t* board, int side, int colour) {
  int bishop = KindBishop | colour_bit(side);
  for (const int* sq = board->piece_list[side]; *sq != NoSquare; sq++)
    if (board->square[*sq] == bishop && square_colour(*sq) == colour) return true;
  return false;
}

// Endings that the pawn side cannot win whatever the material count says.
void special_scales(const board_t* board, const material_info_t* mat_info,
                    const pawn_info_t* pawn_info, int scale[2]) {
  for (int me = 0; me < 2; me++) {
    int opp = me ^ 1;
    int flags = mat_info->colour_flags[me];
    int single = pawn_info->single_file_square[me];
    int opp_king = board_king(board, opp);

    // Rook pawns with a bishop of the wrong colour and the defending king in the corner.
    if ((flags & ColourBishopPawns) != 0 && single != 0) {
      int file = single & 15;
      if (file == FileA || file == FileH) {
        int prom = PromoteRank[me] | file;
        if (square_distance(prom, opp_king) <= 1 &&
            !has_bishop_on_colour(board, me, square_colour(prom)))
          scale[me] = 0;
      }
    }
    // The defending king in front of the pawns, on squares the bishop cannot reach.
    if ((flags & ColourLoneBishopPawns) != 0 && single != 0) {
      if (square_file(opp_king) == (single & 15) &&
          square_rank_relative(opp_king, me) > (single >> 4) &&
          !has_bishop_on_colour(board, me, square_colour(opp_king)))
        scale[me] = 1;
    }
    // Knight and pawn with the defending king in front of the pawn.
    if ((flags & ColourKnightPawn) != 0) {
      int pawn = board->pawn_list[me][0];
      int pawn_rank = square_rank_relative(pawn, me);
      if (square_file(opp_king) == square_file(pawn) &&
          square_rank_relative(opp_king, me) > pawn_rank && pawn_rank < Rank7)
        scale[me] = 1;
    }
  }
}

template <bool Detail>
int eval_internal(const board_t* board, eval_detail_t* detail) {
  ASSERT(board != nullptr);

  material_info_t mat_info;
  material_get_info(&mat_info, board);
  int scale[2] = {mat_info.scale[SideWhite], mat_info.scale[SideBlack]};

  pawn_info_t pawn_info;
  pawn_probe(&pawn_info, board);

  special_scales(board, &mat_info, &pawn_info, scale);
  if (recog_scale(board, &mat_info)) scale[SideWhite] = scale[SideBlack] = 1;
  for (int side = 0; side < 2; side++)
    if (mat_info.scale[side] < scale[side]) scale[side] = mat_info.scale[side];

  if (!Detail && scale[SideWhite] == 0 && scale[SideBlack] == 0) return 0;

  int opening = mat_info.opening + board->pst_opening + pawn_info.opening;
  int endgame = mat_info.endgame + board->pst_endgame + pawn_info.endgame;

  int op[2], eg[2];
  score_pieces(board, &mat_info, &pawn_info, op, eg);
  int pieces_op = PieceActivityWeight * (op[SideWhite] - op[SideBlack]) / 256;
  int pieces_eg = PieceActivityWeight * (eg[SideWhite] - eg[SideBlack]) / 256;
  opening += pieces_op;
  endgame += pieces_eg;

  int king[2];
  score_king_safety(board, &mat_info, king);
  int king_op = KingSafetyWeight * (king[SideWhite] - king[SideBlack]) / 256;
  opening += king_op;

  score_passed_pawns(board, &pawn_info, op, eg);
  int passed_op = PassedPawnWeight * (op[SideWhite] - op[SideBlack]) / 256;
  int passed_eg = PassedPawnWeight * (eg[SideWhite] - eg[SideBlack]) / 256;
  opening += passed_op;
  endgame += passed_eg;

  int pattern_op = 0, pattern_eg = 0;
  score_patterns(board, &pattern_op, &pattern_eg);
  opening += pattern_op;
  endgame += pattern_eg;

  // Opposite-coloured bishops: each side has exactly one piece besides its king.
  if ((mat_info.node_flags & NodeBishopsOnly) != 0 &&
      square_colour(board->piece_list[SideWhite][1]) !=
          square_colour(board->piece_list[SideBlack][1])) {
    for (int side = 0; side < 2; side++)
      if (scale[side] == ScaleFull) scale[side] = ScaleFull / 2;
  }

  int phase = mat_info.phase;
  int blend = ((PhaseMax - phase) * opening + phase * endgame) / PhaseMax;

  int value = blend;
  if (value > 0) value = value * scale[SideWhite] / ScaleFull;
  else if (value < 0) value = value * scale[SideBlack] / ScaleFull;
  if (value > EvalMax) value = EvalMax;
  if (value < -EvalMax) value = -EvalMax;
  if (scale[SideWhite] == 0 && scale[SideBlack] == 0) value = 0;  // only reached with Detail
  if (board->turn == SideBlack) value = -value;

  if (Detail) {
    detail->material[Opening] = mat_info.opening;
    detail->material[Endgame] = mat_info.endgame;
    detail->pst[Opening] = board->pst_opening;
    detail->pst[Endgame] = board->pst_endgame;
    detail->pawns[Opening] = pawn_info.opening;
    detail->pawns[Endgame] = pawn_info.endgame;
    detail->pieces[Opening] = pieces_op;
    detail->pieces[Endgame] = pieces_eg;
    detail->king_safety = king_op;
    detail->passed[Opening] = passed_op;
    detail->passed[Endgame] = passed_eg;
    detail->patterns[Opening] = pattern_op;
    detail->patterns[Endgame] = pattern_eg;
    detail->total[Opening] = opening;
    detail->total[Endgame] = endgame;
    detail->phase = phase;
    detail->scale[SideWhite] = scale[SideWhite];
    detail->scale[SideBlack] = scale[SideBlack];
    detail->blend = blend;
    detail->value = value;
  }
  return value;
}

// The network's value, under the same draw rules as the hand-written evaluation: the scale of
// the material, the special endings and the recognizers for the side that is ahead. The
// pawn table is read only for the two endings that need it.
int eval_network(const board_t* board) {
  material_info_t mat_info;
  material_get_info(&mat_info, board);
  int scale[2] = {mat_info.scale[SideWhite], mat_info.scale[SideBlack]};
  pawn_info_t pawn_info;
  pawn_info.single_file_square[SideWhite] = pawn_info.single_file_square[SideBlack] = 0;
  const int flags = mat_info.colour_flags[SideWhite] | mat_info.colour_flags[SideBlack];
  if ((flags & (ColourBishopPawns | ColourLoneBishopPawns)) != 0) pawn_probe(&pawn_info, board);
  special_scales(board, &mat_info, &pawn_info, scale);
  if (recog_scale(board, &mat_info)) scale[SideWhite] = scale[SideBlack] = 1;
  for (int side = 0; side < 2; side++)
    if (mat_info.scale[side] < scale[side]) scale[side] = mat_info.scale[side];
  if (scale[SideWhite] == 0 && scale[SideBlack] == 0) return 0;

  int value = nnue_evaluate(board);
  if (board->turn == SideBlack) value = -value;
  if (value > 0) value = value * scale[SideWhite] / ScaleFull;
  else if (value < 0) value = value * scale[SideBlack] / ScaleFull;
  if (value > EvalMax) value = EvalMax;
  if (value < -EvalMax) value = -EvalMax;
  return board->turn == SideBlack ? -value : value;
}

}  // namespace

int eval(const board_t* board) {
  // Both evaluations keep their values in the table, each tagged with its source: switching
  // "Use NNUE" or loading a network then needs no clearing.
  const uint32_t source =
      UseNnue ? EvalSourceNetwork + NetworkGeneration : uint32_t(EvalSourceHandWritten);
  eval_cache_entry_t* entry = &EvalCache[uint32_t(board->key) & (EvalCacheSize - 1)];
  if (entry->key == board->key && entry->source == source) return entry->value;
  const int value = UseNnue ? eval_network(board) : eval_internal<false>(board, nullptr);
  entry->key = board->key;
  entry->value = value;
  entry->source = source;
  return value;
}

void eval_thread_sync() {
  if (Material.table != nullptr && Pawn.table != nullptr && eval_cache_is_current()) return;
  material_table_clear();
  pawn_table_clear();
  eval_cache_empty();
}

void eval_thread_release() {
  free(Material.table);
  Material.table = nullptr;
  free(Pawn.table);
  Pawn.table = nullptr;
}

int eval_detail(const board_t* board, eval_detail_t* detail) {
  return eval_internal<true>(board, detail);
}
