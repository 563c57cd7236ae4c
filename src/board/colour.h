// Sides and their colour bits.
#pragma once

enum {
  SideWhite = 0,
  SideBlack = 1,
  SideNone = -1,  // side to move not yet known (only while a FEN is being read)
};

// Colour bits of the piece codes: the bit of side s is s + 1.
enum {
  WhiteBit = 1,
  BlackBit = 2,
  ColourMask = 3,
};

inline int colour_opp(int side) { return side ^ 1; }
inline int colour_bit(int side) { return side + 1; }
inline bool colour_is_ok(int side) { return side == SideWhite || side == SideBlack; }
