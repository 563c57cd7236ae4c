/*
 * Makes and unmakes moves on a board while keeping its piece lists, bitboards, counts, sums and
 * keys in step. move_do saves the scalar fields in an undo_t, pushes the old key, updates rights,
 * turn and en passant, and then changes the squares through square_set, square_clear and
 * square_move with `update` on. move_undo reverses the square changes with `update` off and copies
 * the saved sums and keys back. Undos must run in reverse order, because saved list indices and
 * the top of the key stack fit only the position right after their move.
 */
#include "board/move_do.h"

#include "base/util.h"
#include "board/bitboard.h"
#include "board/hash.h"
#include "board/move.h"
#include "nnue/accumulator.h"

int CastleMask[SquareNb];

// Corner and king squares lose their own rights, the others keep all four. move_do ands the masks
// of both squares of a move, so a rook going from h1 to h8 drops both kingside rights.
void move_do_init() {
  for (int sq = 0; sq < SquareNb; sq++) CastleMask[sq] = RightAll;
  CastleMask[SquareA1] &= ~RightWhiteQueenside;
  CastleMask[SquareE1] &= ~(RightWhiteKingside | RightWhiteQueenside);
  CastleMask[SquareH1] &= ~RightWhiteKingside;
  CastleMask[SquareA8] &= ~RightBlackQueenside;
  CastleMask[SquareE8] &= ~(RightBlackKingside | RightBlackQueenside);
  CastleMask[SquareH8] &= ~RightBlackKingside;
}

