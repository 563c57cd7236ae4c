#include "movegen/move_gen.h"

#include "board/bitboard.h"
#include "board/move.h"
#include "board/move_do.h"

namespace {

// A pawn move; onto the last rank it becomes the four promotions, queen first.
inline void add_pawn_move(list_t* list, int from, int to) {
  if (SquareIsPromote[to]) {
    const int move = move_make(from, to);
    list_add(list, move | MovePromoteQueen);
    list_add(list, move | MovePromoteKnight);
    list_add(list, move | MovePromoteRook);
    list_add(list, move | MovePromoteBishop);
  } else {
    list_add(list, move_make(from, to));
  }
}

inline void add_promotions(list_t* list, int from, int to) {
  const int move = move_make(from, to);
  list_add(list, move | MovePromoteQueen);
  list_add(list, move | MovePromoteKnight);
  list_add(list, move | MovePromoteRook);
  list_add(list, move | MovePromoteBishop);
}

// Would the king of `side` be attacked once the en-passant capture from `from` to `to` is
// made? The capture is played on a scratch copy of the square array, since it empties two
// squares of one rank at once, which no pin test sees.
bool ep_leaves_king_attacked(const board_t* board, int from, int to, int side) {
  int square[SquareNb];
  for (int sq = 0; sq < SquareNb; sq++) square[sq] = board->square[sq];
  square[to] = square[from];
  square[from] = PieceEmpty;
  square[to ^ 16] = PieceEmpty;
  const int king = board_king(board, side);
  const int opp = side ^ 1;
  const int pawn = PawnMake[opp];
  const int behind = king - PawnMoveInc[opp];
  if (square[behind - 1] == pawn || square[behind + 1] == pawn) return true;
  for (const int* p = board->piece_list[opp]; *p != NoSquare; p++) {
    const int piece = square[*p];
    const int delta = king - *p;
    if ((delta_mask(delta) & piece) == 0) continue;
    const int inc = delta_inc_all(delta);
    int sq = *p + inc;
    while (sq != king && square[sq] == PieceEmpty) sq += inc;
    if (sq == king) return true;
  }
  return false;
}

// The knight's or king's targets from a square.
inline uint64_t step_targets(int piece, int from) {
  return (piece & KindKing) != 0 ? BitboardKing[SquareTo64[from]]
                                 : BitboardKnight[SquareTo64[from]];
}

// A move from `from` to every square of the set, lowest first.
inline void add_targets(list_t* list, int from, uint64_t targets) {
  for (; targets != 0; targets &= targets - 1) {
    list_add(list, move_make(from, SquareFrom64[bitboard_first(targets)]));
  }
}

// A slider's captures of the men in `targets` (its attack set's enemy men: at most one per
// line), in the order of its step list (BishopInc, RookInc, QueenInc). The lines are told
// apart by where their squares lie: below the piece's rank the south-west, south and
// south-east lines, then west and east on its rank, then north-west, north and north-east
// above it.
inline void add_slider_captures(list_t* list, int from, uint64_t targets) {
  const int sq = SquareTo64[from];
  const uint64_t below = (uint64_t(1) << (sq & 56)) - 1;
  const uint64_t rank = uint64_t(0xFF) << (sq & 56);
  const uint64_t above = ~(below | rank);
  const uint64_t west = BitboardFileA * ((1u << (sq & 7)) - 1);
  const uint64_t file = BitboardFileA << (sq & 7);
  const uint64_t east = ~(west | file);
  const uint64_t lines[8] = {below & west, below & file, below & east, rank & west,
                             rank & east,  above & west, above & file, above & east};
  for (int i = 0; i < 8; i++) add_targets(list, from, targets & lines[i]);
}

// The attack set of a bishop, rook or queen on a board square.
inline uint64_t slider_attacks(int piece, int from, uint64_t occupied) {
  const int sq = SquareTo64[from];
  uint64_t attacks = 0;
  if ((piece & KindBishop) != 0) attacks |= bitboard_bishop_attacks(sq, occupied);
  if ((piece & KindRook) != 0) attacks |= bitboard_rook_attacks(sq, occupied);
  return attacks;
}

}  // namespace

