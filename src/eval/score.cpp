#include "eval/score.h"

#include "base/util.h"
#include "board/bitboard.h"
#include "board/move.h"
#include "board/piece.h"
#include "board/square.h"
#include "eval/eval_cache.h"
#include "eval/weight.h"
#include "movegen/attack.h"
#include "movegen/see.h"

int MobUnit[2][256];
int KingAttackUnit[256];

int PieceActivityWeight = 256;
int KingSafetyWeight = 256;
int PassedPawnWeight = 256;

namespace {

// Share of the attack units that counts, by the number of attacking pieces.
const int KingAttackWeight[16] = {0,   0,   128, 192, 224, 240, 248, 252,
                                  254, 255, 256, 256, 256, 256, 256, 256};

// Penalty of an enemy pawn by its own relative rank: the nearer it storms, the worse.
const int PawnStormPenalty[16] = {0, 0, 0, 0, 0, 0, 0, 10, 30, 60, 0, 0, 0, 0, 0, 0};

// The seventh-rank condition: enemy pawns still at home, or the enemy king behind them.
inline bool on_seventh(const board_t* board, const pawn_info_t* pawn_info, int square, int me) {
  int opp = me ^ 1;
  if (square_rank_relative(square, me) != Rank7) return false;
  return (pawn_info->pawn_flags[opp] & PawnOnSecondRank) != 0 ||
         square_rank_relative(board_king(board, opp), me) == Rank8;
}

int shelter_file(const board_t* board, int file, int side, int mask) {
  int d = 11 - BitFirst[board->pawn_file_bits[side][file] & mask];
  return 36 - d * d;
}

}  // namespace

void score_init() {
  score_init_weights(weight_get(WeightPieceActivity), weight_get(WeightKingSafety),
                     weight_get(WeightPassedPawns));
}

void score_init_weights(int piece_activity_weight, int king_safety_weight, int passed_pawn_weight) {
  PieceActivityWeight = piece_activity_weight;
  KingSafetyWeight = king_safety_weight;
  PassedPawnWeight = passed_pawn_weight;

  for (int side = 0; side < 2; side++) {
    for (int code = 0; code < 256; code++) MobUnit[side][code] = 0;
    MobUnit[side][PieceEmpty] = 1;
    for (int i = 0; i < 12; i++) {
      int piece = PieceFrom12[i];
      if (!piece_is_side(piece, side)) MobUnit[side][piece] = 1;
    }
  }
  for (int code = 0; code < 256; code++) KingAttackUnit[code] = 0;
  KingAttackUnit[PieceWN] = KingAttackUnit[PieceBN] = 1;
  KingAttackUnit[PieceWB] = KingAttackUnit[PieceBB] = 1;
  KingAttackUnit[PieceWR] = KingAttackUnit[PieceBR] = 2;
  KingAttackUnit[PieceWQ] = KingAttackUnit[PieceBQ] = 4;
  eval_cache_clear();
}

void score_pieces(const board_t* board, const material_info_t* mat_info,
                  const pawn_info_t* pawn_info, int opening[2], int endgame[2]) {
  const uint64_t occupied = board_occupied(board);
  const uint64_t* bb = board->piece_bb;
  for (int me = 0; me < 2; me++) {
    int opp = me ^ 1;
    // Mobility counts the squares a piece reaches that do not hold a man of its own: the
    // empty ones and the first enemy man of each line (MobUnit as a square set).
    const uint64_t targets = ~board->colour_bb[me];
    int op = 0, eg = 0;
    // Kind by kind over the bitboards: every term is a sum, so the order does not matter,
    // and each loop's branches are the same for all its men.
    for (uint64_t b = bb[WhiteKnight12 + me]; b != 0; b &= b - 1) {
      int mob = bitboard_count(BitboardKnight[bitboard_first(b)] & targets);
      op += 4 * (mob - 4);
      eg += 4 * (mob - 4);
    }
    for (uint64_t b = bb[WhiteBishop12 + me]; b != 0; b &= b - 1) {
      int mob = bitboard_count(bitboard_bishop_attacks(bitboard_first(b), occupied) & targets);
      op += 5 * (mob - 6);
      eg += 5 * (mob - 6);
    }
    for (uint64_t b = bb[WhiteRook12 + me]; b != 0; b &= b - 1) {
      const int sq = bitboard_first(b);
      const int from = SquareFrom64[sq];
      int mob = bitboard_count(bitboard_rook_attacks(sq, occupied) & targets);
      op += 2 * (mob - 7);
      eg += 4 * (mob - 7);
      int file = square_file(from);
      if (board->pawn_file_bits[me][file] != 0) {
        op -= 10;
        eg -= 10;
      } else {
        if (board->pawn_file_bits[opp][file] == 0) {
          op += 10;
          eg += 10;
        }
        if ((mat_info->colour_flags[opp] & ColourKingSafety) != 0) {
          int king_file = square_file(board_king(board, opp));
          int gap = file - king_file;
          if (gap == 0) op += 20;
          else if (gap == 1 || gap == -1) op += 10;
        }
      }
      if (on_seventh(board, pawn_info, from, me)) {
        op += 20;
        eg += 40;
      }
    }
    for (uint64_t b = bb[WhiteQueen12 + me]; b != 0; b &= b - 1) {
      const int sq = bitboard_first(b);
      int mob = bitboard_count(bitboard_queen_attacks(sq, occupied) & targets);
      op += mob - 13;
      eg += 2 * (mob - 13);
      if (on_seventh(board, pawn_info, SquareFrom64[sq], me)) {
        op += 10;
        eg += 20;
      }
    }
    opening[me] = op;
    endgame[me] = eg;
  }
}

