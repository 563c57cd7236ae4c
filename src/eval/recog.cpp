/*
 * Recognizes drawn or drawish endings with few men by geometric rules, without searching.
 * recog_draw handles boards of up to four men, and recog_scale handles endings where one side has
 * the pawn and the other a piece, or both have pieces. Both choose the rule by the recognizer id
 * from the material record. The rules are written for a pawn moving up the board, mostly on files
 * a to d, so positions are mirrored first, by draw_init_list or by hand in recog_draw. A false
 * result means that no pattern matched, not that the ending is won.
 */
#include "eval/recog.h"

#include "base/util.h"
#include "board/piece.h"
#include "board/square.h"
#include "movegen/attack.h"

namespace {

// 0 for a dark square (a1), 1 for a light one.
inline int square_colour(int square) { return ((square >> 4) ^ square) & 1; }

inline int distance(int a, int b) { return square_distance(a, b); }

// File and rank indices run from 4 to 11, so flipping all four bits of one turns n into 15 - n and
// stays on the board.
inline int mirror_file(int square) { return square ^ 15; }   // a-file <-> h-file
inline int mirror_rank(int square) { return square ^ 240; }  // rank 1 <-> rank 8

// A pawn square prom: the eighth-rank square of the pawn's file.
inline int prom_of(int pawn) { return square_make(square_file(pawn), Rank8); }

// A bishop on `bishop` stops the pawn when it stands on or sees a square of the pawn's
// path; only its own king (`blocker`) is taken to block it.
bool bishop_stops_pawn(int pawn, int bishop, int blocker) {
  int prom = prom_of(pawn);
  // The path starts one square ahead of the pawn and includes the promotion square.
  for (int q = pawn + 16; q <= prom; q += 16) {
    if (bishop == q) return true;
    int inc = delta_inc_line(q - bishop);
    // Steps of 15 and 17 are the diagonals; a line along a rank or file is no use to a bishop.
    if (inc != 15 && inc != 17 && inc != -15 && inc != -17) continue;
    int sq = bishop + inc;
    while (sq != q && sq != blocker) sq += inc;
    if (sq == q) return true;
  }
  return false;
}

// A knight stops the pawn when it stands on or attacks a square of the pawn's path; on the
// rook file the corner itself does not count.
bool knight_stops_pawn(int pawn, int knight) {
  int prom = prom_of(pawn);
  // Pawns from the right half arrive mirrored, so testing the a-file covers the h-file too. With
  // the pawn on a7 no square is left to test and the result is false.
  int last = square_file(pawn) == FileA ? prom - 16 : prom;
  for (int q = pawn + 16; q <= last; q += 16) {
    if (knight == q) return true;
    if ((delta_mask(q - knight) & KindKnight) != 0) return true;
  }
  return false;
}

// King, bishop and rook pawn against king, with the pawn side playing upwards: the
// defending king holds the corner that the bishop cannot reach.
bool kbpk_draw(int pawn, int bishop, int defender) {
  // Mirroring the file also flips the colour of the bishop's square, so the test against the light
  // a8 corner stays valid for an h-pawn and the dark h8.
  if (square_file(pawn) >= FileE) {
    pawn = mirror_file(pawn);
    bishop = mirror_file(bishop);
    defender = mirror_file(defender);
  }
  if (square_file(pawn) != FileA) return false;
  // a8 is light, so a dark-squared bishop cannot drive the king out of that corner.
  return distance(defender, SquareA8) <= 1 && square_colour(bishop) == 0;
}

}  // namespace