void add_moves(list_t* list, const board_t* board) {
  const int me = board->turn;
  const int opp_bit = colour_bit(me ^ 1);
  const int* square = board->square;

  for (const int* p = board->piece_list[me]; *p != NoSquare; p++) {
    const int from = *p;
    const int piece = square[from];
    if ((piece & KindSliderMask) != 0) {
      // Most of a slider's moves are quiet ones: the walk costs less than taking them
      // bit by bit from the attack set, line by line.
      for (const int* inc = PieceInc[piece]; *inc != 0; inc++) {
        int to = from + *inc;
        for (; square[to] == PieceEmpty; to += *inc) list_add(list, move_make(from, to));
        if ((square[to] & opp_bit) != 0) list_add(list, move_make(from, to));
      }
    } else {
      // The jump and step lists visit their targets in increasing square order, as the bits.
      add_targets(list, from, step_targets(piece, from) & ~board->colour_bb[me]);
    }
  }

  const int pawn_inc = PawnMoveInc[me];
  for (const int* p = board->pawn_list[me]; *p != NoSquare; p++) {
    const int from = *p;
    const int ahead = from + pawn_inc;
    if ((square[ahead - 1] & opp_bit) != 0) add_pawn_move(list, from, ahead - 1);
    if ((square[ahead + 1] & opp_bit) != 0) add_pawn_move(list, from, ahead + 1);
    if (square[ahead] == PieceEmpty) {
      add_pawn_move(list, from, ahead);
      if (square_rank_relative(from, me) == Rank2 && square[ahead + pawn_inc] == PieceEmpty) {
        list_add(list, move_make(from, ahead + pawn_inc));
      }
    }
  }
}

void add_captures(list_t* list, const board_t* board) {
  const int me = board->turn;
  const int opp_bit = colour_bit(me ^ 1);
  const int* square = board->square;
  const uint64_t enemy = board->colour_bb[me ^ 1];
  const uint64_t occupied = board_occupied(board);

  for (const int* p = board->piece_list[me]; *p != NoSquare; p++) {
    const int from = *p;
    const int piece = square[from];
    if ((piece & KindSliderMask) != 0) {
      // At most one capture per line; a single one needs no ordering.
      const uint64_t targets = slider_attacks(piece, from, occupied) & enemy;
      if ((targets & (targets - 1)) == 0) {
        if (targets != 0) list_add(list, move_make(from, SquareFrom64[bitboard_first(targets)]));
      } else {
        add_slider_captures(list, from, targets);
      }
    } else {
      add_targets(list, from, step_targets(piece, from) & enemy);
    }
  }

  // The pawns with a capture or a promotion, from the bitboards: the walk over the pawn
  // list, which keeps the generation order, stops once they are all done. A pawn attacks an
  // enemy man where an enemy pawn on the man's square would attack the pawn.
  const uint64_t pawns = board->piece_bb[WhitePawn12 + me];
  const uint64_t empty = ~occupied;
  const uint64_t promoting =
      me == SideWhite ? 0x00FF000000000000ull & (empty >> 8) : 0xFF00ull & (empty << 8);
  uint64_t active = pawns & (bitboard_pawn_attacks_west(enemy, me ^ 1) |
                             bitboard_pawn_attacks_east(enemy, me ^ 1) | promoting);
  const int pawn_inc = PawnMoveInc[me];
  for (const int* p = board->pawn_list[me]; active != 0; p++) {
    const int from = *p;
    const uint64_t bit = bitboard_of(from);
    if ((active & bit) == 0) continue;
    active ^= bit;
    const int ahead = from + pawn_inc;
    if ((square[ahead - 1] & opp_bit) != 0) add_pawn_move(list, from, ahead - 1);
    if ((square[ahead + 1] & opp_bit) != 0) add_pawn_move(list, from, ahead + 1);
    if (square_rank_relative(from, me) == Rank7 && square[ahead] == PieceEmpty) {
      add_promotions(list, from, ahead);
    }
  }
}