namespace {

// Recent shelter penalties. A penalty is a function of the pawns, the king's square and
// its side's castling rights alone, and the search meets the same few of them again and
// again: they are kept by a key made of the pawn key and those three, direct-mapped.
// 16 KiB, small enough to stay in the processor cache beside the evaluation cache.
enum { ShelterCacheSize = 1024 };

struct shelter_cache_entry_t {
  uint64_t key;
  int32_t value;
  int32_t used;  // 0 for a slot never written
};

thread_local shelter_cache_entry_t ShelterCache[ShelterCacheSize];

int king_shelter_cached(const board_t* board, int side) {
  const int rights = board->castle_rights >> (2 * side) & 3;
  const uint64_t spread = 0x9E3779B97F4A7C15ull;  // odd: distinct inputs stay distinct
  const uint64_t key =
      board->pawn_key ^ (uint64_t(board_king(board, side) | side << 8 | rights << 9) + 1) * spread;
  shelter_cache_entry_t* entry =
      &ShelterCache[uint32_t(key ^ (key >> 32)) & (ShelterCacheSize - 1)];
  if (entry->key == key && entry->used != 0) return entry->value;
  const int value = king_shelter_penalty(board, side);
  entry->key = key;
  entry->value = value;
  entry->used = 1;
  return value;
}

}  // namespace

void score_king_safety(const board_t* board, const material_info_t* mat_info, int king[2]) {
  for (int me = 0; me < 2; me++) {
    king[me] = 0;
    if ((mat_info->colour_flags[me] & ColourKingSafety) == 0) continue;
    king[me] = -king_attack_penalty(board, me) - king_shelter_cached(board, me);
  }
}

namespace {

// How many of the sliders on `pieces` (of king-zone kind `code`) reach a square next to
// the king on `king` by one of their king-zone moves over empty squares.
inline int king_zone_sliders(uint64_t pieces, int code, int king, uint64_t occupied) {
  int count = 0;
  for (; pieces != 0; pieces &= pieces - 1) {
    const int o = bitboard_first(pieces);
    const int from = SquareFrom64[o];
    for (const int* d = PieceDeltaDelta[code][DeltaBias + king - from]; *d != 0; d++) {
      const int target = from + *d;
      if (square_is_ok(target) && (BitboardBetween[o][SquareTo64[target]] & occupied) == 0) {
        count++;
        break;
      }
    }
  }
  return count;
}

}  // namespace

int king_attack_penalty(const board_t* board, int side) {
  const int opp = side ^ 1;
  const int king = board_king(board, side);
  const int k = SquareTo64[king];
  const uint64_t* bb = board->piece_bb;
  // Enemy pieces that reach a square next to the king in one move. The offset lists hold
  // at most two moves per difference, so this is a cheap approximation of the king zone.
  // Only pieces on KingZoneReach squares have such a move at all; a knight there attacks,
  // a slider when the squares before the target are empty. The count and the units do not
  // depend on the order in which the pieces are visited.
  const uint64_t knights = bb[WhiteKnight12 + opp] & KingZoneReach[0][k];
  const uint64_t bishops = bb[WhiteBishop12 + opp] & KingZoneReach[1][k];
  const uint64_t rooks = bb[WhiteRook12 + opp] & KingZoneReach[2][k];
  const uint64_t queens = bb[WhiteQueen12 + opp] & KingZoneReach[3][k];
  if ((knights | bishops | rooks | queens) == 0) return 0;
  const uint64_t occupied = board_occupied(board);
  const int n = knights == 0 ? 0 : bitboard_count(knights);
  const int b = bishops == 0 ? 0 : king_zone_sliders(bishops, 1, king, occupied);
  const int r = rooks == 0 ? 0 : king_zone_sliders(rooks, 2, king, occupied);
  const int q = queens == 0 ? 0 : king_zone_sliders(queens, 3, king, occupied);
  const int attackers = n + b + r + q;
  const int units = n * KingAttackUnit[PieceWN] + b * KingAttackUnit[PieceWB] +
                    r * KingAttackUnit[PieceWR] + q * KingAttackUnit[PieceWQ];
  ASSERT(attackers < 16);
  return units * 20 * KingAttackWeight[attackers] / 256;
}