bool recog_draw(const board_t* board) {
  // No pattern below has more than four men, so fuller boards leave before the material lookup.
  if (board->total_count >= 5) return false;
  material_info_t info;
  material_get_info(&info, board);
  if ((info.node_flags & NodeDrawRecog) == 0) return false;

  int white_king = board_king(board, SideWhite);
  int black_king = board_king(board, SideBlack);
  switch (info.recognizer) {
    case EgKK:
    case EgKBK:
    case EgKKB:
    case EgKNK:
    case EgKKN:
      return true;
    case EgKPK: {
      int pawn = board->pawn_list[SideWhite][0];
      if (square_file(pawn) >= FileE) {
        pawn = mirror_file(pawn);
        white_king = mirror_file(white_king);
        black_king = mirror_file(black_king);
      }
      // kpk_draw takes the attacker's king before the defender's. Here White attacks, so Black to
      // move means the defender is to move.
      return kpk_draw(pawn, white_king, black_king, board->turn == SideBlack);
    }
    case EgKKP: {
      // Black's pawn is turned to move upwards, and both kings must be mirrored with it. They then
      // swap roles in the call.
      int pawn = mirror_rank(board->pawn_list[SideBlack][0]);
      white_king = mirror_rank(white_king);
      black_king = mirror_rank(black_king);
      if (square_file(pawn) >= FileE) {
        pawn = mirror_file(pawn);
        white_king = mirror_file(white_king);
        black_king = mirror_file(black_king);
      }
      return kpk_draw(pawn, black_king, white_king, board->turn == SideWhite);
    }
    case EgKBKB:
      // Index 0 of a piece list is the king, so index 1 is the lone bishop.
      return square_colour(board->piece_list[SideWhite][1]) ==
             square_colour(board->piece_list[SideBlack][1]);
    case EgKBPK:
      return kbpk_draw(board->pawn_list[SideWhite][0], board->piece_list[SideWhite][1], black_king);
    case EgKKBP:
      return kbpk_draw(mirror_rank(board->pawn_list[SideBlack][0]),
                       mirror_rank(board->piece_list[SideBlack][1]), mirror_rank(white_king));
    default:
      return false;
  }
}

bool recog_scale(const board_t* board, const material_info_t* info) {
  // The owner of the pawn. Ids that differ just in colour can share a test below, because
  // draw_init_list puts this side's men first.
  int side;
  switch (info->recognizer) {
    case EgKPKQ:
    case EgKPKR:
    case EgKPKB:
    case EgKPKN:
    case EgKNPK:
    case EgKRPKR:
    case EgKBPKB:
      side = SideWhite;
      break;
    case EgKQKP:
    case EgKRKP:
    case EgKBKP:
    case EgKNKP:
    case EgKKNP:
    case EgKRKRP:
    case EgKBKBP:
      side = SideBlack;
      break;
    default:
      return false;
  }

  int list[RecogListSize];
  draw_init_list(list, side, board);
  bool opp_to_move = board->turn != side;

  switch (info->recognizer) {
    case EgKQKP:
    case EgKPKQ:
      return draw_kpkq(list, opp_to_move);
    case EgKRKP:
    case EgKPKR:
      return draw_kpkr(list, opp_to_move);
    case EgKBKP:
    case EgKPKB:  // Ks, P, Ko, B
      return bishop_stops_pawn(list[1], list[3], list[2]);
    case EgKNKP:
    case EgKPKN:  // Ks, P, Ko, N
      return knight_stops_pawn(list[1], list[3]);
    case EgKNPK:
    case EgKKNP:  // Ks, N, P, Ko
      // After mirroring this covers h7 as well: a pawn on the seventh rank of a rook file with the
      // defending king in or next to the corner.
      return list[2] == SquareA7 && distance(list[3], SquareA8) <= 1;
    case EgKRPKR:
    case EgKRKRP:
      return draw_krpkr(list);
    case EgKBPKB:
    case EgKBKBP:  // Ks, Bs, P, Ko, Bo
      // When both bishops run on the same colour, the pawn's side can contest the defender's
      // diagonal, so no draw is claimed.
      if (square_colour(list[1]) == square_colour(list[4])) return false;
      return bishop_stops_pawn(list[2], list[4], list[3]);
    default:
      return false;
  }
}