void add_ep_captures(list_t* list, const board_t* board) {
  const int ep = board->ep_square;
  if (ep == NoSquare) return;
  const int me = board->turn;
  const int pawn = PawnMake[me];
  const int behind = ep - PawnMoveInc[me];
  if (board->square[behind + 1] == pawn)
    list_add(list, move_make(behind + 1, ep, MoveKindEnPassant));
  if (board->square[behind - 1] == pawn)
    list_add(list, move_make(behind - 1, ep, MoveKindEnPassant));
}

void gen_capture_list(list_t* list, const board_t* board) {
  list_clear(list);
  add_captures(list, board);
  add_ep_captures(list, board);
}

void gen_non_captures(list_t* list, const board_t* board) {
  list_clear(list);
  const int me = board->turn;
  const int* square = board->square;

  const uint64_t occupied = board_occupied(board);
  for (const int* p = board->piece_list[me]; *p != NoSquare; p++) {
    const int from = *p;
    const int piece = square[from];
    if ((piece & KindSliderMask) != 0) {
      for (const int* inc = PieceInc[piece]; *inc != 0; inc++) {
        for (int to = from + *inc; square[to] == PieceEmpty; to += *inc) {
          list_add(list, move_make(from, to));
        }
      }
    } else {
      add_targets(list, from, step_targets(piece, from) & ~occupied);
    }
  }

  const int pawn_inc = PawnMoveInc[me];
  for (const int* p = board->pawn_list[me]; *p != NoSquare; p++) {
    const int from = *p;
    const int rank = square_rank_relative(from, me);
    if (rank == Rank7) continue;  // its pushes are promotions, generated with the captures
    const int ahead = from + pawn_inc;
    if (square[ahead] != PieceEmpty) continue;
    list_add(list, move_make(from, ahead));
    if (rank == Rank2 && square[ahead + pawn_inc] == PieceEmpty) {
      list_add(list, move_make(from, ahead + pawn_inc));
    }
  }
}

namespace {

// The castle of right `index`, whose squares are empty, when the king passes no attacked
// square. Out of line: most calls of add_castle_moves stop at an occupied square, and
// stay cheap without the attack tests' frame.
[[gnu::noinline]] void add_castle_if_safe(list_t* list, const board_t* board, int index) {
  const int me = board->turn;
  for (const uint8_t* sq = board->castle_pass[index]; *sq != NoSquare; sq++) {
    if (square_attacked(board, me ^ 1, *sq)) return;
  }
  // A rook that shields the king along the first rank would leave its destination
  // attacked once it moves (a Chess960 case: an enemy rook on a1, this rook on b1).
  if (piece_pinned(board, board->castle_rook[index], me)) return;
  const int king = board_king(board, me);
  const int king_to = square_make(index % 2 == 1 ? FileC : FileG, square_rank(king));
  list_add(list, move_make(king, king_to, MoveKindCastle));
}

// Chess960 castles, over the squares that the FEN reader listed: the king goes to the g
// (c) file and the rook to the f (d) file, wherever they stand.
[[gnu::noinline]] void add_castle_moves_960(list_t* list, const board_t* board, int rights) {
  const int me = board->turn;
  for (int wing = 0; wing < 2; wing++) {
    if ((rights & (1 << wing)) == 0) continue;
    const int index = castle_index(me, wing == 1);
    bool empty = true;
    for (const uint8_t* sq = board->castle_empty[index]; *sq != NoSquare && empty; sq++) {
      empty = board->square[*sq] == PieceEmpty;
    }
    if (empty) add_castle_if_safe(list, board, index);
  }
}

}  // namespace