int king_shelter_penalty(const board_t* board, int side) {
  // The shelter where the king stands, and the better one of a square it may castle to.
  int now = shelter_square(board, board_king(board, side), side);
  int best = now;
  int short_right = side == SideWhite ? RightWhiteKingside : RightBlackKingside;
  int long_right = side == SideWhite ? RightWhiteQueenside : RightBlackQueenside;
  if ((board->castle_rights & short_right) != 0) {
    int v = shelter_square(board, side == SideWhite ? SquareG1 : SquareG8, side);
    if (v < best) best = v;
  }
  if ((board->castle_rights & long_right) != 0) {
    int v = shelter_square(board, side == SideWhite ? SquareB1 : SquareB8, side);
    if (v < best) best = v;
  }
  return (now + best) / 2;
}

int shelter_square(const board_t* board, int square, int side) {
  int opp = side ^ 1;
  int file = square_file(square);
  int mask = BitGE[square_rank_relative(square, side)];

  int shelter = 2 * shelter_file(board, file, side, mask);
  int storm = PawnStormPenalty[BitLast[board->pawn_file_bits[opp][file]]];
  if (file != FileA) {
    shelter += shelter_file(board, file - 1, side, mask);
    storm += PawnStormPenalty[BitLast[board->pawn_file_bits[opp][file - 1]]];
  }
  if (file != FileH) {
    shelter += shelter_file(board, file + 1, side, mask);
    storm += PawnStormPenalty[BitLast[board->pawn_file_bits[opp][file + 1]]];
  }
  if (shelter == 0) shelter = 11;  // a full wall still leaves the back rank exposed
  return shelter + storm;
}

void score_passed_pawns(const board_t* board, const pawn_info_t* pawn_info, int opening[2],
                        int endgame[2]) {
  for (int me = 0; me < 2; me++) {
    int opp = me ^ 1;
    int op = 0, eg = 0;
    int my_king = board_king(board, me);
    int opp_king = board_king(board, opp);
    for (int bits = pawn_info->passed_files[me]; bits != 0; bits &= bits - 1) {
      int file = FileA;
      while ((bits & (1 << (file - FileA))) == 0) file++;
      int r = BitLast[board->pawn_file_bits[me][file]];  // the most advanced pawn
      int sq = square_make(file, r ^ RankMask[me]);
      int front = sq + PawnMoveInc[me];
      int prom = PromoteRank[me] | file;
      int b = Bonus[r];
      ASSERT(board->square[sq] == PawnMake[me]);

      op += ((b * 60 + 128) >> 8) + 10;

      int v = 0;
      if (board->piece_count[opp] == 1) {  // only the enemy king can stop it
        bool path_free = true;
        for (const int* list = board->piece_list[me]; *list != NoSquare; list++)
          if (square_file(*list) == file && square_rank_relative(*list, me) > r) path_free = false;
        if (path_free) {
          int start = r == Rank2 ? front : sq;  // the double step saves a move
          int tempo = board->turn == opp ? 1 : 0;
          if (tempo + square_distance(start, prom) < square_distance(opp_king, prom)) v = 920;
        }
        if (v == 0 && square_distance(my_king, prom) <= 1 && square_distance(my_king, sq) <= 1 &&
            !(square_file(my_king) == file && (file == FileA || file == FileH)))
          v = 920;  // the king escorts the pawn home
      }
      if (v == 0) {
        bool stopped = board->square[front] != PieceEmpty ||
                       see_move(move_make(sq, front, MoveKindNormal), board) < 0;
        v = stopped ? 120 : 180;
      }

      eg += 20;
      int u = v + 20 * square_distance(front, opp_king) - 5 * square_distance(front, my_king);
      if (u > 0) eg += (u * b + 128) / 256;
    }
    opening[me] = op;
    endgame[me] = eg;
  }
}

namespace {

// A 64-index square's bit from its file and rank (0 to 7), for the fixed squares below.
constexpr uint64_t bit_at(int file, int rank) { return uint64_t(1) << (rank * 8 + file); }

}  // namespace