bool kpk_draw(int pawn, int attacker, int defender, bool defender_to_move) {
  // The caller must have mirrored the pawn to files a to d; the rook-file rules below look at the
  // a-file alone.
  ASSERT(square_file(pawn) <= FileD);
  int rank = square_rank(pawn);
  bool f = defender_to_move;

  if (defender == pawn + 16) {
    if (rank < Rank7) return true;
    // With the pawn on the seventh and the attacker diagonally behind it, the side to move
    // decides. The attacker to move must give up the pawn or stalemate, while the defender to move
    // has to leave the promotion square.
    bool attacker_behind = attacker == pawn - 15 || attacker == pawn - 17;
    if (f ? !attacker_behind : attacker_behind) return true;
  } else if (defender == pawn + 32) {
    // The one exception is a pawn on the sixth with its king beside it and the attacker to move,
    // who can push at once.
    if (rank < Rank6 || f || (attacker != pawn - 1 && attacker != pawn + 1)) return true;
  } else {
    bool beside = attacker == pawn - 1 || attacker == pawn + 1;
    bool in_front = attacker == pawn + 15 || attacker == pawn + 16 || attacker == pawn + 17;
    // The defender holds the opposition, two ranks in front of the attacker, who must move. An
    // example is pawn d4, attacker d5, defender d7; with the pawn on the fifth or beyond, a king
    // in front of it no longer qualifies.
    if (!f && defender == attacker + 32 && (beside || (in_front && rank < Rank5))) return true;
  }

  if (square_file(pawn) == FileA) {
    if (distance(defender, SquareA8) <= 1) return true;
    // A pawn on the second rank counts as being on the third because of its double step: against a
    // defender on c3 the test 3 < 3 fails, while on c4 it holds.
    int pawn_rank = rank == Rank2 ? Rank3 : rank;
    if (square_file(attacker) == FileA && square_file(defender) == FileC &&
        pawn_rank < square_rank(defender))
      return true;
  }
  return false;
}

bool draw_kpkq(const int list[], bool opp_to_move) {
  int king = list[0], pawn = list[1], opp_king = list[2], queen = list[3];
  bool f = opp_to_move;
  bool qb = square_file(queen) != FileB;
  // The number of king steps within which the opposing king is close enough to spoil the draw.
  // With pawn a7 and king b7 it is 4 when the opponent moves, so that king must be at least 5 from
  // a8, and 3 otherwise.
  int c;

  if (pawn == SquareA7) {
    if (king == SquareB7 || king == SquareB8) {
      c = f ? 4 : 3;
    } else if (king == SquareA8 || king == SquareC7 || king == SquareC8) {
      if (king != SquareA8 && queen == SquareA8) return false;
      // With the opponent to move, these king squares count only when the queen stands on the
      // b-file.
      if (f && qb) return false;
      c = 4;
    } else {
      return false;
    }
    return c < distance(opp_king, SquareA8);
  }

  if (pawn != SquareC7) return false;
  // The square just beyond the pawn on the queen's line. A king there raises the limit by one:
  // queen e5, king b8 and the opponent to move give 1 + 3 = 4.
  int behind = SquareC7 + delta_inc_line(SquareC7 - queen);
  if ((king == SquareA7 || king == SquareA8) && queen != SquareC8) {
    if (f && qb) return false;
    c = 3;
  } else if (king == SquareB7 || king == SquareB8) {
    c = (f ? 1 : 0) + (king == behind ? 3 : 2);
  } else if (king == SquareD7 || king == SquareD8) {
    c = 4 + (king == behind ? 1 : 0) - (f ? 0 : 1);
  } else if (king == SquareC8) {
    c = f ? 5 : 4;
  } else if ((king == SquareE7 || king == SquareE8) && queen != SquareC8 &&
             (!f || square_file(queen) == FileD)) {
    c = 4;
  } else {
    return false;
  }
  return c < distance(opp_king, SquareC8);
}