// Out of line: its callers are hot loops, and most positions have no castle to add.
// King-side first. The king's destination is left to the legality test, as for any king
// move.
[[gnu::noinline]] void add_castle_moves(list_t* list, const board_t* board) {
  const int me = board->turn;
  const int rights = board->castle_rights >> (2 * me) & 3;
  if (rights == 0) return;
  if (board->castle_custom) {
    add_castle_moves_960(list, board, rights);
    return;
  }
  // Standard chess: the king on e1 (e8) and the rooks in the corners. The fixed squares
  // are tested here directly, which perft finds quicker than walking the lists.
  const int* square = board->square;
  const int rank_offset = me == SideWhite ? 0 : SquareA8 - SquareA1;  // to the side's first rank
  const int opp = me ^ 1;
  if ((rights & 1) != 0 && square[SquareF1 + rank_offset] == PieceEmpty &&
      square[SquareG1 + rank_offset] == PieceEmpty &&
      !square_attacked(board, opp, SquareF1 + rank_offset)) {
    list_add(list, move_make(SquareE1 + rank_offset, SquareG1 + rank_offset, MoveKindCastle));
  }
  if ((rights & 2) != 0 && square[SquareD1 + rank_offset] == PieceEmpty &&
      square[SquareC1 + rank_offset] == PieceEmpty &&
      square[SquareB1 + rank_offset] == PieceEmpty &&
      !square_attacked(board, opp, SquareD1 + rank_offset)) {
    list_add(list, move_make(SquareE1 + rank_offset, SquareC1 + rank_offset, MoveKindCastle));
  }
}

bool add_piece_moves(list_t* list, int to, const board_t* board, bool legal, bool stop) {
  const int me = board->turn;
  for (const int* p = board->piece_list[me] + 1; *p != NoSquare; p++) {
    const int from = *p;
    if (!piece_attack(board, board->square[from], from, to)) continue;
    if (legal && piece_pinned(board, from, me)) continue;
    if (stop) return true;
    list_add(list, move_make(from, to));
  }
  return false;
}

bool gen_evasions(list_t* list, const board_t* board, const attack_t* attack, bool legal,
                  bool stop) {
  list_clear(list);
  const int me = board->turn;
  const int opp = me ^ 1;
  const int opp_bit = colour_bit(opp);
  const int* square = board->square;
  const int king = board_king(board, me);
  const int checker = attack->checker_square[0];
  const int checker_inc = attack->checker_inc[0];

  // King moves, except straight away from a sliding checker along its line.
  for (const int* inc = KingInc; *inc != 0; inc++) {
    if (*inc == -attack->checker_inc[0] || *inc == -attack->checker_inc[1]) continue;
    const int to = king + *inc;
    const int target = square[to];
    if (target != PieceEmpty && (target & opp_bit) == 0) continue;
    if (legal && square_attacked(board, opp, to)) continue;
    if (stop) return true;
    list_add(list, move_make(king, to));
  }

  if (attack->checker_count > 1) return false;  // double check: only the king moves

  // Pawn captures of the checker.
  const int pawn = PawnMake[me];
  const int pawn_inc = PawnMoveInc[me];
  const int behind = checker - pawn_inc;
  const int pawn_froms[2] = {behind + 1, behind - 1};
  for (const int from : pawn_froms) {
    if (square[from] != pawn) continue;
    if (legal && piece_pinned(board, from, me)) continue;
    if (stop) return true;
    add_pawn_move(list, from, checker);
  }

  // En-passant capture of a checking pawn that has just made its double step. Two pawns
  // leave one rank at once here, so legality is settled by playing the capture.
  const int ep = board->ep_square;
  if (ep != NoSquare && checker == (ep ^ 16)) {
    const int ep_behind = ep - pawn_inc;
    const int ep_froms[2] = {ep_behind + 1, ep_behind - 1};
    for (const int from : ep_froms) {
      if (square[from] != pawn) continue;
      if (legal && ep_leaves_king_attacked(board, from, ep, me)) continue;
      if (stop) return true;
      list_add(list, move_make(from, ep, MoveKindEnPassant));
    }
  }

  // Piece captures of the checker.
  if (add_piece_moves(list, checker, board, legal, stop) && stop) return true;

  // Interpositions on the line of a sliding checker, from the king outward.
  if (checker_inc != 0) {
    for (int to = king + checker_inc; to != checker; to += checker_inc) {
      const int from = to - pawn_inc;
      if (square[from] == pawn) {
        if (!legal || !piece_pinned(board, from, me)) {
          if (stop) return true;
          add_pawn_move(list, from, to);
        }
      } else if (square[from] == PieceEmpty && square_rank_relative(to, me) == Rank4 &&
                 square[from - pawn_inc] == pawn) {
        if (!legal || !piece_pinned(board, from - pawn_inc, me)) {
          if (stop) return true;
          list_add(list, move_make(from - pawn_inc, to));
        }
      }
      if (add_piece_moves(list, to, board, legal, stop) && stop) return true;
    }
  }
  return false;
}

