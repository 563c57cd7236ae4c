#include "tb/tb_check.h"

#include <cstring>

namespace {

// The file layout, as the probing library reads it.
//
//   0  magic (4 bytes)     4  flags: bit 0 two sides stored (win/draw/loss only), bit 1 pawns
//   5  for each sub-table (one, or four pawn files a-d): an order byte, a second order
//      byte when both sides have pawns, then one byte per man: its piece code (1-6 White
//      pawn..king, 9-14 Black), the low nibble for the first side, the high one for the
//      second
//   then, at an even offset, each sub-table's pair data (one per stored side): a flag
//   byte, and unless it is a constant table the block size, index bits, extra blocks,
//   block count, longest and shortest code, the lowest symbol of each code length and the
//   symbol tree; a distance table's value maps follow; then the index tables, the block
//   size tables, and the blocks, each sub-table's at a 64-byte boundary.
const uint8_t WdlMagic[4] = {0x71, 0xE8, 0x23, 0x5D};
const uint8_t DtzMagic[4] = {0xD7, 0x66, 0x0C, 0xA5};
enum {
  FlagSplit = 1,
  FlagPawns = 2,
  PairConstant = 0x80,
  DtzMapped = 2,
  DtzWideMap = 16,
  SymbolsMax = 4096,  // the library's limit on the symbols of one table
  LeafMark = 0xFFF,
  IndexEntrySize = 6,
  TablesMax = 8,  // four pawn files, two sides each
};

// Placements of n identical men on free squares: binomial coefficients up to 64.
uint64_t binomial(int n, int k) {
  if (k < 0 || k > n) return 0;
  uint64_t r = 1;
  for (int i = 1; i <= k; i++) r = r * uint64_t(n - k + i) / uint64_t(i);
  return r;
}

// The order in which the library numbers the squares of a leading pawn (ranks 2-7, files
// a-d after mirroring): the placements of p pawns led by one on file f count C(order, p-1)
// for each of its six squares.
const uint8_t PawnOrder[6][4] = {
    {47, 35, 23, 11}, {45, 33, 21, 9}, {43, 31, 19, 7},
    {41, 29, 17, 5},  {39, 27, 15, 3}, {37, 25, 13, 1},
};

uint64_t pawn_factor(int pawns, int file) {
  uint64_t f = 0;
  for (int rank = 0; rank < 6; rank++) f += binomial(PawnOrder[rank][file], pawns - 1);
  return f;
}

uint32_t read_u32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
unsigned read_u16(const uint8_t* p) { return unsigned(p[0]) | unsigned(p[1]) << 8; }

// A table's piece codes: the name's men as the header must list them.
void material_codes(const tb_material_t* m, int codes[16]) {
  memset(codes, 0, 16 * sizeof codes[0]);
  for (int side = 0; side < 2; side++) {
    for (int kind = 0; kind < TbKindCount; kind++) codes[side * 8 + kind + 1] = m->counts[side][kind];
  }
}

// One sub-table's pair data, as far as the layout needs it.
struct pairs_t {
  bool constant;
  unsigned block_size;  // log2 of the block length in bytes
  unsigned index_bits;  // log2 of the positions between two index entries
  uint32_t real_blocks;
  uint32_t blocks;  // with the extra entries of the size table
  uint64_t positions;
  size_t index_offset, size_offset, data_offset;
};

// Reads the pair data at `*at`, checking every field the decoder relies on; advances `*at`.
const char* pairs_read(const uint8_t* data, size_t size, size_t* at, uint64_t positions, bool wdl,
                       pairs_t* pairs, uint8_t* flags) {
  size_t p = *at;
  if (p + 2 > size) return "header cut short";
  *flags = data[p];
  pairs->positions = positions;
  if (data[p] & PairConstant) {
    pairs->constant = true;
    if (wdl && data[p + 1] > 4) return "constant value out of range";
    *at = p + 2;
    return nullptr;
  }
  pairs->constant = false;
  if (p + 12 > size) return "header cut short";
  pairs->block_size = data[p + 1];
  pairs->index_bits = data[p + 2];
  pairs->real_blocks = read_u32(data + p + 4);
  pairs->blocks = pairs->real_blocks + data[p + 3];
  int max_len = data[p + 8];
  int min_len = data[p + 9];
  if (pairs->block_size == 0 || pairs->block_size > 24) return "block size out of range";
  if (pairs->index_bits == 0 || pairs->index_bits > 30) return "index spacing out of range";
  if (min_len < 1 || max_len < min_len || max_len > 32) return "code lengths out of range";
  int h = max_len - min_len + 1;
  if (p + 12 + 2 * size_t(h) > size) return "header cut short";
  const uint8_t* lowest = data + p + 10;
  unsigned symbols = read_u16(lowest + 2 * h);
  if (symbols == 0 || symbols >= SymbolsMax) return "symbol count out of range";
  const uint8_t* tree = lowest + 2 * h + 2;
  size_t end = p + 12 + 2 * size_t(h) + 3 * size_t(symbols) + (symbols & 1);
  if (end > size) return "header cut short";

  // Every code must decode to a symbol of the table: the decoder takes the first length
  // whose base the code reaches, and adds the code's rank among that length's codes to the
  // length's lowest symbol. The bases are worked out as the library does, wrapping included.
  uint64_t base[33];
  base[h - 1] = 0;
  for (int i = h - 2; i >= 0; i--) {
    base[i] = (base[i + 1] + read_u16(lowest + 2 * i) - read_u16(lowest + 2 * (i + 1))) / 2;
  }
  for (int i = 0; i < h; i++) base[i] <<= 64 - (min_len + i);
  uint64_t last = ~uint64_t(0);  // the largest code not taken by a shorter length
  bool open = true;
  for (int i = 0; i < h; i++) {
    if (open && last >= base[i]) {
      uint64_t top = read_u16(lowest + 2 * i) + ((last - base[i]) >> (64 - (min_len + i)));
      if (top >= symbols) return "code table out of range";
    }
    if (base[i] == 0) {
      open = false;  // every code is taken from here on
    } else if (base[i] - 1 < last) {
      last = base[i] - 1;
    }
  }

  // The symbol tree: each symbol is a value or a pair of other symbols; the library walks
  // it by recursion, so a pair must not lead back to itself. Values of a win/draw/loss
  // table are the five outcomes.
  uint8_t state[SymbolsMax] = {};  // 0 unseen, 1 on the walk, 2 done
  uint16_t stack[SymbolsMax];
  for (unsigned s = 0; s < symbols; s++) {
    if (state[s] == 2) continue;
    int depth = 0;
    stack[depth++] = uint16_t(s);
    state[s] = 1;
    while (depth > 0) {
      unsigned t = stack[depth - 1];
      const uint8_t* w = tree + 3 * t;
      unsigned right = unsigned(w[2]) << 4 | w[1] >> 4;
      unsigned left = unsigned(w[1] & 0x0F) << 8 | w[0];
      if (right == LeafMark) {
        if (wdl && left > 4) return "value out of range";
        state[t] = 2;
        depth--;
        continue;
      }
      if (left >= symbols || right >= symbols) return "symbol out of range";
      unsigned next = state[left] != 2 ? left : state[right] != 2 ? right : unsigned(SymbolsMax);
      if (next == SymbolsMax) {
        state[t] = 2;
        depth--;
      } else if (state[next] == 1) {
        return "symbol tree loops";
      } else {
        state[next] = 1;
        stack[depth++] = uint16_t(next);
      }
    }
  }
  *at = end;
  return nullptr;
}

// The positions of one sub-table, from its piece codes, orders and encoding (the first
// group: the leading pieces, or the leading pawns of file `file`), as the library counts
// them. 0 when the orders do not fit the groups.
uint64_t table_positions(const int* pieces, int men, int order, int order2, bool pawns,
                         int lead_pawns, int more_pawns, bool two_kings, int file) {
  int norm[TbMenMax] = {};
  int k;
  if (!pawns) {
    k = norm[0] = two_kings ? 2 : 3;
  } else {
    k = norm[0] = lead_pawns;
    if (more_pawns > 0) {
      norm[k] = more_pawns;
      k += more_pawns;
    }
  }
  for (int i = k; i < men; i += norm[i]) {
    for (int j = i; j < men && pieces[j] == pieces[i]; j++) norm[i]++;
  }
  uint64_t f = 1;
  int n = 64 - k;
  bool lead_done = false, second_done = more_pawns == 0;
  for (int i = 0; k < men || i == order || i == order2; i++) {
    if (i > TbMenMax) return 0;
    if (i == order) {
      f *= !pawns ? (two_kings ? 462 : 31332) : pawn_factor(lead_pawns, file);
      lead_done = true;
    } else if (i == order2) {
      f *= binomial(48 - lead_pawns, more_pawns);
      second_done = true;
    } else {
      if (norm[k] == 0) return 0;
      f *= binomial(n, norm[k]);
      n -= norm[k];
      k += norm[k];
    }
  }
  return lead_done && second_done ? f : 0;
}

// Walks the size table of a sub-table and checks that each index entry names the block
// and offset that hold the position it stands for, so that the decoder's walk from an
// entry to a position's block stays within the blocks.
const char* index_check(const uint8_t* data, const pairs_t* pairs) {
  if (pairs->constant) return nullptr;
  const uint8_t* sizes = data + pairs->size_offset;
  const uint8_t* index = data + pairs->index_offset;
  uint64_t entries = (pairs->positions + (uint64_t(1) << pairs->index_bits) - 1) >> pairs->index_bits;
  uint64_t start = 0;  // first position of block b
  uint32_t b = 0;
  for (uint64_t e = 0; e < entries; e++) {
    uint64_t position = (e << pairs->index_bits) + (uint64_t(1) << (pairs->index_bits - 1));
    uint32_t block = read_u32(index + IndexEntrySize * e);
    unsigned offset = read_u16(index + IndexEntrySize * e + 4);
    if (position >= pairs->positions) continue;  // the last entry may point past the end
    if (block >= pairs->real_blocks) return "index out of range";
    while (b < block) start += read_u16(sizes + 2 * b++) + 1;
    if (b != block || start + offset != position || offset > read_u16(sizes + 2 * b)) {
      return "index does not match the blocks";
    }
  }
  uint64_t total = 0;
  for (uint32_t i = 0; i < pairs->real_blocks; i++) total += read_u16(sizes + 2 * i) + 1;
  if (total < pairs->positions) return "blocks do not cover the table";
  return nullptr;
}

}  // namespace