bool draw_kpkr(const int list[], bool opp_to_move) {
  int king = list[0], pawn = list[1], opp_king = list[2], rook = list[3];
  bool f = opp_to_move;
  int prom = prom_of(pawn);

  int d = distance(king, pawn);
  // A king not touching its pawn is accepted just two files away and within a rank of it, and with
  // the opponent to move the rook must also stand on the file between them.
  if (d != 1) {
    int rank_gap = square_rank(king) - square_rank(pawn);
    bool near_rank = rank_gap >= -1 && rank_gap <= 1;
    bool rook_between = square_file(rook) == (square_file(pawn) + square_file(king)) / 2;
    if (!(d == 2 && near_rank && (!f || rook_between))) return false;
  }

  // Counts the moves that king and pawn need to reach the promotion square, plus one if the king
  // occupies it and must step off.
  int n = distance(king, prom) + distance(pawn, prom) + (king == prom ? 1 : 0);
  // A king directly in front of its pawn costs a move to clear the way; on the rook file the rule
  // gives up.
  if (king == pawn + 16) {
    if (square_file(pawn) == FileA) return false;
    n++;
  }
  bool rook_idle = square_rank(rook) != Rank8 && square_file(rook) != square_file(pawn);
  // The race is held when the opposing king is farther away than the moves needed. Pawn c6, king
  // b6, rook h1 and the pawn's side to move give 4 - 1 - 1 = 2, so that king must be at least 3
  // from c8.
  return n - (rook_idle ? 1 : 0) - (f ? 0 : 1) < distance(opp_king, prom);
}

bool draw_krpkr(const int list[]) {
  int king = list[0], rook = list[1], pawn = list[2], opp_king = list[3], opp_rook = list[4];
  int prom = prom_of(pawn);

  // The pawn is on files a to d, so a higher file puts the defending rook on the wider wing. This
  // returns either way, before the rule below could accept the king as a blocker.
  if (opp_king == prom) return square_file(opp_rook) > square_file(pawn);
  if (square_file(opp_king) == square_file(pawn) && square_rank(opp_king) > square_rank(pawn))
    return true;
  if (rook == prom && square_rank(pawn) == Rank7 &&
      (opp_king == SquareG7 || opp_king == SquareH7) &&
      square_file(opp_rook) == square_file(pawn)) {
    // The pawn's king must be far enough away to give its pawn little help: at least 3 steps when
    // the defending rook is on the fourth rank or higher, 2 when it is lower.
    int needed = square_rank(opp_rook) >= Rank4 ? 3 : 2;
    if (distance(pawn, king) >= needed) return true;
  }
  return false;
}

void draw_init_list(int list[], int side, const board_t* board) {
  int opp = side ^ 1;
  int n = 0;
  // The tests index this fixed order: side's pieces, side's pawns, opponent's pieces, opponent's
  // pawns. Changing it would break the indices in every one of them.
  for (const int* sq = board->piece_list[side]; *sq != NoSquare; sq++) list[n++] = *sq;
  for (const int* sq = board->pawn_list[side]; *sq != NoSquare; sq++) list[n++] = *sq;
  for (const int* sq = board->piece_list[opp]; *sq != NoSquare; sq++) list[n++] = *sq;
  for (const int* sq = board->pawn_list[opp]; *sq != NoSquare; sq++) list[n++] = *sq;
  ASSERT(n < RecogListSize);
  list[n] = 0;

  int pawn = board->pawn_list[side][0];
  int mask = 0;
  // The file is mirrored by the first pawn of `side`, and the two flips combine: a black pawn on
  // h2 is 91, and 91 ^ 255 = 164, which is a7. The closing 0 is left unmirrored.
  if (pawn != NoSquare && square_file(pawn) >= FileE) mask ^= 15;
  if (side == SideBlack) mask ^= 240;
  if (mask != 0)
    for (int i = 0; i < n; i++) list[i] ^= mask;
}
