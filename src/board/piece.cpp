/*
 * Holds the piece tables: constants in 12-index order, which piece_init and value_init spread over
 * the 256 piece codes. Both must run before the tables they fill are read.
 */
#include "board/piece.h"

int PieceTo12[PieceNb];
int PieceOrder[PieceNb];
int ValuePiece[PieceNb];
const int* PieceInc[PieceNb];

// PieceString, Order12, Value12 and Inc12 follow this same order, white before black for each
// kind, so a change here must be made in all of them.
const int PieceFrom12[12] = {PieceWP, PieceBP, PieceWN, PieceBN, PieceWB, PieceBB,
                             PieceWR, PieceBR, PieceWQ, PieceBQ, PieceWK, PieceBK};
const char PieceString[12 + 1] = "PpNnBbRrQqKk";
const int PawnMake[2] = {PieceWP, PieceBP};
const int PawnMoveInc[2] = {+16, -16};
const int PromotePiece[4] = {KindKnight, KindBishop, KindRook, KindQueen};

const int KnightInc[8 + 1] = {-33, -31, -18, -14, +14, +18, +31, +33, 0};
const int BishopInc[4 + 1] = {-17, -15, +15, +17, 0};
const int RookInc[4 + 1] = {-16, -1, +1, +16, 0};
const int QueenInc[8 + 1] = {-17, -16, -15, -1, +1, +15, +16, +17, 0};
const int KingInc[8 + 1] = {-17, -16, -15, -1, +1, +15, +16, +17, 0};

namespace {

// Per 12-index: order in the piece lists, value and steps.
const int Order12[12] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5};
const int Value12[12] = {ValuePawn, ValuePawn, ValueKnight, ValueKnight, ValueBishop, ValueBishop,
                         ValueRook, ValueRook, ValueQueen,  ValueQueen,  ValueKing,   ValueKing};
const int* const Inc12[12] = {nullptr, nullptr, KnightInc, KnightInc, BishopInc, BishopInc,
                              RookInc, RookInc, QueenInc,  QueenInc,  KingInc,   KingInc};

}  // namespace

void piece_init() {
  for (int p = 0; p < PieceNb; p++) {
    // Codes that are no piece keep -1, which piece_is_ok tests.
    PieceTo12[p] = -1;
    PieceOrder[p] = -1;
    PieceInc[p] = nullptr;
  }
  for (int i = 0; i < 12; i++) {
    const int piece = PieceFrom12[i];
    PieceTo12[piece] = i;
    PieceOrder[piece] = Order12[i];
    PieceInc[piece] = Inc12[i];
  }
}

void value_init() {
  for (int p = 0; p < PieceNb; p++) ValuePiece[p] = -1;
  // Empty and border squares count 0 rather than -1, so these two lines must follow the fill.
  ValuePiece[PieceEmpty] = 0;
  ValuePiece[PieceBorder] = 0;
  for (int i = 0; i < 12; i++) ValuePiece[PieceFrom12[i]] = Value12[i];
}

int piece_from_char(char c) {
  // Stops before the string's terminator, so a zero character gives PieceEmpty too.
  for (int i = 0; i < 12; i++) {
    if (PieceString[i] == c) return PieceFrom12[i];
  }
  return PieceEmpty;
}
