/*
 * Reduces a position to its piece counts and derives from them a record: the balance for opening
 * and endgame, game phase, scale factors, flags and recognizer id. A probe looks in the calling
 * thread's table by material key and computes the record on a miss, so positions with the same
 * material share the work. The table must have been allocated by a clear before the first probe.
 * Stored balances include the shared weight, so changing it empties the table and marks the other
 * threads' tables stale.
 */
#include "eval/material.h"

#include <cstring>

#include "base/system.h"
#include "base/util.h"
#include "board/piece.h"
#include "eval/eval_cache.h"
#include "eval/weight.h"

thread_local material_table_t Material;
// In 256ths: 256 leaves the balance unchanged, 128 halves it.
int MaterialWeight = 256;

namespace {

// Per-colour piece counts (kings never counted).
struct counts_t {
  int p, n, b, r, q;
  int m;       // piece weight: N + B + 2R + 4Q
  int h;       // heavy weight: R + 2Q
  int pieces;  // N + B + R + Q
};

// Indexing by side relies on Black's count following White's directly for each piece type.
counts_t counts_of(const board_t* board, int side) {
  counts_t c;
  c.p = board->type_count[WhitePawn12 + side];
  c.n = board->type_count[WhiteKnight12 + side];
  c.b = board->type_count[WhiteBishop12 + side];
  c.r = board->type_count[WhiteRook12 + side];
  c.q = board->type_count[WhiteQueen12 + side];
  c.m = c.n + c.b + 2 * c.r + 4 * c.q;
  c.h = c.r + 2 * c.q;
  c.pieces = c.n + c.b + c.r + c.q;
  return c;
}

// The material of one colour as far as the recognizer ids tell it apart.
enum { SetNone, SetP, SetN, SetB, SetR, SetQ, SetNP, SetBP, SetRP, SetOther };

// Queen and pawn, or two units without exactly one pawn, end as SetOther, which matches no pair
// below.
int set_of(const counts_t& c) {
  int units = c.pieces + c.p;
  if (units == 0) return SetNone;
  if (units == 1) {
    if (c.p == 1) return SetP;
    if (c.n == 1) return SetN;
    if (c.b == 1) return SetB;
    if (c.r == 1) return SetR;
    return SetQ;
  }
  if (units == 2 && c.p == 1) {
    if (c.n == 1) return SetNP;
    if (c.b == 1) return SetBP;
    if (c.r == 1) return SetRP;
  }
  return SetOther;
}

int recognizer_of(int white, int black) {
  struct pair_t {
    int white, black, id;
  };
  static const pair_t Pairs[] = {
      {SetNone, SetNone, EgKK}, {SetB, SetNone, EgKBK},   {SetNone, SetB, EgKKB},
      {SetN, SetNone, EgKNK},   {SetNone, SetN, EgKKN},   {SetP, SetNone, EgKPK},
      {SetNone, SetP, EgKKP},   {SetQ, SetQ, EgKQKQ},     {SetQ, SetP, EgKQKP},
      {SetP, SetQ, EgKPKQ},     {SetR, SetR, EgKRKR},     {SetR, SetP, EgKRKP},
      {SetP, SetR, EgKPKR},     {SetB, SetB, EgKBKB},     {SetB, SetP, EgKBKP},
      {SetP, SetB, EgKPKB},     {SetBP, SetNone, EgKBPK}, {SetNone, SetBP, EgKKBP},
      {SetN, SetN, EgKNKN},     {SetN, SetP, EgKNKP},     {SetP, SetN, EgKPKN},
      {SetNP, SetNone, EgKNPK}, {SetNone, SetNP, EgKKNP}, {SetRP, SetR, EgKRPKR},
      {SetR, SetRP, EgKRKRP},   {SetBP, SetB, EgKBPKB},   {SetB, SetBP, EgKBKBP},
  };
  for (const pair_t& pair : Pairs)
    if (pair.white == white && pair.black == black) return pair.id;
  return EgNone;
}

// Scale factor, in sixteenths, of a score that favours S; first matching rule wins.
int scale_of(const counts_t& s, const counts_t& o) {
  bool weak_minor = s.m == 1 || (s.m == 2 && s.n == 2);  // one minor, or a knight pair
  if (s.p >= 2) return 16;
  if (s.p == 1) {
    // A defending minor may be given up for the last pawn: knight and pawn against a bishop scale
    // to 4.
    if (o.n + o.b > 0) {
      if (weak_minor) return 4;
      if (s.m <= o.m && s.h < 3) return 8;
      return 16;
    }
    if (o.r == 0) return 16;
    if (weak_minor) return 4;
    if (s.m < o.m && s.h < 3) return 8;
    return 16;
  }
  // No pawns from here on, and a lone minor cannot mate.
  if (s.m == 1) return 0;
  // Two knights cannot force mate on a bare king; an enemy pawn can remove the stalemate defence,
  // so a trace of the score stays.
  if (s.n == 2 && s.b == 0 && s.r == 0 && s.q == 0) return (o.m == 0 && o.p > 0) ? 1 : 0;
  // Must precede the next rule, which would give this case 2 (weights 2 - 1 = 1).
  if (s.b == 2 && s.n == 0 && s.r == 0 && s.q == 0 && o.m == 1 && o.n == 1) return 8;
  // Rook against bishop gives 2 - 1 = 1 and scale 2; rook against a bare king gives 2 and keeps
  // 16.
  if (s.m - o.m <= 1 && s.h < 3) return 2;
  return 16;
}

int16_t clamp16(int value) {
  if (value < INT16_MIN) return INT16_MIN;
  if (value > INT16_MAX) return INT16_MAX;
  return static_cast<int16_t>(value);
}

}  // namespace