void gen_legal_moves(list_t* list, board_t* board) {
  attack_t attack;
  attack_set(&attack, board);
  if (attack_is_check(&attack)) {
    gen_evasions(list, board, &attack, true, false);
    return;
  }
  list_clear(list);
  add_moves(list, board);
  add_ep_captures(list, board);
  add_castle_moves(list, board);
  // The same test as pseudo_is_legal, with the pins found once for the whole list.
  // The origin's 64-index is read straight from the move's bits: most moves are of a man
  // that is neither the king nor pinned, and need nothing else.
  const int me = board->turn;
  const int king = board_king(board, me);
  const int king64 = SquareTo64[king];
  const uint64_t pinned = pinned_bitboard(board, me);
  int kept = 0;
  for (int i = 0; i < list->count; i++) {
    const int move = list->moves[i];
    const int from64 = move_from64(move);
    bool legal;
    if (move_is_en_passant(move)) {
      legal = pseudo_is_legal(move, board);
    } else if (from64 == king64) {
      legal = !square_attacked(board, me ^ 1, move_to(move));
    } else {
      legal = ((pinned >> from64) & 1) == 0 ||
              delta_inc_line(king - move_to(move)) == delta_inc_line(king - move_from(move));
    }
    if (legal) list->moves[kept++] = static_cast<uint16_t>(move);
  }
  list->count = kept;
}

namespace {

// The squares a pawn of `side` on the 64-index squares of `pawns` reaches: pushes onto
// empty squares (the double step from its second rank) and captures of enemy men. Each
// target is counted once per pawn that reaches it by one kind of move, so the four sets
// are kept apart and counted separately; promotions count four moves each.
int count_pawn_moves(uint64_t pawns, int side, uint64_t empty, uint64_t enemy) {
  const uint64_t last_rank = side == SideWhite ? 0xFF00000000000000ull : 0xFFull;
  uint64_t push, twice;
  if (side == SideWhite) {
    push = (pawns << 8) & empty;
    twice = ((push & 0xFF0000ull) << 8) & empty;
  } else {
    push = (pawns >> 8) & empty;
    twice = ((push & 0xFF0000000000ull) >> 8) & empty;
  }
  const uint64_t west = bitboard_pawn_attacks_west(pawns, side) & enemy;
  const uint64_t east = bitboard_pawn_attacks_east(pawns, side) & enemy;
  const int count = bitboard_count(push & ~last_rank) + bitboard_count(twice) +
                    bitboard_count(west & ~last_rank) + bitboard_count(east & ~last_rank);
  const int promotions = bitboard_count(push & last_rank) + bitboard_count(west & last_rank) +
                         bitboard_count(east & last_rank);
  return count + 4 * promotions;
}

}  // namespace