namespace {

inline int pawn_bit(int square, int side) {
  return 1 << (square_rank_relative(square, side) - Rank1);
}

// Inserts `square` at `index` of a NoSquare-terminated list of `*count` squares, shifting
// the later entries up so the list keeps its order.
inline void list_insert(board_t* board, int* list, int* count, int index, int square) {
  const int size = *count;
  // Runs from the end so that no entry is overwritten before it is copied: inserting at 1 into
  // three squares moves entry 2 to 3, then 1 to 2. The array needs room for the terminator at size
  // + 1.
  for (int i = size; i > index; i--) {
    list[i] = list[i - 1];
    board->list_index[list[i]] = i;
  }
  list[size + 1] = NoSquare;
  list[index] = square;
  board->list_index[square] = index;
  *count = size + 1;
}

// Removes the entry at `index`, shifting the later entries down.
inline void list_remove(board_t* board, int* list, int* count, int index) {
  const int size = *count - 1;
  for (int i = index; i < size; i++) {
    list[i] = list[i + 1];
    board->list_index[list[i]] = i;
  }
  list[size] = NoSquare;
  *count = size;
}

// One man put on, taken off or moved; `update` also changes the sums and keys. Inline:
// move_do and move_undo call them on every move.
inline void square_set(board_t* board, int piece, int square, int index, bool update) {
  ASSERT(board->square[square] == PieceEmpty);
  const int side = piece_colour(piece);
  const int p = PieceTo12[piece];
  board->square[square] = piece;
  const uint64_t bit = bitboard_of(square);
  board->piece_bb[p] |= bit;
  board->colour_bb[side] |= bit;
  if (piece_is_pawn(piece)) {
    ASSERT(index >= 0 && index <= board->pawn_count[side] && board->pawn_count[side] < 8);
    list_insert(board, board->pawn_list[side], &board->pawn_count[side], index, square);
    board->pawn_file_bits[side][square_file(square)] ^= pawn_bit(square, side);
  } else {
    ASSERT(index >= 0 && index <= board->piece_count[side] && board->piece_count[side] < 16);
    list_insert(board, board->piece_list[side], &board->piece_count[side], index, square);
  }
  board->total_count++;
  // n is the count before this man, the same number square_clear gets after its decrement, so both
  // xor the same material term: a third knight uses n = 2 on the way in and out.
  const int n = board->type_count[p]++;
  if (update) {
    const int16_t* v = Pst[p][SquareTo64[square]];
    board->pst_opening += v[Opening];
    board->pst_endgame += v[Endgame];
    const uint64_t key = hash_piece_key(piece, square);
    board->key ^= key;
    if (piece_is_pawn(piece)) board->pawn_key ^= key;
    board->material_key ^= hash_material_key(p, n);
  }
}

inline void square_clear(board_t* board, int piece, int square, bool update) {
  ASSERT(board->square[square] == piece);
  const int side = piece_colour(piece);
  const int p = PieceTo12[piece];
  board->square[square] = PieceEmpty;
  const uint64_t bit = bitboard_of(square);
  board->piece_bb[p] ^= bit;
  board->colour_bb[side] ^= bit;
  // Read before the entry is reset to -1, since list_remove needs the man's place.
  const int index = board->list_index[square];
  board->list_index[square] = -1;
  if (piece_is_pawn(piece)) {
    list_remove(board, board->pawn_list[side], &board->pawn_count[side], index);
    board->pawn_file_bits[side][square_file(square)] ^= pawn_bit(square, side);
  } else {
    list_remove(board, board->piece_list[side], &board->piece_count[side], index);
  }
  board->total_count--;
  const int n = --board->type_count[p];
  if (update) {
    const int16_t* v = Pst[p][SquareTo64[square]];
    board->pst_opening -= v[Opening];
    board->pst_endgame -= v[Endgame];
    const uint64_t key = hash_piece_key(piece, square);
    board->key ^= key;
    if (piece_is_pawn(piece)) board->pawn_key ^= key;
    board->material_key ^= hash_material_key(p, n);
  }
}

// Moves a man without touching counts, material key or list order: the new square takes over the
// old one's list index, so nothing shifts.
inline void square_move(board_t* board, int from, int to, int piece, bool update) {
  ASSERT(board->square[from] == piece && board->square[to] == PieceEmpty);
  const int side = piece_colour(piece);
  board->square[from] = PieceEmpty;
  board->square[to] = piece;
  // One xor clears `from` and sets `to`; this works only while the squares differ and `to` is
  // empty.
  const uint64_t bits = bitboard_of(from) | bitboard_of(to);
  board->piece_bb[PieceTo12[piece]] ^= bits;
  board->colour_bb[side] ^= bits;
  const int index = board->list_index[from];
  board->list_index[from] = -1;
  board->list_index[to] = index;
  if (piece_is_pawn(piece)) {
    board->pawn_list[side][index] = to;
    board->pawn_file_bits[side][square_file(from)] ^= pawn_bit(from, side);
    board->pawn_file_bits[side][square_file(to)] ^= pawn_bit(to, side);
  } else {
    board->piece_list[side][index] = to;
  }
  if (update) {
    const int p = PieceTo12[piece];
    const int16_t* vf = Pst[p][SquareTo64[from]];
    const int16_t* vt = Pst[p][SquareTo64[to]];
    board->pst_opening += vt[Opening] - vf[Opening];
    board->pst_endgame += vt[Endgame] - vf[Endgame];
    const uint64_t key = hash_piece_key(piece, from) ^ hash_piece_key(piece, to);
    board->key ^= key;
    if (piece_is_pawn(piece)) board->pawn_key ^= key;
  }
}

// King and rook of a castle go to their squares. In Chess960 the four squares may
// overlap (the king may already stand on its destination, or land where its rook stood,
// or the two may swap), so each man is moved only onto an empty square: the rook first
// unless it lands where the king stands, and a swap lifts the rook off meanwhile.
// Out of line: castles are rare, and move_do stays small enough to be inlined into its
// callers (perft 5: 2% fewer instructions than with this inlined).
[[gnu::noinline]] void castle_move(board_t* board, int king_from, int king_to, int rook_from,
                                   int rook_to, bool update) {
  const int king = board->square[king_from];
  const int rook = board->square[rook_from];
  if (king_to == rook_from && rook_to == king_from) {
    // The index is kept so that the rook returns to the same place in the list. With the king on
    // f1 and the rook on g1, the rook is lifted, the king goes to g1 and the rook is set on f1.
    const int index = board->list_index[rook_from];
    square_clear(board, rook, rook_from, update);
    square_move(board, king_from, king_to, king, update);
    square_set(board, rook, rook_to, index, update);
  } else if (rook_to == king_from) {
    // King on f1 and rook on h1: the king must leave f1 for g1 before the rook can land there.
    square_move(board, king_from, king_to, king, update);
    square_move(board, rook_from, rook_to, rook, update);
  } else {
    // A man already on its destination is skipped, because square_move would xor its bit away.
    // With king e1 and rook g1, the rook goes to f1 first and frees g1.
    if (rook_from != rook_to) square_move(board, rook_from, rook_to, rook, update);
    if (king_from != king_to) square_move(board, king_from, king_to, king, update);
  }
}

// Rook squares of a castle, by the king's destination: the right's rook to the f or d file.
inline void castle_rook(const board_t* board, int king_to, int* rook_from, int* rook_to) {
  *rook_from = board->castle_rook[castle_index_of(king_to)];
  *rook_to = square_file(king_to) == FileG ? king_to - 1 : king_to + 1;
}

// The men a move adds and removes, noted for the network's accumulators once the board
// and its key are final. Out of line for castles, which are rare.
[[gnu::noinline]] void note_castle(const board_t* board, int king_from, int king_to, int rook_from,
                                   int rook_to) {
  // move_do has already pushed the old key, so entry size - 1 holds the key before the move and
  // board->key the one after it.
  const int size = board->key_stack_size;
  accumulator_entry_t* entry = accumulator_push(size, board->key, board->key_stack[size - 1]);
  const int king = PieceTo12[board->square[king_to]];
  const int rook = PieceTo12[board->square[rook_to]];
  accumulator_note_remove(entry, king, SquareTo64[king_from]);
  accumulator_note_remove(entry, rook, SquareTo64[rook_from]);
  accumulator_note_add(entry, king, SquareTo64[king_to]);
  accumulator_note_add(entry, rook, SquareTo64[rook_to]);
}

// `piece` is the man as it was before the move, while the added man is read from the board, so a
// promotion removes a pawn and adds the new piece. `capture` differs from `to` only for en
// passant.
inline void note_move(const board_t* board, int piece, int from, int to, int captured,
                      int capture) {
  const int size = board->key_stack_size;
  accumulator_entry_t* entry = accumulator_push(size, board->key, board->key_stack[size - 1]);
  accumulator_note_remove(entry, PieceTo12[piece], SquareTo64[from]);
  accumulator_note_add(entry, PieceTo12[board->square[to]], SquareTo64[to]);  // or the promoted man
  if (captured != PieceEmpty)
    accumulator_note_remove(entry, PieceTo12[captured], SquareTo64[capture]);
}

}  // namespace