void material_init() { material_init_weight(weight_get(WeightMaterial)); }

void material_init_weight(int weight) {
  MaterialWeight = weight;
  material_table_clear();
  eval_cache_clear();
}

// The mask selects slots correctly only for a power-of-two size. A later clear reuses the memory;
// after eval_thread_release the next one allocates again.
void material_table_clear() {
  Material.size = MaterialTableSize;
  Material.mask = MaterialTableSize - 1;
  if (Material.table == nullptr)
    Material.table = static_cast<material_info_t*>(
        my_malloc(static_cast<int>(Material.size * sizeof(material_info_t))));
  std::memset(Material.table, 0, Material.size * sizeof(material_info_t));
}

// The low half of the key picks the slot and the high half verifies it; a different material in
// the slot is overwritten. The caller gets a copy, so later replacements do not affect it.
void material_get_info(material_info_t* info, const board_t* board) {
  ASSERT(Material.table != nullptr);
  uint32_t check = static_cast<uint32_t>(board->material_key >> 32);
  material_info_t* entry =
      &Material.table[static_cast<uint32_t>(board->material_key) & Material.mask];
  if (entry->hash_check == check) {
    *info = *entry;
    return;
  }
  material_compute(info, board);
  // Set after the computation, which zeroes the whole record.
  info->hash_check = check;
  *entry = *info;
}

void material_compute(material_info_t* info, const board_t* board) {
  const counts_t c[2] = {counts_of(board, SideWhite), counts_of(board, SideBlack)};
  std::memset(info, 0, sizeof(*info));

  int id = recognizer_of(set_of(c[SideWhite]), set_of(c[SideBlack]));
  info->recognizer = static_cast<uint8_t>(id);

  // Node flags.
  bool heavy_or_pawns = false;
  int minors = 0;
  for (int side = 0; side < 2; side++) {
    if (c[side].r + c[side].q + c[side].p > 0) heavy_or_pawns = true;
    minors += c[side].n + c[side].b;
  }
  if (heavy_or_pawns) {
    if (id == EgKPK || id == EgKKP || id == EgKBPK || id == EgKKBP)
      info->node_flags |= NodeDrawRecog;
  } else if (id == EgKBKB || minors < 2) {
    info->node_flags |= NodeDrawRecog;
  }
  int pawn_diff = c[SideWhite].p - c[SideBlack].p;
  // The evaluation relies on this flag when it takes piece_list[side][1] as the bishop.
  if (c[SideWhite].b == 1 && c[SideBlack].b == 1 &&
      c[SideWhite].n + c[SideWhite].r + c[SideWhite].q == 0 &&
      c[SideBlack].n + c[SideBlack].r + c[SideBlack].q == 0 && pawn_diff >= -2 && pawn_diff <= 2)
    info->node_flags |= NodeBishopsOnly;

  // Colour flags and scales.
  for (int side = 0; side < 2; side++) {
    const counts_t& s = c[side];
    const counts_t& o = c[side ^ 1];
    int flags = 0;
    bool no_nrq = s.n + s.r + s.q == 0;
    // Also set with no bishop at all, so bare pawns count.
    if (s.p >= 1 && no_nrq) flags |= ColourBishopPawns;
    if (s.p >= 1 && s.b <= 1 && no_nrq && o.pieces >= 1) flags |= ColourLoneBishopPawns;
    if (s.p == 1 && s.n == 1 && s.pieces == 1 && o.pieces >= 1) flags |= ColourKnightPawn;
    if (o.q >= 1 && o.pieces >= 2) flags |= ColourKingSafety;
    info->colour_flags[side] = static_cast<uint8_t>(flags);
    info->scale[side] = static_cast<uint8_t>(scale_of(s, o));
  }
  // Overrides the 2 that scale_of gives such equal material.
  if (id == EgKQKQ || id == EgKRKR) info->scale[SideWhite] = info->scale[SideBlack] = 0;

  // Phase: 0 with all pieces on, 256 with none.
  int total = c[SideWhite].m + c[SideBlack].m;
  // Full armies weigh 12 each; promotions can exceed 24, hence the floor at 0.
  int missing = total < 24 ? 24 - total : 0;
  // Adding 12 rounds to nearest: one missing unit gives 268 / 24 = 11.
  info->phase = static_cast<int16_t>((missing * 256 + 12) / 24);

  // Material balance, computed in int and clamped into the 16-bit record: with heavy
  // weights and many promoted queens the value would not fit otherwise.
  const counts_t& w = c[SideWhite];
  const counts_t& b = c[SideBlack];
  int pair = (w.b >= 2 ? 1 : 0) - (b.b >= 2 ? 1 : 0);
  // A knight for three pawns is 350 - 210 = 140 here but 295 - 270 = 25 in the endgame.
  int opening = 70 * (w.p - b.p) + 350 * (w.n - b.n) + 375 * (w.b - b.b) + 500 * (w.r - b.r) +
                1000 * (w.q - b.q) + 50 * pair;
  int endgame = 90 * (w.p - b.p) + 295 * (w.n - b.n) + 350 * (w.b - b.b) + 500 * (w.r - b.r) +
                900 * (w.q - b.q) + 70 * pair;
  info->opening = clamp16(opening * MaterialWeight / 256);
  info->endgame = clamp16(endgame * MaterialWeight / 256);
}