int count_legal_moves(board_t* board) {
  list_t list;
  attack_t attack;
  attack_set(&attack, board);
  if (attack_is_check(&attack)) {
    gen_evasions(&list, board, &attack, true, false);
    return list.count;
  }
  const int me = board->turn;
  const int opp = me ^ 1;
  const int king = board_king(board, me);
  const int k = SquareTo64[king];
  const uint64_t own = board->colour_bb[me];
  const uint64_t enemy = board->colour_bb[opp];
  const uint64_t occupied = own | enemy;
  const uint64_t pinned = pinned_bitboard(board, me);
  int count = 0;

  // A pinned man keeps to the squares of the ray from its king through it.
  for (const int* p = board->piece_list[me] + 1; *p != NoSquare; p++) {
    const int sq = SquareTo64[*p];
    const int piece = board->square[*p];
    uint64_t targets =
        (piece & KindSliderMask) != 0 ? slider_attacks(piece, *p, occupied) : BitboardKnight[sq];
    targets &= ~own;
    if (((pinned >> sq) & 1) != 0) targets &= BitboardBetween[k][sq] | BitboardBeyond[k][sq];
    count += bitboard_count(targets);
  }

  const uint64_t pawns = board->piece_bb[WhitePawn12 + me];
  count += count_pawn_moves(pawns & ~pinned, me, ~occupied, enemy);
  for (uint64_t b = pawns & pinned; b != 0; b &= b - 1) {
    const int sq = bitboard_first(b);
    const uint64_t ray = BitboardBetween[k][sq] | BitboardBeyond[k][sq];
    count += count_pawn_moves(b & -b, me, ~occupied & ray, enemy & ray);
  }

  for (uint64_t b = BitboardKing[k] & ~own; b != 0; b &= b - 1) {
    if (!square_attacked(board, opp, SquareFrom64[bitboard_first(b)])) count++;
  }

  // The rare moves go through the generator and the legality test of gen_legal_moves.
  list_clear(&list);
  add_ep_captures(&list, board);
  for (int i = 0; i < list.count; i++) count += pseudo_is_legal(list.moves[i], board) ? 1 : 0;
  list_clear(&list);
  add_castle_moves(&list, board);
  for (int i = 0; i < list.count; i++) {
    if (!square_attacked(board, opp, move_to(list.moves[i]))) count++;
  }
  return count;
}