bool tb_name_read(const char* file_name, tb_material_t* material) {
  memset(material, 0, sizeof *material);
  static const char Letters[] = "PNBRQK";
  const char* dot = strrchr(file_name, '.');
  if (dot == nullptr) return false;
  if (strcmp(dot, ".rtbw") == 0) {
    material->dtz = false;
  } else if (strcmp(dot, ".rtbz") == 0) {
    material->dtz = true;
  } else {
    return false;
  }
  int side = 0;
  int last_kind = TbKindCount;  // pieces within a side go from the king down
  for (const char* c = file_name; c < dot; c++) {
    if (*c == 'v') {
      if (side == 1 || c == file_name) return false;
      side = 1;
      last_kind = TbKindCount;
      continue;
    }
    const char* letter = *c != '\0' ? strchr(Letters, *c) : nullptr;
    if (letter == nullptr) return false;
    int kind = int(letter - Letters);
    if (kind > last_kind) return false;
    last_kind = kind;
    material->counts[side][kind]++;
    material->men++;
  }
  if (side != 1 || material->men < 3 || material->men > TbMenMax) return false;
  for (int s = 0; s < 2; s++) {
    if (material->counts[s][TbKindKing] != 1 || (s == 0 && file_name[0] != 'K')) return false;
    material->pawns[s] = material->counts[s][TbKindPawn];
  }
  const char* second = strchr(file_name, 'v') + 1;
  if (second[0] != 'K') return false;
  // The stronger side first: more men, or as many with the stronger pieces.
  int men0 = int(strchr(file_name, 'v') - file_name), men1 = int(dot - second);
  if (men0 < men1) return false;
  if (men0 == men1) {
    for (int kind = TbKindQueen; kind >= TbKindPawn; kind--) {
      if (material->counts[0][kind] != material->counts[1][kind]) {
        if (material->counts[0][kind] < material->counts[1][kind]) return false;
        break;
      }
    }
  }
  return true;
}

