// Checks of Syzygy table files before the probing library may read them. The library
// trusts every byte of a file: a damaged header makes it assert, recurse without end or
// spin, and a file under another table's name makes it assert at the first probe. These
// checks read the file name and the header with the tables of block positions, and
// refuse what the library could not read safely.
#pragma once

#include <cstddef>
#include <cstdint>

// Piece kinds in a material signature, in the order the file names write them.
enum { TbKindPawn, TbKindKnight, TbKindBishop, TbKindRook, TbKindQueen, TbKindKing, TbKindCount };

// The material of a table, read from its file name ("KQvKR.rtbw").
struct tb_material_t {
  int counts[2][TbKindCount];  // [0]: the side written before 'v', [1]: the one after
  int men;                     // kings included
  int pawns[2];
  bool dtz;  // a distance-to-zeroing table (.rtbz), else win/draw/loss (.rtbw)
};

enum { TbMenMax = 7 };

// Reads a table file name; false when it is not a material signature (two sides, one
// king each, at most TbMenMax men, the stronger side first) with a table suffix.
bool tb_name_read(const char* file_name, tb_material_t* material);

// Checks the bytes of a whole table file against the material its name gives: the magic
// bytes, the size, the header's pieces, orders, block and symbol fields, the layout they
// declare, and that every position's block lies in the file. nullptr when the library
// may read the file, else the reason in a few words.
const char* tb_check_bytes(const uint8_t* data, size_t size, const tb_material_t* material);
