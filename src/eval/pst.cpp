#include "eval/pst.h"

#include "eval/eval_cache.h"
#include "eval/weight.h"

namespace {

// Profiles by file or rank index 0..7.
const int PawnFile[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
const int KnightLine[8] = {-4, -2, 0, 1, 1, 0, -2, -4};
const int KnightRank[8] = {-2, -1, 0, 1, 2, 3, 2, 1};
const int BishopLine[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
const int RookFile[8] = {-2, -1, 0, 1, 1, 0, -1, -2};
const int QueenLine[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
const int KingLine[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
const int KingFile[8] = {3, 4, 2, 0, 0, 2, 4, 3};
const int KingRank[8] = {1, 0, -2, -3, -4, -5, -6, -7};

enum {
  KindPawn = 0,
  KindKnight12 = 2,
  KindBishop12 = 4,
  KindRook12 = 6,
  KindQueen12 = 8,
  KindKing12 = 10
};

// 64-index of a square given by file and rank 0..7.
int sq64(int file, int rank) { return rank * 8 + file; }

// Stores weight * value / 256 with truncation toward zero (C++ division truncates).
int16_t scaled(int value, int weight) { return static_cast<int16_t>(weight * value / 256); }

void scale_stage(int kind, int stage, int weight) {
  for (int sq = 0; sq < 64; sq++) Pst[kind][sq][stage] = scaled(Pst[kind][sq][stage], weight);
}

void scale_piece(int kind, int weight) {
  scale_stage(kind, Opening, weight);
  scale_stage(kind, Endgame, weight);
}

void add(int kind, int sq, int stage, int value) {
  Pst[kind][sq][stage] = static_cast<int16_t>(Pst[kind][sq][stage] + value);
}

}  // namespace

void pst_build() {
  pst_build_weights(weight_get(WeightPawnStructure), weight_get(WeightPieceActivity),
                    weight_get(WeightKingSafety));
}

void pst_build_weights(int pawn_structure_weight, int piece_activity_weight,
                       int king_safety_weight) {
  for (int kind = 0; kind < 12; kind++)
    for (int sq = 0; sq < 64; sq++) Pst[kind][sq][Opening] = Pst[kind][sq][Endgame] = 0;

  // Pawns: keep the centre, avoid the rim.
  for (int sq = 0; sq < 64; sq++) add(KindPawn, sq, Opening, PawnFile[sq & 7] * 5);
  const int centre[6][2] = {{3, 2}, {4, 2}, {3, 3}, {4, 3}, {3, 4}, {4, 4}};  // d3 e3 d4 e4 d5 e5
  const int centre_bonus[6] = {10, 10, 20, 20, 10, 10};
  for (int i = 0; i < 6; i++)
    add(KindPawn, sq64(centre[i][0], centre[i][1]), Opening, centre_bonus[i]);
  scale_piece(KindPawn, pawn_structure_weight);

  // Knights: centralised and forward; the a8/h8 corners are traps.
  for (int sq = 0; sq < 64; sq++) {
    int file = sq & 7, rank = sq >> 3;
    int line = KnightLine[file] * 5 + KnightLine[rank] * 5;
    add(KindKnight12, sq, Opening, line);
    add(KindKnight12, sq, Endgame, line);
    add(KindKnight12, sq, Opening, KnightRank[rank] * 5);
  }
  add(KindKnight12, sq64(0, 7), Opening, -100);
  add(KindKnight12, sq64(7, 7), Opening, -100);
  scale_piece(KindKnight12, piece_activity_weight);

  // Bishops: centralised, developed, and on the long diagonals.
  for (int sq = 0; sq < 64; sq++) {
    int h = BishopLine[sq & 7] + BishopLine[sq >> 3];
    add(KindBishop12, sq, Opening, h * 2);
    add(KindBishop12, sq, Endgame, h * 3);
  }
  for (int file = 0; file < 8; file++) add(KindBishop12, sq64(file, 0), Opening, -10);
  for (int i = 0; i < 8; i++) {
    add(KindBishop12, sq64(i, i), Opening, 4);
    add(KindBishop12, sq64(7 - i, i), Opening, 4);
  }
  scale_piece(KindBishop12, piece_activity_weight);

  // Rooks: central files in the opening only.
  for (int sq = 0; sq < 64; sq++) add(KindRook12, sq, Opening, RookFile[sq & 7] * 3);
  scale_piece(KindRook12, piece_activity_weight);

  // Queens: centralised in the endgame, developed in the opening.
  for (int sq = 0; sq < 64; sq++)
    add(KindQueen12, sq, Endgame, QueenLine[sq & 7] * 4 + QueenLine[sq >> 3] * 4);
  for (int file = 0; file < 8; file++) add(KindQueen12, sq64(file, 0), Opening, -5);
  scale_piece(KindQueen12, piece_activity_weight);

  // King: sheltered on the wings in the opening, centralised in the endgame.
  for (int sq = 0; sq < 64; sq++) {
    int file = sq & 7, rank = sq >> 3;
    add(KindKing12, sq, Endgame, (KingLine[file] + KingLine[rank]) * 12);
    add(KindKing12, sq, Opening, KingFile[file] * 10);
    add(KindKing12, sq, Opening, KingRank[rank] * 10);
  }
  scale_stage(KindKing12, Opening, king_safety_weight);
  scale_stage(KindKing12, Endgame, piece_activity_weight);

  // Black: negated mirror images of the white entries.
  for (int white = 0; white < 12; white += 2)
    for (int sq = 0; sq < 64; sq++)
      for (int stage = 0; stage < StageNb; stage++)
        Pst[white + 1][sq][stage] = static_cast<int16_t>(-Pst[white][sq ^ 56][stage]);
  eval_cache_clear();
}