void score_patterns(const board_t* board, int* opening, int* endgame) {
  const int* sq = board->square;
  const uint64_t* bb = board->piece_bb;
  int op = 0, eg = 0;

  // Each group is looked at only when its bishop or king stands on one of its squares,
  // which the bitboards tell at once: most positions have none of these patterns.
  const uint64_t white_rim =
      bit_at(0, 6) | bit_at(1, 7) | bit_at(7, 6) | bit_at(6, 7) | bit_at(0, 5) | bit_at(7, 5);
  const uint64_t black_rim =
      bit_at(0, 1) | bit_at(1, 0) | bit_at(7, 1) | bit_at(6, 0) | bit_at(0, 2) | bit_at(7, 2);

  // Bishops shut in on the rim by a pawn.
  if ((bb[WhiteBishop12] & white_rim) != 0) {
    if ((sq[SquareA7] == PieceWB && sq[SquareB6] == PieceBP) ||
        (sq[SquareB8] == PieceWB && sq[SquareC7] == PieceBP)) {
      op -= 100;
      eg -= 100;
    }
    if ((sq[SquareH7] == PieceWB && sq[SquareG6] == PieceBP) ||
        (sq[SquareG8] == PieceWB && sq[SquareF7] == PieceBP)) {
      op -= 100;
      eg -= 100;
    }
    if (sq[SquareA6] == PieceWB && sq[SquareB5] == PieceBP) {
      op -= 50;
      eg -= 50;
    }
    if (sq[SquareH6] == PieceWB && sq[SquareG5] == PieceBP) {
      op -= 50;
      eg -= 50;
    }
  }
  if ((bb[BlackBishop12] & black_rim) != 0) {
    if ((sq[SquareA2] == PieceBB && sq[SquareB3] == PieceWP) ||
        (sq[SquareB1] == PieceBB && sq[SquareC2] == PieceWP)) {
      op += 100;
      eg += 100;
    }
    if ((sq[SquareH2] == PieceBB && sq[SquareG3] == PieceWP) ||
        (sq[SquareG1] == PieceBB && sq[SquareF2] == PieceWP)) {
      op += 100;
      eg += 100;
    }
    if (sq[SquareA3] == PieceBB && sq[SquareB4] == PieceWP) {
      op += 50;
      eg += 50;
    }
    if (sq[SquareH3] == PieceBB && sq[SquareG4] == PieceWP) {
      op += 50;
      eg += 50;
    }
  }

  // Centre pawns blocked on their home squares, locking in the bishop.
  if ((bb[WhiteBishop12] & (bit_at(2, 0) | bit_at(5, 0))) != 0) {
    if (sq[SquareD2] == PieceWP && sq[SquareD3] != PieceEmpty && sq[SquareC1] == PieceWB) op -= 50;
    if (sq[SquareE2] == PieceWP && sq[SquareE3] != PieceEmpty && sq[SquareF1] == PieceWB) op -= 50;
  }
  if ((bb[BlackBishop12] & (bit_at(2, 7) | bit_at(5, 7))) != 0) {
    if (sq[SquareD7] == PieceBP && sq[SquareD6] != PieceEmpty && sq[SquareC8] == PieceBB) op += 50;
    if (sq[SquareE7] == PieceBP && sq[SquareE6] != PieceEmpty && sq[SquareF8] == PieceBB) op += 50;
  }

  // Rooks trapped in the corner by their own uncastled king.
  if ((bb[WhiteKing12] & (bit_at(1, 0) | bit_at(2, 0) | bit_at(5, 0) | bit_at(6, 0))) != 0) {
    if ((sq[SquareC1] == PieceWK || sq[SquareB1] == PieceWK) &&
        (sq[SquareA1] == PieceWR || sq[SquareA2] == PieceWR || sq[SquareB1] == PieceWR))
      op -= 50;
    if ((sq[SquareF1] == PieceWK || sq[SquareG1] == PieceWK) &&
        (sq[SquareH1] == PieceWR || sq[SquareH2] == PieceWR || sq[SquareG1] == PieceWR))
      op -= 50;
  }
  if ((bb[BlackKing12] & (bit_at(1, 7) | bit_at(2, 7) | bit_at(5, 7) | bit_at(6, 7))) != 0) {
    if ((sq[SquareC8] == PieceBK || sq[SquareB8] == PieceBK) &&
        (sq[SquareA8] == PieceBR || sq[SquareA7] == PieceBR || sq[SquareB8] == PieceBR))
      op += 50;
    if ((sq[SquareF8] == PieceBK || sq[SquareG8] == PieceBK) &&
        (sq[SquareH8] == PieceBR || sq[SquareH7] == PieceBR || sq[SquareG8] == PieceBR))
      op += 50;
  }

  *opening += op;
  *endgame += eg;
}
