// Material: balance, game phase, endgame recognizer id, special-rule flags and per-colour
// scale factors, all from the piece counts alone and cached by the material key.
#pragma once

#include <cstdint>

#include "board/board.h"

// Endgame recognizer ids: white material first, then black (kings not named).
enum {
  EgNone = 0,
  EgKK,
  EgKBK,
  EgKKB,
  EgKNK,
  EgKKN,
  EgKPK,
  EgKKP,
  EgKQKQ,
  EgKQKP,
  EgKPKQ,
  EgKRKR,
  EgKRKP,
  EgKPKR,
  EgKBKB,
  EgKBKP,
  EgKPKB,
  EgKBPK,
  EgKKBP,
  EgKNKN,
  EgKNKP,
  EgKPKN,
  EgKNPK,
  EgKKNP,
  EgKRPKR,
  EgKRKRP,
  EgKBPKB,
  EgKBKBP,
};

enum {                  // node_flags
  NodeDrawRecog = 1,    // the draw recognizers have a rule for this material
  NodeBishopsOnly = 2,  // one bishop each, nothing else but pawns (opposite-bishop rule)
};

enum {  // colour_flags
  ColourBishopPawns = 1,
  ColourLoneBishopPawns = 2,
  ColourKnightPawn = 4,
  ColourKingSafety = 8,  // the opponent has a queen and another piece: score the king
};

enum {
  ScaleFull = 16,  // scale factors are in sixteenths
  PhaseMax = 256,  // phase of a board without pieces
  MaterialTableSize = 256,
};

struct material_info_t {
  uint32_t hash_check;  // high 32 bits of the material key
  uint8_t recognizer;   // Eg id
  uint8_t node_flags;
  uint8_t colour_flags[2];
  uint8_t scale[2];  // factor applied to a score that favours that colour
  int16_t phase;     // 0 (all pieces on) .. 256 (no pieces)
  int16_t opening;   // weighted balance, White's view
  int16_t endgame;
};

struct material_table_t {
  material_info_t* table;
  uint32_t size;
  uint32_t mask;
};

// One table per search thread (the values depend on the weight only, so each thread may
// keep its own).
extern thread_local material_table_t Material;
extern int MaterialWeight;

// One-time initialisation: the weight from "Material", the table allocated and cleared.
void material_init();
// The same with a given weight (256 = 100 %).
void material_init_weight(int weight);
// Allocates the calling thread's table when it has none, then empties it.
void material_table_clear();

// The record of the board's material, from the table or computed and stored.
void material_get_info(material_info_t* info, const board_t* board);
// Every field but hash_check, from the piece counts.
void material_compute(material_info_t* info, const board_t* board);