void gen_checking_moves(list_t* list, board_t* board) {
  list_clear(list);
  const int me = board->turn;
  const int opp = me ^ 1;
  const int* square = board->square;
  const int king = board_king(board, opp);
  const int pawn_inc = PawnMoveInc[me];
  const int my_bit = colour_bit(me);

  // Blockers: men of mine that alone stand between one of my sliders and the enemy king.
  // At most one per line through the king.
  int blockers[8 + 1];
  int blocker_count = 0;
  for (const int* p = board->piece_list[me] + 1; *p != NoSquare; p++) {
    const int from = *p;
    const int delta = king - from;
    if ((delta_mask(delta) & square[from]) == 0) continue;
    const int inc = delta_inc_line(delta);
    if (inc == 0) continue;
    int sq = from + inc;
    while (square[sq] == PieceEmpty) sq += inc;
    if ((square[sq] & my_bit) == 0) continue;
    int next = sq + inc;
    while (square[next] == PieceEmpty) next += inc;
    if (next == king && blocker_count < 8) blockers[blocker_count++] = sq;
  }
  blockers[blocker_count] = NoSquare;

  // Discovered checks: the blocker steps off the line (sliders anywhere).
  for (int b = 0; b < blocker_count; b++) {
    const int from = blockers[b];
    const int piece = square[from];
    const int line = delta_inc_line(king - from);
    if (piece_is_pawn(piece)) {
      const int rank = square_rank_relative(from, me);
      if (rank == Rank7) continue;
      const int to = from + pawn_inc;
      if (square[to] == PieceEmpty && delta_inc_line(king - to) != line) {
        list_add(list, move_make(from, to));
        if (rank == Rank2 && square[to + pawn_inc] == PieceEmpty) {
          list_add(list, move_make(from, to + pawn_inc));
        }
      }
    } else if ((piece & KindSliderMask) != 0) {
      for (const int* inc = PieceInc[piece]; *inc != 0; inc++) {
        for (int to = from + *inc; square[to] == PieceEmpty; to += *inc) {
          list_add(list, move_make(from, to));
        }
      }
    } else {
      for (const int* inc = PieceInc[piece]; *inc != 0; inc++) {
        const int to = from + *inc;
        if (square[to] == PieceEmpty && delta_inc_line(king - to) != line) {
          list_add(list, move_make(from, to));
        }
      }
    }
  }

  // Direct checks by pieces that are not blockers. The empty squares from which a bishop
  // or a rook would attack the king are those its own attack sets from the king's square
  // reach; a piece none of whose moves lands there is passed over without a walk.
  const int king64 = SquareTo64[king];
  const uint64_t occupied = board_occupied(board);
  const uint64_t empty = ~occupied;
  const uint64_t diagonal_checks = bitboard_bishop_attacks(king64, occupied) & empty;
  const uint64_t straight_checks = bitboard_rook_attacks(king64, occupied) & empty;
  const uint64_t knight_checks = BitboardKnight[king64] & empty;
  for (const int* p = board->piece_list[me] + 1; *p != NoSquare; p++) {
    const int from = *p;
    bool blocker = false;
    for (int b = 0; b < blocker_count; b++) blocker |= blockers[b] == from;
    if (blocker) continue;
    const int piece = square[from];
    if ((piece & KindSliderMask) != 0) {
      const uint64_t checks = ((piece & KindBishop) != 0 ? diagonal_checks : 0) |
                              ((piece & KindRook) != 0 ? straight_checks : 0);
      if ((slider_attacks(piece, from, occupied) & checks) == 0) continue;
      for (const int* inc = PieceInc[piece]; *inc != 0; inc++) {
        for (int to = from + *inc; square[to] == PieceEmpty; to += *inc) {
          if ((checks & bitboard_of(to)) != 0) list_add(list, move_make(from, to));
        }
      }
    } else {
      if ((BitboardKnight[SquareTo64[from]] & knight_checks) == 0) continue;
      for (const int* inc = PieceInc[piece]; *inc != 0; inc++) {
        const int to = from + *inc;
        if (square[to] == PieceEmpty && (delta_mask(king - to) & KindKnight) != 0) {
          list_add(list, move_make(from, to));
        }
      }
    }
  }

  // Direct checks by pawn pushes (blockers included).
  const int pawn = PawnMake[me];
  const int pawn_targets[2] = {king - pawn_inc + 1, king - pawn_inc - 1};
  for (const int to : pawn_targets) {
    const int one = to - pawn_inc;
    const int two = one - pawn_inc;
    if (square[one] == pawn) {
      if (square[to] == PieceEmpty) list_add(list, move_make(one, to));
    } else if (square[two] == pawn && square_rank_relative(two, me) == Rank2 &&
               square[one] == PieceEmpty && square[to] == PieceEmpty) {
      list_add(list, move_make(two, to));
    }
  }

  // Castles that check, found by playing them.
  list_t castles;
  list_clear(&castles);
  add_castle_moves(&castles, board);
  for (int i = 0; i < castles.count; i++) {
    const int move = castles.moves[i];
    undo_t undo;
    move_do(board, move, &undo);
    const bool check = square_attacked(board, me, board_king(board, opp));
    move_undo(board, move, &undo);
    if (check) list_add(list, move);
  }
}
