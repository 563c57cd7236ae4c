/*
 * Builds, checks and queries a board. The square array is the source from which
 * board_init_list_checked derives the piece and pawn lists, counts, bitboards, piece-square sums
 * and hash keys, refusing positions that break its limits. board_is_ok derives the same data again
 * and compares, so a field that moves update wrongly shows up there. The rest works on the
 * finished state: board_equal compares two boards, board_repeated and board_trim_history use the
 * key stack together with the half-move clock, and board_attackers reads the bitboards.
 */
#include "board/board.h"

#include <cstring>

#include "base/system.h"
#include "base/util.h"
#include "board/bitboard.h"
#include "board/hash.h"
#include "board/move_do.h"

// Indexed by the 12-kind piece code, the 64-index square and the game stage. The boards keep
// running sums of these values, so changing the table after a board is set up leaves its sums
// stale and makes board_is_ok fail.
int16_t Pst[12][64][StageNb];

const char StartFen[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

namespace {

[[noreturn]] void illegal_position() { my_fatal("board_init_list(): illegal position\n"); }

// Pieces beyond a side's initial set must have come from promotions, each of which cost a
// pawn. Positions that break this could hold more pseudo-legal moves than a move list has
// room for (fifteen queens, say), so they are refused like any other impossible position.
bool material_is_possible(const board_t* board, int side) {
  const int* count = board->type_count;
  int promoted = 0;
  const int extra[4][2] = {
      {WhiteKnight12, 2}, {WhiteBishop12, 2}, {WhiteRook12, 2}, {WhiteQueen12, 1}};
  for (int i = 0; i < 4; i++) {
    // The 12-kind codes of one piece type are neighbours, white first, so adding `side` picks the
    // right colour.
    const int n = count[extra[i][0] + side];
    if (n > extra[i][1]) promoted += n - extra[i][1];
  }
  // Three knights and two queens make two promotions, so at most six pawns may remain.
  return promoted <= 8 - board->pawn_count[side];
}

// Number of men of `side` that attack `square`.
int attacker_count(const board_t* board, int side, int square) {
  return bitboard_count(board_attackers(board, side, square));
}

}  // namespace

int board_outer_rook(const board_t* board, int side, int king, bool queenside) {
  const int rook = PieceWR + side;
  const int first_rank = side == SideWhite ? Rank1 : Rank8;
  const int step = queenside ? 1 : -1;
  // Scans from the corner toward the king, so of two rooks on the same side the outer one is
  // returned. The king must stand on this first rank, because only a rook or the king's square
  // ends the scan.
  for (int sq = square_make(queenside ? FileA : FileH, first_rank); sq != king; sq += step) {
    if (board->square[sq] == rook) return sq;
  }
  return NoSquare;
}

namespace {

// Every castling right held has its king and rook on the side's first rank, the rook on
// the right's side of the king, and the masks drop the right when either of them moves.
bool castling_is_ok(const board_t* board) {
  for (int i = 0; i < 4; i++) {
    const int right = 1 << i;
    if ((board->castle_rights & right) == 0) continue;
    // Rights come in pairs per side, kingside first: bits 0 and 1 belong to White, bits 2 and 3 to
    // Black. Thus i / 2 is the side and an odd i means queenside.
    const int side = i / 2;
    const int first_rank = side == SideWhite ? Rank1 : Rank8;
    const int king = board_king(board, side);
    const int rook = board->castle_rook[i];
    // The square is tested first because it is used as an index right after.
    if (!square_is_ok(rook) || board->square[rook] != PieceWR + side) return false;
    if (square_rank(king) != first_rank || square_rank(rook) != first_rank) return false;
    // A queenside rook has to stand on a lower file than the king, a kingside rook on a higher
    // one.
    if ((square_file(rook) < square_file(king)) != (i % 2 == 1)) return false;
    // The table that moves read (the standard one knows only e-file kings and corner rooks).
    const int king_kept = board->castle_custom ? board->castle_mask[king] : CastleMask[king];
    const int rook_kept = board->castle_custom ? board->castle_mask[rook] : CastleMask[rook];
    // The bit of this right must be clear in the mask entries of both squares, or the right would
    // outlive a move of the king or rook.
    if ((king_kept & right) != 0 || (rook_kept & right) != 0) return false;
  }
  return true;
}

}  // namespace

void board_init_list(board_t* board) {
  if (!board_init_list_checked(board)) illegal_position();
}

// Expects the squares, side to move, castling data, en passant square and half-move clock to be
// set, and derives the rest. The order matters: the lists come first because the sums walk them,
// and the check tests at the end need the kings and bitboards. When it returns false the derived
// fields may be only partly filled, so the board must not be used.
bool board_init_list_checked(board_t* board) {
  for (int sq = 0; sq < SquareNb; sq++) board->list_index[sq] = -1;
  for (int side = SideWhite; side <= SideBlack; side++) {
    for (int i = 0; i < 32; i++) board->piece_list[side][i] = NoSquare;
    for (int i = 0; i < 16; i++) board->pawn_list[side][i] = NoSquare;
  }
  board->total_count = 0;
  for (int i = 0; i < 16; i++) board->type_count[i] = 0;

  for (int side = SideWhite; side <= SideBlack; side++) {
    // Pieces in board order, then a stable sort by decreasing kind puts the king first.
    int n = 0;
    for (int i = 0; i < 64; i++) {
      const int sq = SquareFrom64[i];
      const int piece = board->square[sq];
      if (piece == PieceEmpty) continue;
      // Tested before the piece code is used to look up its colour and kind.
      if (!piece_is_ok(piece)) return false;
      if (piece_colour(piece) != side || piece_is_pawn(piece)) continue;
      // Sixteen is a side's full set, so a seventeenth piece makes the position impossible.
      if (n >= 16) return false;
      board->piece_list[side][n] = sq;
      board->list_index[sq] = n;
      n++;
      board->total_count++;
      board->type_count[PieceTo12[piece]]++;
    }
    // Exactly one king per side: the sort below relies on it to put the king at index 0, and the
    // check tests need a king to look at.
    if (board->type_count[WhiteKing12 + side] != 1) return false;
    board->piece_list[side][n] = NoSquare;
    board->piece_count[side] = n;
    int* list = board->piece_list[side];
    // Insertion sort. The strict comparison keeps men of equal kind in board order, so a rook on
    // a1 stays ahead of one on h1. list_index is rewritten with each shift, keeping it the inverse
    // of the list.
    for (int i = 1; i < n; i++) {
      const int sq = list[i];
      const int order = PieceOrder[board->square[sq]];
      int j = i;
      for (; j > 0 && PieceOrder[board->square[list[j - 1]]] < order; j--) {
        list[j] = list[j - 1];
        board->list_index[list[j]] = j;
      }
      list[j] = sq;
      board->list_index[sq] = j;
    }

    for (int file = 0; file < 16; file++) board->pawn_file_bits[side][file] = 0;
    int pawns = 0;
    for (int i = 0; i < 64; i++) {
      const int sq = SquareFrom64[i];
      if (board->square[sq] != PawnMake[side]) continue;
      // Refuses a ninth pawn before it is stored, and pawns on a promotion rank.
      if (pawns >= 8 || SquareIsPromote[sq]) return false;
      board->pawn_list[side][pawns] = sq;
      board->list_index[sq] = pawns;
      pawns++;
      board->total_count++;
      board->type_count[PieceTo12[PawnMake[side]]]++;
      // Each file holds a bit set of ranks seen from the pawn's own side, so a white pawn on e2
      // and a black one on e7 both set bit 1.
      board->pawn_file_bits[side][square_file(sq)] |= 1 << (square_rank_relative(sq, side) - Rank1);
    }
    board->pawn_list[side][pawns] = NoSquare;
    board->pawn_count[side] = pawns;
    // Pieces and pawns each passed their own limit, but twelve pieces and eight pawns would still
    // be twenty men.
    if (n + pawns > 16) return false;
    if (!material_is_possible(board, side)) return false;
  }

  board->capture_square = NoSquare;

  // Bit i stands for SquareFrom64[i], and each man is entered once by kind and once by colour.
  for (int i = 0; i < 12; i++) board->piece_bb[i] = 0;
  board->colour_bb[SideWhite] = board->colour_bb[SideBlack] = 0;
  for (int i = 0; i < 64; i++) {
    const int piece = board->square[SquareFrom64[i]];
    if (piece == PieceEmpty) continue;
    board->piece_bb[PieceTo12[piece]] |= uint64_t(1) << i;
    board->colour_bb[piece_colour(piece)] |= uint64_t(1) << i;
  }

  // Both sides are added into one sum without a sign change, so any difference between the colours
  // has to come from the table entries.
  board->pst_opening = 0;
  board->pst_endgame = 0;
  for (int side = SideWhite; side <= SideBlack; side++) {
    for (const int* p = board->piece_list[side]; *p != NoSquare; p++) {
      const int16_t* v = Pst[PieceTo12[board->square[*p]]][SquareTo64[*p]];
      board->pst_opening += v[Opening];
      board->pst_endgame += v[Endgame];
    }
  }
  for (int side = SideWhite; side <= SideBlack; side++) {
    for (const int* p = board->pawn_list[side]; *p != NoSquare; p++) {
      const int16_t* v = Pst[PieceTo12[board->square[*p]]][SquareTo64[*p]];
      board->pst_opening += v[Opening];
      board->pst_endgame += v[Endgame];
    }
  }

  // One zero key per ply of the half-move clock, so that the repetition test, which looks
  // back that far, reads only defined entries; a zero stands for no earlier position.
  if (board->halfmove_clock < 0) board->halfmove_clock = 0;
  // The limit also bounds the loop that fills the key stack below. A clock of 7 gives seven zero
  // keys and a stack size of 7.
  if (board->halfmove_clock > HalfmoveClockMax) board->halfmove_clock = HalfmoveClockMax;
  for (int i = 0; i < board->halfmove_clock; i++) board->key_stack[i] = 0;
  board->key_stack_size = board->halfmove_clock;

  // Computed once the squares, lists and counts are final; board_is_ok compares the stored keys
  // with the same three functions.
  board->key = hash_key(board);
  board->pawn_key = hash_pawn_key(board);
  board->material_key = hash_material_key(board);

  // The side not to move must not be in check; the side to move may be, by at most two
  // men, which is all that the check record (and chess) allows.
  const int me = board->turn;
  // If the side to move already attacks the other king, the last move left that king in check,
  // which is illegal.
  if (attacker_count(board, me, board_king(board, me ^ 1)) != 0) return false;
  if (attacker_count(board, me ^ 1, board_king(board, me)) > 2) return false;
  return true;
}

// Changes nothing and returns false at the first mismatch. Values that later steps use as indexes
// or bounds are tested before those steps, so the order of the blocks should be kept.
bool board_is_ok(const board_t* board) {
  if (!colour_is_ok(board->turn)) return false;
  if (board->castle_rights < 0 || board->castle_rights > RightAll) return false;
  if (board->castle_notation != CastleNotationKQkq && board->castle_notation != CastleNotationFiles)
    return false;
  // board_repeated looks back as many plies as the clock says, so the stack must hold at least
  // that many keys.
  if (board->halfmove_clock < 0 || board->key_stack_size < board->halfmove_clock) return false;
  if (board->key_stack_size > KeyStackCapacity) return false;
  for (int sq = 0; sq < SquareNb; sq++) {
    const int piece = board->square[sq];
    if (!square_is_ok(sq)) {
      // Border slots must still hold the border code and belong to no list.
      if (piece != PieceBorder || board->list_index[sq] != -1) return false;
    } else if (piece == PieceEmpty) {
      if (board->list_index[sq] != -1) return false;
    } else if (!piece_is_ok(piece)) {
      return false;
    } else {
      const int side = piece_colour(piece);
      const int index = board->list_index[sq];
      const int* list = piece_is_pawn(piece) ? board->pawn_list[side] : board->piece_list[side];
      const int size = piece_is_pawn(piece) ? board->pawn_count[side] : board->piece_count[side];
      // From board to list: each man must be found in its list at the index recorded for its
      // square.
      if (index < 0 || index >= size || list[index] != sq) return false;
    }
  }
  int type_count[16] = {0};
  int total = 0;
  for (int side = SideWhite; side <= SideBlack; side++) {
    const int n = board->piece_count[side];
    if (n < 1 || n > 16 || board->piece_list[side][n] != NoSquare) return false;
    if (board->square[board->piece_list[side][0]] != PieceWK + side) return false;
    for (int i = 0; i < n; i++) {
      const int sq = board->piece_list[side][i];
      // From list to board: a square listed twice fails here, because list_index can match only
      // one of the two positions.
      if (!square_is_ok(sq) || board->list_index[sq] != i) return false;
      const int piece = board->square[sq];
      if (piece_colour(piece) != side || piece_is_pawn(piece)) return false;
      // Kinds must not increase along the list, the order that the sort in board_init_list_checked
      // sets up.
      if (i > 0 && PieceOrder[board->square[board->piece_list[side][i - 1]]] < PieceOrder[piece])
        return false;
      type_count[PieceTo12[piece]]++;
      total++;
    }
    const int pawns = board->pawn_count[side];
    if (pawns < 0 || pawns > 8 || board->pawn_list[side][pawns] != NoSquare) return false;
    int file_bits[16] = {0};
    for (int i = 0; i < pawns; i++) {
      const int sq = board->pawn_list[side][i];
      if (!square_is_ok(sq) || board->square[sq] != PawnMake[side]) return false;
      if (board->list_index[sq] != i || SquareIsPromote[sq]) return false;
      file_bits[square_file(sq)] |= 1 << (square_rank_relative(sq, side) - Rank1);
      type_count[PieceTo12[PawnMake[side]]]++;
      total++;
    }
    for (int f = 0; f < 16; f++) {
      if (file_bits[f] != board->pawn_file_bits[side][f]) return false;
    }
  }
  if (total != board->total_count) return false;
  for (int i = 0; i < 16; i++) {
    if (type_count[i] != board->type_count[i]) return false;
  }
  // The en passant square must be empty, with the pawn that just passed it one step back as the
  // side to move sees it: with White to move and e6 set, a black pawn has to stand on e5.
  if (board->ep_square != NoSquare) {
    const int ep = board->ep_square;
    if (!square_is_ok(ep) || board->square[ep] != PieceEmpty) return false;
    const int pawn = ep - PawnMoveInc[board->turn];
    if (board->square[pawn] != PawnMake[board->turn ^ 1]) return false;
  }
  uint64_t piece_bb[12] = {0};
  uint64_t colour_bb[2] = {0, 0};
  for (int i = 0; i < 64; i++) {
    const int piece = board->square[SquareFrom64[i]];
    if (piece == PieceEmpty) continue;
    piece_bb[PieceTo12[piece]] |= uint64_t(1) << i;
    colour_bb[piece_colour(piece)] |= uint64_t(1) << i;
  }
  for (int i = 0; i < 12; i++) {
    if (piece_bb[i] != board->piece_bb[i]) return false;
  }
  if (colour_bb[0] != board->colour_bb[0] || colour_bb[1] != board->colour_bb[1]) return false;
  int opening = 0;
  int endgame = 0;
  // Summed over the squares instead of the lists, so that the result does not depend on the
  // structures being checked.
  for (int i = 0; i < 64; i++) {
    const int sq = SquareFrom64[i];
    const int piece = board->square[sq];
    if (piece == PieceEmpty) continue;
    opening += Pst[PieceTo12[piece]][i][Opening];
    endgame += Pst[PieceTo12[piece]][i][Endgame];
  }
  if (opening != board->pst_opening || endgame != board->pst_endgame) return false;
  // Runs after the lists have passed, because it looks up the king of each side that holds a
  // right.
  if (!castling_is_ok(board)) return false;
  if (board->key != hash_key(board)) return false;
  if (board->pawn_key != hash_pawn_key(board)) return false;
  if (board->material_key != hash_material_key(board)) return false;
  return true;
}

// Compares field by field instead of the whole struct, since unused ends of the lists and of the
// key stack may differ between equal boards.
bool board_equal(const board_t* a, const board_t* b) {
  if (std::memcmp(a->square, b->square, sizeof a->square) != 0) return false;
  if (std::memcmp(a->list_index, b->list_index, sizeof a->list_index) != 0) return false;
  // Lists up to their terminators: what lies beyond is never read.
  for (int side = SideWhite; side <= SideBlack; side++) {
    if (a->piece_count[side] != b->piece_count[side]) return false;
    if (a->pawn_count[side] != b->pawn_count[side]) return false;
    // The counts were found equal above, so one bound serves both lists; `<=` includes the
    // terminator.
    for (int i = 0; i <= a->piece_count[side]; i++) {
      if (a->piece_list[side][i] != b->piece_list[side][i]) return false;
    }
    for (int i = 0; i <= a->pawn_count[side]; i++) {
      if (a->pawn_list[side][i] != b->pawn_list[side][i]) return false;
    }
  }
  if (a->total_count != b->total_count) return false;
  if (std::memcmp(a->type_count, b->type_count, sizeof a->type_count) != 0) return false;
  if (std::memcmp(a->pawn_file_bits, b->pawn_file_bits, sizeof a->pawn_file_bits) != 0)
    return false;
  if (a->turn != b->turn || a->castle_rights != b->castle_rights) return false;
  if (std::memcmp(a->castle_rook, b->castle_rook, sizeof a->castle_rook) != 0) return false;
  if (a->castle_notation != b->castle_notation || a->castle_custom != b->castle_custom)
    return false;
  if (std::memcmp(a->castle_mask, b->castle_mask, sizeof a->castle_mask) != 0) return false;
  if (std::memcmp(a->castle_empty, b->castle_empty, sizeof a->castle_empty) != 0) return false;
  if (std::memcmp(a->castle_pass, b->castle_pass, sizeof a->castle_pass) != 0) return false;
  if (a->ep_square != b->ep_square || a->halfmove_clock != b->halfmove_clock) return false;
  if (a->key_stack_size != b->key_stack_size || a->capture_square != b->capture_square)
    return false;
  if (a->pst_opening != b->pst_opening || a->pst_endgame != b->pst_endgame) return false;
  if (a->key != b->key || a->pawn_key != b->pawn_key || a->material_key != b->material_key)
    return false;
  if (std::memcmp(a->piece_bb, b->piece_bb, sizeof a->piece_bb) != 0) return false;
  if (std::memcmp(a->colour_bb, b->colour_bb, sizeof a->colour_bb) != 0) return false;
  // Only the used part of the stack counts, and both sizes are known to be equal here.
  for (int i = 0; i < a->key_stack_size; i++) {
    if (a->key_stack[i] != b->key_stack[i]) return false;
  }
  return true;
}

bool board_repeated(const board_t* board) {
  const int h = board->halfmove_clock;
  // Pieces need at least four plies to return: each side moves away and back.
  if (h < 4) return false;
  const int n = board->key_stack_size;
  // Keeps the smallest index, n - 2 * (h / 2), from going below zero.
  ASSERT(n >= h);
  // Steps back two plies at a time because only those positions have the same side to move. With h
  // = 7 and n = 20 it reads entries 16 and 14. One earlier occurrence is enough for true.
  for (int k = 2; k <= h / 2; k++) {
    if (board->key_stack[n - 2 * k] == board->key) return true;
  }
  return false;
}

void board_trim_history(board_t* board) {
  if (board->halfmove_clock > HalfmoveClockMax) board->halfmove_clock = HalfmoveClockMax;
  const int size = board->key_stack_size;
  // Trimming waits until the stack exceeds the limit, so usually nothing is moved.
  if (size <= KeyStackGameLimit) return;
  // The repetition test never reads further back than the half-move clock.
  const int keep = board->halfmove_clock;
  // Moves the newest keys to the front: with size 500 and a clock of 30, entries 470 to 499 become
  // 0 to 29. board_repeated indexes from the end, so it finds the same keys as before. memmove is
  // used because the ranges may overlap.
  std::memmove(board->key_stack, board->key_stack + (size - keep), keep * sizeof(uint64_t));
  board->key_stack_size = keep;
}

uint64_t board_attackers(const board_t* board, int side, int square) {
  ASSERT(square_is_ok(square));
  const int sq = SquareTo64[square];
  const uint64_t* bb = board->piece_bb;
  const uint64_t queens = bb[WhiteQueen12 + side];
  const uint64_t occupied = board_occupied(board);
  // Looks outward from the target square: a man attacks it exactly when the same kind of man on
  // the target would attack the man's square. Pawns attack in one direction only, so their set is
  // taken for the other side: a white pawn on d4 attacks e5 because a black pawn on e5 attacks d4.
  // Queens count on both slider lines. A slider behind another man is not included, while a pinned
  // man is.
  return (BitboardPawn[side ^ 1][sq] & bb[WhitePawn12 + side]) |
         (BitboardKnight[sq] & bb[WhiteKnight12 + side]) |
         (BitboardKing[sq] & bb[WhiteKing12 + side]) |
         (bitboard_bishop_attacks(sq, occupied) & (bb[WhiteBishop12 + side] | queens)) |
         (bitboard_rook_attacks(sq, occupied) & (bb[WhiteRook12 + side] | queens));
}
