/*
 * Fills the castling table once and then computes the position, pawn and material keys from the
 * whole board, as xors of Random64 entries; hash_key reads Castle64, so hash_init must run first.
 */
#include "board/hash.h"

uint64_t Castle64[16];

void hash_init() {
  for (int rights = 0; rights < 16; rights++) {
    uint64_t key = 0;
    for (int i = 0; i < 4; i++) {
      if ((rights & (1 << i)) != 0) key ^= Random64[RandomCastle + i];
    }
    Castle64[rights] = key;
  }
}

uint64_t hash_key(const board_t* board) {
  uint64_t key = 0;
  for (int i = 0; i < 64; i++) {
    const int sq = SquareFrom64[i];
    const int piece = board->square[sq];
    if (piece != PieceEmpty) key ^= hash_piece_key(piece, sq);
  }
  key ^= hash_castle_key(board->castle_rights);
  if (board->ep_square != NoSquare) key ^= hash_ep_key(board->ep_square);
  if (board->turn == SideWhite) key ^= hash_turn_key();
  return key;
}

uint64_t hash_pawn_key(const board_t* board) {
  uint64_t key = 0;
  for (int i = 0; i < 64; i++) {
    const int sq = SquareFrom64[i];
    const int piece = board->square[sq];
    if (piece_is_pawn(piece)) key ^= hash_piece_key(piece, sq);
  }
  return key;
}

uint64_t hash_material_key(const board_t* board) {
  uint64_t key = 0;
  for (int p = 0; p < 12; p++) {
    // Each man of a kind has its own term, so two white pawns give entries 0 ^ 1; one shared term
    // would cancel out.
    for (int n = 0; n < board->type_count[p]; n++) key ^= hash_material_key(p, n);
  }
  return key;
}