void move_do(board_t* board, int move, undo_t* undo) {
  ASSERT(move != NoMove && move != NullMove);
  // move_undo reads the captured_* fields only when this flag is set, so other moves leave them
  // unwritten; pawn_index is likewise written only for promotions.
  undo->captured = false;
  undo->turn = board->turn;
  undo->castle_rights = board->castle_rights;
  undo->ep_square = board->ep_square;
  undo->halfmove_clock = board->halfmove_clock;
  undo->capture_square = board->capture_square;
  undo->pst_opening = board->pst_opening;
  undo->pst_endgame = board->pst_endgame;
  undo->key = board->key;
  undo->pawn_key = board->pawn_key;
  undo->material_key = board->material_key;

  const int from = move_from(move);
  const int to = move_to(move);
  const int piece = board->square[from];
  const int me = board->turn;

  ASSERT(board->key_stack_size < KeyStackCapacity);
  board->key_stack[board->key_stack_size++] = board->key;

  board->turn = me ^ 1;

  const int kept = board->castle_custom ? board->castle_mask[from] & board->castle_mask[to]
                                        : CastleMask[from] & CastleMask[to];
  const int rights = board->castle_rights & kept;
  // Castle64 is an xor over bits, so the entry for the lost rights removes just their keys: going
  // from 15 to 12 xors in entry 3. With nothing lost, entry 0 is zero.
  board->key ^= Castle64[board->castle_rights ^ rights];
  board->castle_rights = rights;

  board->key ^= hash_turn_key();

  if (board->ep_square != NoSquare) {
    board->key ^= hash_ep_key(board->ep_square);
    board->ep_square = NoSquare;
  }

  if (piece_is_pawn(piece)) {
    board->halfmove_clock = 0;
    if (to - from == 32 || to - from == -32) {
      const int opp_pawn = PawnMake[me ^ 1];
      // The square is recorded only if an enemy pawn stands beside the arrived pawn; otherwise the
      // key gets no en-passant term. After e2e4 with a black pawn on d4, e3 is recorded, the mean
      // of both squares.
      if (board->square[to - 1] == opp_pawn || board->square[to + 1] == opp_pawn) {
        board->ep_square = (from + to) / 2;
        board->key ^= hash_ep_key(board->ep_square);
      }
    }
  } else {
    board->halfmove_clock++;
  }

  board->capture_square = NoSquare;

  const int kind = move_kind(move);
  if (kind == MoveKindCastle) {
    // Its destination may hold its own rook, or the king itself: never a capture.
    int rook_from, rook_to;
    castle_rook(board, to, &rook_from, &rook_to);
    castle_move(board, from, to, rook_from, rook_to, true);
    if (AccumulatorNoting) note_castle(board, from, to, rook_from, rook_to);
    return;
  }
  // Flipping bit 4 goes one rank from the passed square to the pawn that made the double step: e6
  // to e5, or e3 to e4.
  const int capture = kind == MoveKindEnPassant ? to ^ 16 : to;
  const int captured = board->square[capture];
  if (captured != PieceEmpty) {
    undo->captured = true;
    undo->captured_square = capture;
    undo->captured_piece = captured;
    undo->captured_index = board->list_index[capture];
    // The victim goes first because square_move and square_set need an empty target; its index was
    // saved above because this call resets it.
    square_clear(board, captured, capture, true);
    board->halfmove_clock = 0;
    board->capture_square = to;
  }

  if (kind == MoveKindPromote) {
    undo->pawn_index = board->list_index[from];
    square_clear(board, piece, from, true);
    const int promoted = move_promote_kind(move) | (square_rank(to) == Rank8 ? WhiteBit : BlackBit);
    // Right after the last piece of at least the same kind, so the list stays sorted.
    const int* list = board->piece_list[me];
    // Walks back past weaker pieces. With king 129, rook 65 and knight 17, a queen (97) passes 17
    // and 65 and goes in at index 1. The king's code is higher than every promoted piece's, so it
    // ends the walk.
    int index = board->piece_count[me];
    while (board->square[list[index - 1]] < promoted) index--;
    square_set(board, promoted, to, index, true);
    // A promotion sets this even when nothing was captured.
    board->capture_square = to;
  } else {
    square_move(board, from, to, piece, true);
  }
  if (AccumulatorNoting) note_move(board, piece, from, to, captured, capture);
}

