// Piece codes: bit sets of a colour bit and kind bits, with their tables.
//
// Start-up: piece_init() fills PieceTo12, PieceOrder and PieceInc; value_init() fills
// ValuePiece.
#pragma once

#include "board/colour.h"

enum {
  KindWhitePawn = 4,
  KindBlackPawn = 8,
  KindKnight = 16,
  KindBishop = 32,  // moves diagonally: bishops and queens
  KindRook = 64,    // moves straight: rooks and queens
  KindKing = 128,
  KindQueen = KindBishop | KindRook,
  KindPawnMask = KindWhitePawn | KindBlackPawn,
  KindSliderMask = KindBishop | KindRook,
};

enum {
  PieceEmpty = 0,
  PieceBorder = 16,  // carries the knight bit but no colour bit: never anybody's piece
  PieceWP = KindWhitePawn | WhiteBit,  // 5
  PieceBP = KindBlackPawn | BlackBit,  // 10
  PieceWN = KindKnight | WhiteBit,     // 17
  PieceBN = KindKnight | BlackBit,     // 18
  PieceWB = KindBishop | WhiteBit,     // 33
  PieceBB = KindBishop | BlackBit,     // 34
  PieceWR = KindRook | WhiteBit,       // 65
  PieceBR = KindRook | BlackBit,       // 66
  PieceWQ = KindQueen | WhiteBit,      // 97
  PieceBQ = KindQueen | BlackBit,      // 98
  PieceWK = KindKing | WhiteBit,       // 129
  PieceBK = KindKing | BlackBit,       // 130
  PieceNb = 256,                       // size of the tables indexed by piece code
};

// The 12-index: white pawn 0, black pawn 1, white knight 2, ... black king 11.
enum {
  WhitePawn12 = 0,
  BlackPawn12,
  WhiteKnight12,
  BlackKnight12,
  WhiteBishop12,
  BlackBishop12,
  WhiteRook12,
  BlackRook12,
  WhiteQueen12,
  BlackQueen12,
  WhiteKing12,
  BlackKing12,
};

enum {
  ValuePawn = 100,
  ValueKnight = 325,
  ValueBishop = 325,
  ValueRook = 500,
  ValueQueen = 1000,
  ValueKing = 10000
};

extern int PieceTo12[PieceNb];          // 12-index of a piece code, -1 for anything else
extern const int PieceFrom12[12];       // piece code of a 12-index
extern int PieceOrder[PieceNb];         // pawn 0, knight 1, bishop 2, rook 3, queen 4, king 5; -1
extern int ValuePiece[PieceNb];         // 100/325/325/500/1000/10000; 0 empty and border; -1 else
extern const int* PieceInc[PieceNb];    // 0-terminated steps of non-pawn pieces; null else
extern const char PieceString[12 + 1];  // "PpNnBbRrQqKk"
extern const int PawnMake[2];           // pawn code of a side: {5, 10}
extern const int PawnMoveInc[2];        // a pawn's forward step: {+16, -16}
extern const int PromotePiece[4];       // colourless kinds by promotion index: N, B, R, Q

// Step lists, each ending in 0; generators follow these orders.
extern const int KnightInc[8 + 1];
extern const int BishopInc[4 + 1];
extern const int RookInc[4 + 1];
extern const int QueenInc[8 + 1];
extern const int KingInc[8 + 1];

void piece_init();
void value_init();

inline bool piece_is_ok(int piece) {
  return piece >= 0 && piece < PieceNb && PieceTo12[piece] >= 0;
}
inline int piece_colour(int piece) { return (piece & ColourMask) - 1; }  // for real pieces
inline bool piece_is_side(int piece, int side) { return (piece & (side + 1)) != 0; }
inline bool piece_is_pawn(int piece) { return (piece & KindPawnMask) != 0; }
inline bool piece_is_knight(int piece) {
  return (piece & KindKnight) != 0 && (piece & ColourMask) != 0;
}
inline bool piece_is_slider(int piece) { return (piece & KindSliderMask) != 0; }
inline bool piece_is_king(int piece) { return (piece & KindKing) != 0; }
// Letter of a piece code ("PpNnBbRrQqKk"), for real pieces only.
inline char piece_to_char(int piece) { return PieceString[PieceTo12[piece]]; }
// Piece code of a FEN letter, or PieceEmpty when the letter names no piece.
int piece_from_char(char c);
