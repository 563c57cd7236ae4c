// Chess960 move generation against a slow reference mover of this file's own: an 8 x 8
// array, moves by the rules of each piece, every move made on a copy and kept when the
// mover's king is not attacked afterwards. The reference is first checked against the
// standard reference counts; then its legal moves are compared with the engine's at every
// node of the trees of Chess960 start positions and of positions with castling rights
// after some moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "board/board_support.h"
#include "movegen/move_gen.h"
#include "movegen/move_legal.h"
#include "test_support.h"
#include "tools/perft.h"

namespace {

// ---- The reference mover ----------------------------------------------------------

// Squares 0-63: a1, b1, ..., h8. Pieces as FEN letters, '.' for empty.
struct ref_position_t {
  char square[64];
  int turn;            // 0 White, 1 Black
  int castle_rook[4];  // rook square of each right (White king-side, queen-side, Black
                       // king-side, queen-side), -1 when the right is gone
  int ep;              // square a pawn has just passed over with a double step, or -1
};

struct ref_move_t {
  int from;
  int to;        // for a castle: the king's destination
  char promote;  // 'q', 'r', 'b', 'n' or 0
  int rook;      // for a castle: the rook's square, else -1
};

int ref_file(int sq) { return sq % 8; }
int ref_rank(int sq) { return sq / 8; }
int ref_colour(char piece) { return piece == '.' ? -1 : (piece < 'a' ? 0 : 1); }
char ref_kind(char piece) { return piece < 'a' ? static_cast<char>(piece - 'A' + 'a') : piece; }
char ref_piece(char kind, int colour) {
  return colour == 0 ? static_cast<char>(kind - 'a' + 'A') : kind;
}

int ref_king(const ref_position_t& p, int colour) {
  for (int sq = 0; sq < 64; sq++) {
    if (p.square[sq] == ref_piece('k', colour)) return sq;
  }
  return -1;
}

// Reads a FEN whose castling field has K, Q, k, q (the outermost rook on that side of the
// king) or file letters.
ref_position_t ref_from_fen(const std::string& fen) {
  ref_position_t p;
  std::istringstream in(fen);
  std::string placement, turn, castling, ep;
  in >> placement >> turn >> castling >> ep;
  int rank = 7, file = 0;
  for (char c : placement) {
    if (c == '/') {
      rank--;
      file = 0;
    } else if (c >= '1' && c <= '8') {
      for (int i = 0; i < c - '0'; i++) p.square[rank * 8 + file++] = '.';
    } else {
      p.square[rank * 8 + file++] = c;
    }
  }
  p.turn = turn == "w" ? 0 : 1;
  for (int i = 0; i < 4; i++) p.castle_rook[i] = -1;
  for (char c : castling) {
    if (c == '-') continue;
    const int colour = c < 'a' ? 0 : 1;
    const char lower = ref_kind(c);
    const int king = ref_king(p, colour);
    const char rook = ref_piece('r', colour);
    int sq = -1;
    if (lower == 'k') {
      for (int s = colour * 56 + 7; s > king; s--) {
        if (p.square[s] == rook) {
          sq = s;
          break;
        }
      }
    } else if (lower == 'q') {
      for (int s = colour * 56; s < king; s++) {
        if (p.square[s] == rook) {
          sq = s;
          break;
        }
      }
    } else {
      sq = colour * 56 + (lower - 'a');
    }
    if (sq < 0) continue;
    p.castle_rook[colour * 2 + (ref_file(sq) < ref_file(king) ? 1 : 0)] = sq;
  }
  p.ep = ep == "-" ? -1 : (ep[1] - '1') * 8 + (ep[0] - 'a');
  return p;
}

// Is `sq` attacked by a man of `colour`? Each man is asked in turn by the geometry of its
// kind, sliders walking square by square.
bool ref_attacked(const ref_position_t& p, int sq, int colour) {
  const int tf = ref_file(sq), tr = ref_rank(sq);
  for (int o = 0; o < 64; o++) {
    if (ref_colour(p.square[o]) != colour) continue;
    const char kind = ref_kind(p.square[o]);
    const int df = tf - ref_file(o), dr = tr - ref_rank(o);
    const int af = std::abs(df), ar = std::abs(dr);
    if (af == 0 && ar == 0) continue;
    switch (kind) {
      case 'p':
        if (dr == (colour == 0 ? 1 : -1) && af == 1) return true;
        break;
      case 'n':
        if ((af == 1 && ar == 2) || (af == 2 && ar == 1)) return true;
        break;
      case 'k':
        if (af <= 1 && ar <= 1) return true;
        break;
      default: {
        const bool straight = df == 0 || dr == 0;
        const bool diagonal = af == ar;
        if (!((straight && kind != 'b') || (diagonal && kind != 'r'))) break;
        const int sf = (df > 0) - (df < 0), sr = (dr > 0) - (dr < 0);
        int f = ref_file(o) + sf, r = ref_rank(o) + sr;
        while (f != tf || r != tr) {
          if (p.square[r * 8 + f] != '.') break;
          f += sf;
          r += sr;
        }
        if (f == tf && r == tr) return true;
      }
    }
  }
  return false;
}

ref_position_t ref_play(const ref_position_t& p, const ref_move_t& m) {
  ref_position_t q = p;
  const char piece = p.square[m.from];
  const int colour = p.turn;
  if (m.rook >= 0) {
    q.square[m.from] = '.';
    q.square[m.rook] = '.';
    q.square[m.to] = piece;
    q.square[m.rook > m.from ? m.to - 1 : m.to + 1] = ref_piece('r', colour);
  } else {
    if (ref_kind(piece) == 'p' && m.to == p.ep) q.square[m.to + (colour == 0 ? -8 : 8)] = '.';
    q.square[m.to] = m.promote != 0 ? ref_piece(m.promote, colour) : piece;
    q.square[m.from] = '.';
  }
  if (ref_kind(piece) == 'k') q.castle_rook[colour * 2] = q.castle_rook[colour * 2 + 1] = -1;
  for (int i = 0; i < 4; i++) {
    if (q.castle_rook[i] == m.from || q.castle_rook[i] == m.to) q.castle_rook[i] = -1;
  }
  q.ep = ref_kind(piece) == 'p' && std::abs(m.to - m.from) == 16 ? (m.from + m.to) / 2 : -1;
  q.turn = colour ^ 1;
  return q;
}

std::vector<ref_move_t> ref_legal_moves(const ref_position_t& p) {
  std::vector<ref_move_t> pseudo;
  const int me = p.turn;
  auto add = [&](int from, int to) {
    if (ref_kind(p.square[from]) == 'p' && (ref_rank(to) == 0 || ref_rank(to) == 7)) {
      for (char promote : {'q', 'r', 'b', 'n'}) pseudo.push_back({from, to, promote, -1});
    } else {
      pseudo.push_back({from, to, 0, -1});
    }
  };
  auto target_ok = [&](int f, int r) {
    return f >= 0 && f < 8 && r >= 0 && r < 8 && ref_colour(p.square[r * 8 + f]) != me;
  };
  for (int from = 0; from < 64; from++) {
    if (ref_colour(p.square[from]) != me) continue;
    const char kind = ref_kind(p.square[from]);
    const int f = ref_file(from), r = ref_rank(from);
    if (kind == 'p') {
      const int dir = me == 0 ? 1 : -1;
      const int ahead = from + 8 * dir;
      if (p.square[ahead] == '.') {
        add(from, ahead);
        const int start = me == 0 ? 1 : 6;
        if (r == start && p.square[ahead + 8 * dir] == '.') add(from, ahead + 8 * dir);
      }
      for (int df : {-1, 1}) {
        if (f + df < 0 || f + df > 7) continue;
        const int to = ahead + df;
        if (ref_colour(p.square[to]) == (me ^ 1) || to == p.ep) add(from, to);
      }
      continue;
    }
    if (kind == 'n' || kind == 'k') {
      for (int df = -2; df <= 2; df++) {
        for (int dr = -2; dr <= 2; dr++) {
          const int af = std::abs(df), ar = std::abs(dr);
          const bool step = kind == 'n' ? (af + ar == 3 && af != 0 && ar != 0)
                                        : (af <= 1 && ar <= 1 && af + ar > 0);
          if (step && target_ok(f + df, r + dr)) add(from, (r + dr) * 8 + f + df);
        }
      }
      continue;
    }
    for (int sf = -1; sf <= 1; sf++) {
      for (int sr = -1; sr <= 1; sr++) {
        if (sf == 0 && sr == 0) continue;
        const bool diagonal = sf != 0 && sr != 0;
        if ((diagonal && kind == 'r') || (!diagonal && kind == 'b')) continue;
        for (int tf = f + sf, tr = r + sr; target_ok(tf, tr); tf += sf, tr += sr) {
          add(from, tr * 8 + tf);
          if (p.square[tr * 8 + tf] != '.') break;
        }
      }
    }
  }
  // Castles: king to the g or c file, rook to the f or d file; every square the two cross
  // or reach is empty but for themselves, and no square from the king's to its
  // destination is attacked. The rook's own path may be.
  const int king = ref_king(p, me);
  for (int wing = 0; wing < 2; wing++) {
    const int rook = p.castle_rook[me * 2 + wing];
    if (rook < 0) continue;
    const int king_to = me * 56 + (wing == 0 ? 6 : 2);
    const int rook_to = me * 56 + (wing == 0 ? 5 : 3);
    const int low = std::min(std::min(king, rook), std::min(king_to, rook_to));
    const int high = std::max(std::max(king, rook), std::max(king_to, rook_to));
    bool ok = true;
    for (int sq = low; sq <= high; sq++) {
      if (sq != king && sq != rook && p.square[sq] != '.') ok = false;
    }
    const int step = king_to >= king ? 1 : -1;
    for (int sq = king;; sq += step) {
      if (ref_attacked(p, sq, me ^ 1)) ok = false;
      if (sq == king_to) break;
    }
    if (ok) pseudo.push_back({king, king_to, 0, rook});
  }
  std::vector<ref_move_t> legal;
  for (const ref_move_t& m : pseudo) {
    const ref_position_t q = ref_play(p, m);
    if (!ref_attacked(q, ref_king(q, me), me ^ 1)) legal.push_back(m);
  }
  return legal;
}

// Coordinate text, a castle as the king taking its own rook.
std::string ref_text(const ref_move_t& m) {
  const int to = m.rook >= 0 ? m.rook : m.to;
  std::string text = {static_cast<char>('a' + ref_file(m.from)),
                      static_cast<char>('1' + ref_rank(m.from)),
                      static_cast<char>('a' + ref_file(to)), static_cast<char>('1' + ref_rank(to))};
  if (m.promote != 0) text += m.promote;
  return text;
}

uint64_t ref_perft(const ref_position_t& p, int depth) {
  if (depth == 0) return 1;
  uint64_t nodes = 0;
  for (const ref_move_t& m : ref_legal_moves(p)) nodes += ref_perft(ref_play(p, m), depth - 1);
  return nodes;
}

// ---- Positions ----------------------------------------------------------------------

// The back rank of Chess960 start position n (0-959) in the usual numbering: the
// light-squared bishop, the dark-squared bishop, the queen on the empty squares, the two
// knights by their pair, then rook, king, rook on the three squares left.
std::string back_rank(int n) {
  std::string rank(8, '.');
  rank[(n % 4) * 2 + 1] = 'B';
  n /= 4;
  rank[(n % 4) * 2] = 'B';
  n /= 4;
  auto place = [&](int nth, char piece) {
    for (int f = 0; f < 8; f++) {
      if (rank[f] == '.' && nth-- == 0) {
        rank[f] = piece;
        return;
      }
    }
  };
  place(n % 6, 'Q');
  n /= 6;
  const int pairs[10][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2},
                            {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
  place(pairs[n][1], 'N');  // the later one first, so the earlier index still holds
  place(pairs[n][0], 'N');
  place(0, 'R');
  place(0, 'K');
  place(0, 'R');
  return rank;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Start position n with its rights as X-FEN (KQkq) or as Shredder-FEN (rook files).
std::string start_fen(int n, bool shredder) {
  const std::string rank = back_rank(n);
  std::string rights = "KQkq";
  if (shredder) {
    const char king_side = static_cast<char>('A' + rank.find_last_of('R'));
    const char queen_side = static_cast<char>('A' + rank.find('R'));
    rights = {king_side, queen_side, static_cast<char>(king_side - 'A' + 'a'),
              static_cast<char>(queen_side - 'A' + 'a')};
  }
  return lower(rank) + "/pppppppp/8/8/8/8/PPPPPPPP/" + rank + " w " + rights + " - 0 1";
}

const int StartNumbers[] = {0,   5,   17,  42,  99,  137, 200, 256, 314, 359,
                            400, 451, 518, 555, 600, 666, 707, 777, 850, 959};

// Positions with castling rights after some moves, each with the case it shows.
const char* const PlayedFens[] = {
    // The king already on g1 and g8: king-side castles move only the rooks.
    "1r4kr/p1pp1p1p/1pn1pbp1/8/8/1PN1PBP1/P1PP1P1P/1R4KR w HBhb - 0 8",
    // The king already on c1 (queen-side castle moves only the rook), and on c8.
    "2k3r1/8/8/8/8/8/8/R1K3R1 w AGg - 0 1",
    // The rook beside the king (f1, g1): king-side castles swap them.
    "nqbbrkr1/ppp1pppp/5n2/3p4/3P4/5N2/PPP1PPPP/NQBBRKR1 w GEge - 2 3",
    // King on b1 with the rook on a1: the queen-side castle moves the king up the board.
    "rk2qbbr/ppp2ppp/2np1n2/4p3/4P3/2NP1N2/PPP2PPP/RK2QBBR w AHah - 2 5",
    // King on d1 with the rook on c1: the queen-side castle swaps them.
    "n1rk1bbr/pp1pqppp/2p1pn2/8/8/2P1PN2/PP1PQPPP/N1RK1BBR w CHch - 2 5",
    // b1 and b8 attacked: the queen-side rooks may pass them.
    "r4k1r/1p3ppb/p7/8/8/P7/1P3PPB/R4K1R w AHah - 0 1",
    // d1 attacked: the king may not pass it.
    "3r1k1r/1p3ppb/p7/8/8/P7/1P3PPB/R4K1R w AHh - 0 1",
    // The queen-side rook shields its king from a rook on a1: no queen-side castle.
    "1r2k2r/ppp2ppp/8/8/8/8/PPP2PPP/rR2K2R w BHbh - 0 1",
    // The same with the king already on c1 and a queen on a1.
    "k7/8/8/8/8/8/8/qRK3R1 w BG - 0 1",
    // After the queen-side castle the rook on d1 checks the king on h1 along the first rank.
    "8/8/8/4b3/8/8/P7/1R3K1k w B - 0 1",
    // En passant beside castling rights: the capture is pinned on the e file.
    "4r1k1/8/8/3pP3/8/8/8/R3K2R w KQ d6 0 2",
    // A knight attacks the king-side rook's square g1, which is the king's destination; it
    // may take the rook, which loses the right.
    "rn2k1r1/ppp1pp1p/3p2p1/8/8/3P2Pn/PPP1PP1P/RN2K1R1 w GAga - 0 5",
};

// A random walk of `plies` legal moves from a start position (a fixed sequence of choices).
std::string walked_fen(int n, int plies, uint32_t seed) {
  board_test_tables();
  auto board = std::make_unique<board_t>();
  board_from_fen(board.get(), start_fen(n, false).c_str(), true);
  for (int i = 0; i < plies; i++) {
    list_t list;
    gen_legal_moves(&list, board.get());
    if (list.count == 0) break;
    seed = seed * 1103515245u + 12345u;
    undo_t undo;
    move_do(board.get(), list.moves[(seed >> 16) % list.count], &undo);
  }
  return fen_of(board.get());
}

// ---- Comparison ---------------------------------------------------------------------

std::vector<std::string> engine_texts(board_t* board) {
  list_t list;
  gen_legal_moves(&list, board);
  std::vector<std::string> texts = list_texts(list);
  std::sort(texts.begin(), texts.end());
  return texts;
}

// Compares the legal moves of both movers at every node down to `depth` plies, and the
// board's invariants after every move; returns the number of legal moves at the last
// level, which is perft(depth + 1).
uint64_t compare_trees(board_t* board, const ref_position_t& p, int depth,
                       const std::string& path) {
  std::vector<std::string> expected;
  const std::vector<ref_move_t> moves = ref_legal_moves(p);
  for (const ref_move_t& m : moves) expected.push_back(ref_text(m));
  std::sort(expected.begin(), expected.end());
  const std::vector<std::string> got = engine_texts(board);
  EXPECT_EQ(got, expected) << "after" << path;
  if (got != expected || depth == 0) return got.size();
  uint64_t leaves = 0;
  for (const ref_move_t& m : moves) {
    const std::string text = ref_text(m);
    const int move = move_from_text(text.c_str(), board);
    undo_t undo;
    move_do(board, move, &undo);
    EXPECT_TRUE(board_is_ok(board)) << "after" << path << " " << text;
    leaves += compare_trees(board, ref_play(p, m), depth - 1, path + " " + text);
    move_undo(board, move, &undo);
  }
  return leaves;
}

// Engine boards read with Chess960 castling, move text with king-takes-rook castles; the
// standard convention is restored when the test ends.
struct chess960_text_t {
  chess960_text_t() { board_test_tables(); }
  ~chess960_text_t() {
    auto board = board_make(StartFen);
    move_text_set_chess960(false, board.get());
  }
};

std::unique_ptr<board_t> board_960(const std::string& fen) {
  board_test_tables();
  auto board = std::make_unique<board_t>();
  board_from_fen(board.get(), fen.c_str(), true);
  move_text_set_chess960(true, board.get());
  return board;
}

std::vector<std::pair<std::string, std::vector<uint64_t>>> epd_cases() {
  std::ifstream epd(test_data_path("perft.epd"));
  std::vector<std::pair<std::string, std::vector<uint64_t>>> cases;
  std::string line;
  while (std::getline(epd, line)) {
    std::vector<uint64_t> counts;
    size_t pos = line.find(" ;");
    const std::string fen = line.substr(0, pos);
    while (pos != std::string::npos) {
      counts.push_back(std::strtoull(line.c_str() + line.find(' ', pos + 2), nullptr, 10));
      pos = line.find(" ;", pos + 2);
    }
    cases.emplace_back(fen, counts);
  }
  return cases;
}

}  // namespace

TEST(Chess960Reference, MatchesTheStandardReferenceCounts) {
  int checked = 0;
  for (const auto& [fen, counts] : epd_cases()) {
    const ref_position_t p = ref_from_fen(fen);
    for (size_t depth = 1; depth <= counts.size() && depth <= 3; depth++) {
      if (counts[depth - 1] > 100000) break;
      EXPECT_EQ(ref_perft(p, static_cast<int>(depth)), counts[depth - 1])
          << fen << " depth " << depth;
      checked++;
    }
  }
  EXPECT_GT(checked, 100);
}

TEST(Chess960Reference, StartNumberingGivesTheKnownBackRanks) {
  EXPECT_EQ(back_rank(518), "RNBQKBNR");
  EXPECT_EQ(back_rank(0), "BBQNNRKR");
  EXPECT_EQ(back_rank(959), "RKRNNQBB");
}

TEST(Chess960Perft, StartPositionsMatchTheReferenceAtEveryNode) {
  chess960_text_t text;
  for (int n : StartNumbers) {
    for (bool shredder : {false, true}) {
      if (shredder != (n % 2 == 1)) continue;  // half of them in each notation
      const std::string fen = start_fen(n, shredder);
      auto board = board_960(fen);
      ASSERT_TRUE(board_is_ok(board.get())) << fen;
      EXPECT_EQ(board->castle_rights, RightAll) << fen;
      const ref_position_t p = ref_from_fen(fen);
      const uint64_t leaves = compare_trees(board.get(), p, 3, "");
      EXPECT_EQ(perft(board.get(), 4), leaves) << fen;
    }
  }
}

TEST(Chess960Perft, PlayedPositionsWithCastlingRightsMatchTheReference) {
  chess960_text_t text;
  // The chosen positions four plies deep; random walks from start positions whose castles
  // overlap their own squares three plies deep (they have more moves).
  std::vector<std::pair<std::string, int>> cases;
  for (const char* fen : PlayedFens) cases.emplace_back(fen, 3);
  for (int n : {0, 5, 137, 314, 707, 959}) cases.emplace_back(walked_fen(n, 8, 7u + n), 2);
  for (const auto& [fen, depth] : cases) {
    auto board = board_960(fen);
    ASSERT_TRUE(board_is_ok(board.get())) << fen;
    EXPECT_NE(board->castle_rights, RightNone) << fen;
    const ref_position_t p = ref_from_fen(fen);
    const uint64_t leaves = compare_trees(board.get(), p, depth, "");
    EXPECT_EQ(perft(board.get(), depth + 1), leaves) << fen;
  }
}

TEST(Chess960Perft, CastlesOfTheTrickyPositions) {
  chess960_text_t text;
  const struct {
    const char* fen;
    std::vector<std::string> castles;  // the legal castles, as king takes rook
  } cases[] = {
      {"1r4kr/p1pp1p1p/1pn1pbp1/8/8/1PN1PBP1/P1PP1P1P/1R4KR w HBhb - 0 8", {"g1h1", "g1b1"}},
      {"7k/8/8/8/8/8/8/R1K3R1 w AG - 0 1", {"c1g1", "c1a1"}},
      {"1rk5/8/8/8/8/8/8/K7 b b - 0 1", {"c8b8"}},
      {"nqbbrkr1/ppp1pppp/5n2/3p4/3P4/5N2/PPP1PPPP/NQBBRKR1 w GEge - 2 3", {"f1g1"}},
      {"rk2qbbr/ppp2ppp/2np1n2/4p3/4P3/2NP1N2/PPP2PPP/RK2QBBR w AHah - 2 5", {"b1a1"}},
      {"n1rk1bbr/pp1pqppp/2p1pn2/8/8/2P1PN2/PP1PQPPP/N1RK1BBR w CHch - 2 5", {"d1c1"}},
      {"r4k1r/1p3ppb/p7/8/8/P7/1P3PPB/R4K1R w AHah - 0 1", {"f1h1", "f1a1"}},
      {"r4k1r/1p3ppb/p7/8/8/P7/1P3PPB/R4K1R b AHah - 0 1", {"f8h8", "f8a8"}},
      {"3r1k1r/1p3ppb/p7/8/8/P7/1P3PPB/R4K1R w AHh - 0 1", {"f1h1"}},
      {"1r2k2r/ppp2ppp/8/8/8/8/PPP2PPP/rR2K2R w BHbh - 0 1", {"e1h1"}},
      {"k7/8/8/8/8/8/8/qRK3R1 w BG - 0 1", {"c1g1"}},
      {"8/8/8/4b3/8/8/P7/1R3K1k w B - 0 1", {"f1b1"}},
      {"rn2k1r1/ppp1pp1p/3p2p1/8/8/3P2Pn/PPP1PP1P/RN2K1R1 w GAga - 0 5", {}},
  };
  for (const auto& c : cases) {
    auto board = board_960(c.fen);
    std::vector<std::string> castles;
    list_t list;
    gen_legal_moves(&list, board.get());
    for (int i = 0; i < list.count; i++) {
      if (move_is_castle(list.moves[i])) castles.push_back(move_text(list.moves[i]));
    }
    EXPECT_EQ(castles, c.castles) << c.fen;
  }
  // The castle that checks along the first rank is found as a check and as a checking move.
  auto board = board_960("8/8/8/4b3/8/8/P7/1R3K1k w B - 0 1");
  const int castle = move_from_text("f1b1", board.get());
  ASSERT_TRUE(move_is_castle(castle));
  EXPECT_TRUE(move_is_check(castle, board.get()));
  list_t checks;
  gen_checking_moves(&checks, board.get());
  EXPECT_TRUE(list_contains(&checks, castle));
}