// Reverses the square changes of move_do: the mover leaves `to` first, then the captured man
// returns, since square_set needs an empty square. The side comes from the undo record because
// board->turn has already flipped.
void move_undo(board_t* board, int move, const undo_t* undo) {
  const int from = move_from(move);
  const int to = move_to(move);
  const int me = undo->turn;
  const int kind = move_kind(move);

  if (kind == MoveKindCastle) {
    int rook_from, rook_to;
    castle_rook(board, to, &rook_from, &rook_to);
    // The same routine with start and destination swapped; its tests for overlapping squares apply
    // in this direction too.
    castle_move(board, to, from, rook_to, rook_from, false);
  } else if (kind == MoveKindPromote) {
    square_clear(board, board->square[to], to, false);
    square_set(board, PawnMake[me], from, undo->pawn_index, false);
  } else {
    square_move(board, to, from, board->square[to], false);
  }
  if (undo->captured) {
    square_set(board, undo->captured_piece, undo->captured_square, undo->captured_index, false);
  }

  board->turn = undo->turn;
  board->castle_rights = undo->castle_rights;
  board->ep_square = undo->ep_square;
  board->halfmove_clock = undo->halfmove_clock;
  board->capture_square = undo->capture_square;
  board->pst_opening = undo->pst_opening;
  board->pst_endgame = undo->pst_endgame;
  board->key = undo->key;
  board->pawn_key = undo->pawn_key;
  board->material_key = undo->material_key;
  board->key_stack_size--;
}

// Saves just the fields a null move changes; the rest of the undo record stays unwritten, so it
// must go to null_move_unmake and not to move_undo.
void null_move_make(board_t* board, undo_t* undo) {
  undo->turn = board->turn;
  undo->ep_square = board->ep_square;
  undo->halfmove_clock = board->halfmove_clock;
  undo->capture_square = board->capture_square;
  undo->key = board->key;

  ASSERT(board->key_stack_size < KeyStackCapacity);
  board->key_stack[board->key_stack_size++] = board->key;

  board->turn ^= 1;
  board->key ^= hash_turn_key();
  if (board->ep_square != NoSquare) {
    board->key ^= hash_ep_key(board->ep_square);
    board->ep_square = NoSquare;
  }
  board->halfmove_clock = 0;
  board->capture_square = NoSquare;
  // Nothing moves: the lists and bitboards stay as they are.
  if (AccumulatorNoting) {
    // Pushed with no men noted, since both positions have the same men on the same squares.
    accumulator_push(board->key_stack_size, board->key,
                     board->key_stack[board->key_stack_size - 1]);
  }
}

void null_move_unmake(board_t* board, const undo_t* undo) {
  board->key_stack_size--;
  board->turn = undo->turn;
  board->ep_square = undo->ep_square;
  board->halfmove_clock = undo->halfmove_clock;
  board->capture_square = undo->capture_square;
  board->key = undo->key;
}

// The undo record ends with the call, so the move cannot be taken back. Trimming follows move_do
// because that pushes another key.
void move_do_game(board_t* board, int move) {
  undo_t undo;
  move_do(board, move, &undo);
  board_trim_history(board);
}