const char* tb_check_bytes(const uint8_t* data, size_t size, const tb_material_t* m) {
  const bool wdl = !m->dtz;
  if (size < 16 || memcmp(data, wdl ? WdlMagic : DtzMagic, 4) != 0) {
    return memcmp(data, wdl ? DtzMagic : WdlMagic, 4) == 0 && size >= 16
               ? "the other kind of table under this name"
               : "not a table of this kind (magic bytes)";
  }
  if (size % 64 != 16) return "size is not a table's size";

  const bool pawns = m->pawns[0] + m->pawns[1] > 0;
  const bool symmetric = memcmp(m->counts[0], m->counts[1], sizeof m->counts[0]) == 0;
  if (bool(data[4] & FlagPawns) != pawns) return "header does not match the name (pawns)";
  const bool split = wdl && (data[4] & FlagSplit);
  if (wdl && split == symmetric) return "header does not match the name (sides)";

  int expected[16];
  material_codes(m, expected);
  int unique = 0;
  for (int c = 0; c < 16; c++) unique += expected[c] == 1;
  const bool two_kings = !pawns && unique == 2;
  // The leading pawns are those of the side with pawns, or with both, of the side with
  // fewer (the library lists them first in the header).
  const int subtables = pawns ? 4 : 1;
  const int sides = split ? 2 : 1;
  const bool more_pawns = pawns && m->pawns[0] > 0 && m->pawns[1] > 0;

  size_t at = 5;
  uint64_t positions[TablesMax] = {};
  for (int t = 0; t < subtables; t++) {
    const size_t row = 1 + (more_pawns ? 1 : 0) + size_t(m->men);
    if (at + row > size) return "header cut short";
    for (int s = 0; s < sides; s++) {
      const int shift = 4 * s;
      int pieces[TbMenMax];
      int seen[16] = {};
      for (int i = 0; i < m->men; i++) {
        pieces[i] = (data[at + 1 + (more_pawns ? 1 : 0) + i] >> shift) & 0x0F;
        seen[pieces[i]]++;
      }
      if (memcmp(seen, expected, sizeof seen) != 0) return "header does not match the name (men)";
      int lead = 0, more = 0;
      if (pawns) {
        // The leading pawns come first, then the other side's pawns when both have some.
        const int lead_code = pieces[0];
        if ((lead_code & 7) != 1) return "header does not match the name (pawns)";
        lead = expected[lead_code];
        if (more_pawns) more = expected[lead_code ^ 8];
      }
      const int order = (data[at] >> shift) & 0x0F;
      const int order2 = more_pawns ? (data[at + 1] >> shift) & 0x0F : 0x0F;
      uint64_t n = table_positions(pieces, m->men, order, order2, pawns, lead, more, two_kings, t);
      if (n == 0) return "piece order out of range";
      positions[t * 2 + s] = n;
    }
    at += row;
  }
  at += at & 1;

  pairs_t pairs[TablesMax] = {};
  uint8_t flags[4] = {};
  for (int t = 0; t < subtables; t++) {
    for (int s = 0; s < sides; s++) {
      const char* why = pairs_read(data, size, &at, positions[t * 2 + s], wdl, &pairs[t * 2 + s],
                                   &flags[t]);
      if (why != nullptr) return why;
    }
  }

  if (m->dtz) {
    // The value maps: four per mapped sub-table, of bytes or of 16-bit words.
    for (int t = 0; t < subtables; t++) {
      if (!(flags[t] & DtzMapped)) continue;
      if (flags[t] & DtzWideMap) {
        at += at & 1;
        for (int i = 0; i < 4; i++) {
          if (at + 2 > size) return "value map cut short";
          at += 2 + 2 * size_t(read_u16(data + at));
        }
      } else {
        for (int i = 0; i < 4; i++) {
          if (at + 1 > size) return "value map cut short";
          at += 1 + size_t(data[at]);
        }
      }
    }
    at += at & 1;
  }

  for (int t = 0; t < subtables; t++) {
    for (int s = 0; s < sides; s++) {
      pairs_t* p = &pairs[t * 2 + s];
      p->index_offset = at;
      if (!p->constant) {
        at += IndexEntrySize * size_t((p->positions + (uint64_t(1) << p->index_bits) - 1) >> p->index_bits);
      }
      if (at > size) return "size smaller than the header declares";
    }
  }
  for (int t = 0; t < subtables; t++) {
    for (int s = 0; s < sides; s++) {
      pairs_t* p = &pairs[t * 2 + s];
      p->size_offset = at;
      if (!p->constant) at += 2 * size_t(p->blocks);
      if (at > size) return "size smaller than the header declares";
    }
  }
  for (int t = 0; t < subtables; t++) {
    for (int s = 0; s < sides; s++) {
      pairs_t* p = &pairs[t * 2 + s];
      at = (at + 63) & ~size_t(63);
      p->data_offset = at;
      if (!p->constant) {
        if (uint64_t(p->real_blocks) << p->block_size > size) {
          return "size smaller than the header declares";
        }
        at += size_t(p->real_blocks) << p->block_size;
      }
      if (at > size) return "size smaller than the header declares";
    }
  }
  // The blocks end at a 64-byte boundary; 16 more bytes end every table.
  if (size > ((at + 63) & ~size_t(63)) + 16) return "size larger than the header declares";

  for (int i = 0; i < TablesMax; i++) {
    if (pairs[i].positions == 0) continue;
    const char* why = index_check(data, &pairs[i]);
    if (why != nullptr) return why;
  }
  return nullptr;
}
