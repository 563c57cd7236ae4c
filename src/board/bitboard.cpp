/*
 * Computes the attack and line tables at start-up. bitboard_init detects popcnt, fills the knight,
 * king and pawn sets, then the Beyond and Between sets for each pair of squares, and finally runs
 * magic_init for bishops and for rooks. magic_init takes a square's mask from relevant_mask and
 * stores what slide finds for each subset of it, so that a later lookup needs a multiplication, a
 * shift and a read instead of a walk. The tables are global, and lookups give correct sets only
 * after bitboard_init has returned.
 */
#include "board/bitboard.h"

uint64_t BitboardKnight[64];
uint64_t BitboardKing[64];
uint64_t BitboardPawn[2][64];
uint64_t BitboardBeyond[64][64];
uint64_t BitboardBetween[64][64];
bool BitboardHasPopcnt = false;

magic_t MagicBishop[64];
magic_t MagicRook[64];

namespace {

// Sizes of the attack tables: one entry per subset of each square's relevant occupancy.
enum { BishopTableSize = 5248, RookTableSize = 102400 };

// Each square owns 2^n consecutive entries, n being the number of bits in its mask; magic_init
// deals them out in square order.
uint64_t BishopTable[BishopTableSize];
uint64_t RookTable[RookTableSize];

// Steps as (file, rank) differences.
const int BishopSteps[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
const int RookSteps[4][2] = {{0, -1}, {-1, 0}, {1, 0}, {0, 1}};

// File and rank are tested separately because a combined index hides a wrap: file 8 on rank 0
// would give index 8, which is a2.
inline bool on_board(int file, int rank) { return file >= 0 && file < 8 && rank >= 0 && rank < 8; }

// The attack set of a slider by walking its lines, the reference the tables are built from.
uint64_t slide(int sq, uint64_t occupied, const int steps[4][2]) {
  uint64_t attacks = 0;
  for (int d = 0; d < 4; d++) {
    int file = (sq & 7) + steps[d][0];
    int rank = (sq >> 3) + steps[d][1];
    for (; on_board(file, rank); file += steps[d][0], rank += steps[d][1]) {
      const uint64_t bit = uint64_t(1) << (rank * 8 + file);
      attacks |= bit;
      // The first man met ends the line but stays in the set, whatever its colour.
      if ((occupied & bit) != 0) break;
    }
  }
  return attacks;
}

// The squares whose occupancy matters: the lines without their last square.
uint64_t relevant_mask(int sq, const int steps[4][2]) {
  // A man on the last square of a line hides nothing behind it, so it cannot change the attack
  // set. A rook on a1 keeps a2 to a7 and b1 to g1: 12 bits instead of 14, and a table four times
  // smaller.
  uint64_t mask = 0;
  for (int d = 0; d < 4; d++) {
    int file = (sq & 7) + steps[d][0];
    int rank = (sq >> 3) + steps[d][1];
    for (; on_board(file + steps[d][0], rank + steps[d][1]);
         file += steps[d][0], rank += steps[d][1]) {
      mask |= uint64_t(1) << (rank * 8 + file);
    }
  }
  return mask;
}

// Multipliers by 64-index square. They were found once by a random search over sparse
// 64-bit numbers (the and of three xorshift64* outputs) that kept the first one per square
// with no two subsets of the mask with different attack sets sharing a table slot.
const uint64_t BishopMultiplier[64] = {
    0x10102002004A1420ull, 0x8020040400584008ull, 0x10510800811201C8ull, 0x5204042080000088ull,
    0x2204106880000002ull, 0x1401042004000000ull, 0x0400880410042004ull, 0x0028208200A02020ull,
    0x1500241990010E00ull, 0x8001200182020A40ull, 0x40004101030B0000ull, 0x8002041042000100ull,
    0x4010011041020038ull, 0x0000010421044000ull, 0x1500210808020A00ull, 0x8000088400880520ull,
    0x0405004010040100ull, 0x1005823210040108ull, 0x2708008102040011ull, 0x4048200404009100ull,
    0x0018104101400024ull, 0x0003000601190101ull, 0x8004803108491000ull, 0x8014241200820800ull,
    0x0006E080100C3040ull, 0x0501044A11041800ull, 0x9020300008004045ull, 0x0894080000220040ull,
    0x1001010083104000ull, 0x5004030040900080ull, 0x000400422C012400ull, 0x0002128698404812ull,
    0x1010108404900440ull, 0x0928021182084100ull, 0x2006080409020024ull, 0x1010202020180080ull,
    0xA010008200202200ull, 0x2098015100019004ull, 0x0002041440810811ull, 0x802A02020000B098ull,
    0x0009015090004060ull, 0x4000821082081001ull, 0x0100210040420800ull, 0x0800004010488A00ull,
    0x2000081104004040ull, 0x4C8E029015000082ull, 0x0420340322224842ull, 0x1298260043400210ull,
    0x0000822802400008ull, 0x00008A0101600000ull, 0x3040003412080021ull, 0x3040290220884800ull,
    0x4A1500401041004Aull, 0x8010200282020781ull, 0x0020203142209091ull, 0x0070300600902110ull,
    0x0040808800B62048ull, 0x0000810400C44420ull, 0x00080400440C0441ull, 0x8340080020840411ull,
    0x0000000104208200ull, 0x0000800810D00080ull, 0x0400530411080200ull, 0x4040702400932244ull,
};
const uint64_t RookMultiplier[64] = {
    0x1880008020104000ull, 0x8240002001100048ull, 0x1080200080081000ull, 0x5080100080080104ull,
    0x5100100800030004ull, 0x0200011084020008ull, 0x2080010002000080ull, 0x05000A008240A500ull,
    0x0040800040002081ull, 0x0005004001008028ull, 0x2080802000100080ull, 0x5002000A024110A0ull,
    0x0410800400080081ull, 0x0002000200049088ull, 0xC004000250244108ull, 0x10C2000200804411ull,
    0x4040008008204880ull, 0x0040010040810020ull, 0xE820010011004020ull, 0x000892000A0040A0ull,
    0x5224010100080010ull, 0x0004808004010200ull, 0x0040040021181210ull, 0x0850020013086084ull,
    0x9124800880244000ull, 0x0400400240201001ull, 0x8090002020080401ull, 0x1080080080100081ull,
    0x1008041100080101ull, 0x104100090004001Eull, 0x0881002100020024ull, 0x0410801880004100ull,
    0x0440204005800880ull, 0x4900401004402000ull, 0x0890040801200120ull, 0x0001800802801002ull,
    0x0004000800800480ull, 0x04AD020080800400ull, 0x0000108204000108ull, 0x0002004102000084ull,
    0x0008882040008000ull, 0x0220004000828028ull, 0x0210100020008080ull, 0x0806001008220040ull,
    0x0000080004008080ull, 0x200C000200048080ull, 0x8424010002008080ull, 0x0100090048A20004ull,
    0x088008814000A580ull, 0x100A002041088200ull, 0x00024B9100A00100ull, 0x8022001040886600ull,
    0x4800040080080080ull, 0x0520020080040080ull, 0x0282011002484400ull, 0x86852415004A8200ull,
    0x0201482103108001ull, 0x83010850A480C001ull, 0x28051020420A0082ull, 0x1180042008100101ull,
    0x0202000490082082ull, 0x0005000400080201ull, 0x4400102102008804ull, 0x0202002041040092ull,
};

// Fills a slider's attack table: each subset of a square's relevant occupancy goes to the
// slot that its multiplier picks.
void magic_init(magic_t magics[64], uint64_t* table, const uint64_t multiplier[64],
                const int steps[4][2]) {
  uint64_t* next = table;
  for (int sq = 0; sq < 64; sq++) {
    magic_t* m = &magics[sq];
    m->mask = relevant_mask(sq, steps);
    m->magic = multiplier[sq];
    // The top bits of the product become the index: 12 mask bits give a shift of 52 and indexes 0
    // to 4095.
    m->shift = 64 - bitboard_count(m->mask);
    m->attacks = next;
    uint64_t occ = 0;
    int size = 0;
    do {  // every subset of the mask
      // Two subsets may share a slot only when their attack sets are equal; otherwise the later
      // write would spoil the earlier entry. A replaced multiplier has to keep this property.
      next[(occ * m->magic) >> m->shift] = slide(sq, occ, steps);
      size++;
      // Subtracting the mask steps to its next subset and wraps to 0 after the full one: mask 101
      // gives 000, 001, 100, 101, then 000 again. The empty subset is both the start and the end
      // mark, hence the test at the bottom of the loop.
      occ = (occ - m->mask) & m->mask;
    } while (occ != 0);
    // `size` has counted the subsets, so the next square starts right after this one's entries.
    next += size;
  }
}

}  // namespace

void bitboard_init() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  // Set before the magic_init calls, since bitboard_count may read the flag there.
  BitboardHasPopcnt = __builtin_cpu_supports("popcnt");
#endif
  const int knight[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
  for (int sq = 0; sq < 64; sq++) {
    const int file = sq & 7, rank = sq >> 3;
    BitboardKnight[sq] = 0;
    BitboardKing[sq] = 0;
    for (int i = 0; i < 8; i++) {
      // Without this test a jump from h1 by (1, 2) would compute 2 * 8 + 8 = 24 and land on a4.
      if (on_board(file + knight[i][0], rank + knight[i][1]))
        BitboardKnight[sq] |= uint64_t(1) << ((rank + knight[i][1]) * 8 + file + knight[i][0]);
    }
    for (int df = -1; df <= 1; df++) {
      for (int dr = -1; dr <= 1; dr++) {
        if ((df != 0 || dr != 0) && on_board(file + df, rank + dr))
          BitboardKing[sq] |= uint64_t(1) << ((rank + dr) * 8 + file + df);
      }
    }
    for (int side = 0; side < 2; side++) {
      // Side 0 attacks up the board and side 1 down: from e4 the sets are d5 and f5, or d3 and f3.
      const int dr = side == 0 ? 1 : -1;
      BitboardPawn[side][sq] = 0;
      for (int df = -1; df <= 1; df += 2) {
        if (on_board(file + df, rank + dr))
          BitboardPawn[side][sq] |= uint64_t(1) << ((rank + dr) * 8 + file + df);
      }
    }
  }

  for (int a = 0; a < 64; a++) {
    for (int b = 0; b < 64; b++) {
      BitboardBeyond[a][b] = 0;
      BitboardBetween[a][b] = 0;
      const int df = (b & 7) - (a & 7), dr = (b >> 3) - (a >> 3);
      // Two squares share a line when they have the same file, the same rank, or file and rank
      // differences of equal size. Other pairs keep their empty sets.
      if (a == b || (df != 0 && dr != 0 && df != dr && df != -dr)) continue;
      // The signs of the differences give the single step that leads from `a` to `b`.
      const int sf = (df > 0) - (df < 0), sr = (dr > 0) - (dr < 0);
      // Starts one step past `b`: for a1 and c3 it collects d4 to h8.
      for (int f = (b & 7) + sf, r = (b >> 3) + sr; on_board(f, r); f += sf, r += sr)
        BitboardBeyond[a][b] |= uint64_t(1) << (r * 8 + f);
      // Stops on reaching `b`, which the line test above guarantees; a1 and d4 give b2 and c3, and
      // neighbouring squares give nothing.
      for (int f = (a & 7) + sf, r = (a >> 3) + sr; r * 8 + f != b; f += sf, r += sr)
        BitboardBetween[a][b] |= uint64_t(1) << (r * 8 + f);
    }
  }

  magic_init(MagicBishop, BishopTable, BishopMultiplier, BishopSteps);
  magic_init(MagicRook, RookTable, RookMultiplier, RookSteps);
}
