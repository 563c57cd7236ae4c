// Piece activity, king safety, passed pawns and patterns, each per colour and unweighted.
#include <gtest/gtest.h>

#include "eval/score.h"
#include "eval_support.h"
#include "movegen/list.h"
#include "movegen/move_gen.h"
#include "test_support.h"

namespace {

struct terms_t {
  int op[2], eg[2];
};

board_t Board;

void load(const std::string& fen, material_info_t* mat, pawn_info_t* pawn) {
  board_from_fen(&Board, fen.c_str());
  material_compute(mat, &Board);
  pawn_compute(pawn, &Board);
}

terms_t pieces_of(const std::string& fen) {
  material_info_t mat;
  pawn_info_t pawn;
  load(fen, &mat, &pawn);
  terms_t t;
  score_pieces(&Board, &mat, &pawn, t.op, t.eg);
  return t;
}

terms_t passed_of(const std::string& fen) {
  material_info_t mat;
  pawn_info_t pawn;
  load(fen, &mat, &pawn);
  terms_t t;
  score_passed_pawns(&Board, &pawn, t.op, t.eg);
  return t;
}

int king_term(const std::string& fen, int side) {
  material_info_t mat;
  pawn_info_t pawn;
  load(fen, &mat, &pawn);
  int king[2];
  score_king_safety(&Board, &mat, king);
  return king[side];
}

int shelter_of(const std::string& fen, int square, int side) {
  board_from_fen(&Board, fen.c_str());
  return shelter_square(&Board, square, side);
}

TEST(ScorePieces, KnightMobility) {
  eval_test_weights();
  terms_t t = pieces_of("4k3/8/8/8/4N3/8/8/4K3 w - - 0 1");
  EXPECT_EQ(t.op[SideWhite], 16);
  EXPECT_EQ(t.eg[SideWhite], 16);
  t = pieces_of("4k3/8/8/8/8/8/8/N3K3 w - - 0 1");
  EXPECT_EQ(t.op[SideWhite], -8);
  // An own man on a target square does not count; an enemy one does.
  t = pieces_of("4k3/8/8/8/8/1P6/2p5/N3K3 w - - 0 1");
  EXPECT_EQ(t.op[SideWhite], -12);
}

TEST(ScorePieces, RookFilesAndKingFile) {
  eval_test_weights();
  // Rook a1 sees 7 + 3 squares: 2 x 3 / 4 x 3, and +10 for the open file.
  terms_t t = pieces_of("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
  EXPECT_EQ(t.op[SideWhite], 16);
  EXPECT_EQ(t.eg[SideWhite], 22);
  // An own pawn on the file: -10 instead; an enemy pawn only: no open-file bonus.
  EXPECT_EQ(pieces_of("4k3/8/8/8/8/8/P7/R3K3 w - - 0 1").op[SideWhite], 2 * (3 - 7) - 10);
  EXPECT_EQ(pieces_of("4k3/p7/8/8/8/8/8/R3K3 w - - 0 1").op[SideWhite], 2 * (6 + 3 - 7));

  // With Black's king to be guarded (White has a queen and another piece), the rook on the
  // king's file gets +20 and on a neighbouring file +10; mobility is the same in each.
  int same = pieces_of("4k3/8/8/8/8/8/8/Q3RK2 b - - 0 1").op[SideWhite];
  int beside = pieces_of("3k4/8/8/8/8/8/8/Q3RK2 w - - 0 1").op[SideWhite];
  int away = pieces_of("1k6/8/8/8/8/8/8/Q3RK2 w - - 0 1").op[SideWhite];
  EXPECT_EQ(same - away, 20);
  EXPECT_EQ(beside - away, 10);
  // The king-file bonus needs no own pawn on the file, an enemy one does not matter: rook
  // e1 sees e2..e6 and d1..b1 (8: 2 / 4), +20 for Black's king on e8 but no open-file +10;
  // the queen a1 sees 17 squares (4 / 8).
  terms_t half_open = pieces_of("4k3/8/4p3/8/8/8/8/Q3RK2 b - - 0 1");
  EXPECT_EQ(half_open.op[SideWhite], 2 + 20 + 4);
  EXPECT_EQ(half_open.eg[SideWhite], 4 + 8);
  // Without the queen the flag is off.
  int no_flag_same = pieces_of("4k3/8/8/8/8/8/8/N3RK2 b - - 0 1").op[SideWhite];
  int no_flag_away = pieces_of("1k6/8/8/8/8/8/8/N3RK2 w - - 0 1").op[SideWhite];
  EXPECT_EQ(no_flag_same, no_flag_away);
}

TEST(ScorePieces, SeventhRank) {
  eval_test_weights();
  // Rook b7 with the black king on its eighth rank, against the king elsewhere.
  terms_t on = pieces_of("4k3/1R6/8/8/8/8/8/4K3 w - - 0 1");
  terms_t off = pieces_of("8/1R6/8/4k3/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(on.op[SideWhite] - off.op[SideWhite], 20);
  EXPECT_EQ(on.eg[SideWhite] - off.eg[SideWhite], 40);
  // Black pawns still at home count too; for the queen the bonus is +10/+20.
  terms_t pawn_home = pieces_of("8/1Q5p/8/4k3/8/8/8/4K3 w - - 0 1");
  terms_t pawn_gone = pieces_of("8/1Q6/7p/4k3/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(pawn_home.op[SideWhite] - pawn_gone.op[SideWhite], 10);
  EXPECT_EQ(pawn_home.eg[SideWhite] - pawn_gone.eg[SideWhite], 20);
  // Black's rook on its seventh (rank 2) with White's king on rank 1.
  terms_t black = pieces_of("4k3/8/8/8/8/8/1r6/4K3 w - - 0 1");
  terms_t black_off = pieces_of("4k3/8/8/8/4K3/8/1r6/8 w - - 0 1");
  EXPECT_EQ(black.op[SideBlack] - black_off.op[SideBlack], 20);
}

TEST(ScorePieces, SliderMobilityCountsEnemyStopper) {
  eval_test_weights();
  // Bishop d4 on an empty board with kings on e1/e8: 13 squares -> 5 x 7.
  EXPECT_EQ(pieces_of("4k3/8/8/8/3B4/8/8/4K3 w - - 0 1").op[SideWhite], 35);
  // Queen d1: blocked by its own king on e1; 3 + 7 + 3 + 4 = 17 -> opening 4, endgame 8.
  terms_t t = pieces_of("4k3/8/8/8/8/8/8/3QK3 w - - 0 1");
  EXPECT_EQ(t.op[SideWhite], 17 - 13);
  EXPECT_EQ(t.eg[SideWhite], 2 * (17 - 13));
}

TEST(Shelter, Values) {
  eval_test_weights();
  EXPECT_EQ(shelter_of("4k3/8/8/8/8/8/5PPP/6K1 w - - 0 1", SquareG1, SideWhite), 11);
  EXPECT_EQ(shelter_of("4k3/8/8/8/8/7P/5PP1/6K1 w - - 0 1", SquareG1, SideWhite), 11);
  EXPECT_EQ(shelter_of("4k3/8/8/8/8/8/8/6K1 w - - 0 1", SquareG1, SideWhite), 144);
  // g3 instead of g2 (2 x 11) and h4 (20): 42.
  EXPECT_EQ(shelter_of("4k3/8/8/8/7P/6P1/5P2/6K1 w - - 0 1", SquareG1, SideWhite), 42);
  // The h-file king has no file beyond: 2 x 36 + 36.
  EXPECT_EQ(shelter_of("4k3/8/8/8/8/8/8/7K w - - 0 1", SquareH1, SideWhite), 108);
  // Storm: a black pawn on g4 (its relative rank index 8) adds 30, on g3 60, on g5 10.
  EXPECT_EQ(shelter_of("4k3/8/8/8/6p1/8/5PPP/6K1 w - - 0 1", SquareG1, SideWhite), 41);
  EXPECT_EQ(shelter_of("4k3/8/8/6p1/8/8/5PPP/6K1 w - - 0 1", SquareG1, SideWhite), 21);
  // Pawns behind the king do not shelter it: king g3, pawns on the second rank.
  EXPECT_EQ(shelter_of("4k3/8/8/8/8/6K1/5PPP/8 w - - 0 1", SquareG3, SideWhite), 144);
  // Black's mirror image.
  EXPECT_EQ(shelter_of("6k1/5ppp/8/6P1/8/8/8/4K3 w - - 0 1", SquareG8, SideBlack), 41);
}

// Each enemy piece that reaches a square next to the king counts once; a slider needs a
// clear path to that square. Black's knight g4 and queen h4 reach f2 and h2 next to g1.
TEST(KingSafety, AttackPenalty) {
  eval_test_weights();
  struct case_t {
    const char* fen;
    int penalty;
    const char* why;
  };
  const case_t cases[] = {
      {"6k1/8/8/8/6nq/8/5PPP/6K1 w - - 0 1", 5 * 20 * 128 / 256, "two attackers, units 1 + 4"},
      {"6k1/8/8/8/6nq/8/5PPP/r5K1 w - - 0 1", 7 * 20 * 192 / 256,
       "and the rook a1 along the first rank: three"},
      {"6k1/8/8/8/6nq/8/5PPP/r1B3K1 w - - 0 1", 5 * 20 * 128 / 256,
       "the rook blocked by the bishop c1"},
      {"6k1/b7/8/8/6nq/8/5PPP/6K1 w - - 0 1", 6 * 20 * 192 / 256, "the bishop a7 reaches f2"},
      {"6k1/b7/8/8/3p2nq/8/5PPP/6K1 w - - 0 1", 5 * 20 * 128 / 256,
       "the bishop blocked by its own pawn d4"},
      {"6k1/b7/8/8/6nq/8/5PPP/r5K1 w - - 0 1", 8 * 20 * 224 / 256, "four attackers"},
      {"6k1/8/8/8/7q/8/5PPP/n5K1 w - - 0 1", 0, "one attacker counts nothing"},
  };
  for (const case_t& c : cases) {
    board_from_fen(&Board, c.fen);
    EXPECT_EQ(king_attack_penalty(&Board, SideWhite), c.penalty) << c.why << ": " << c.fen;
    board_from_fen(&Board, fen_mirror(c.fen).c_str());
    EXPECT_EQ(king_attack_penalty(&Board, SideBlack), c.penalty) << "mirrored: " << c.why;
  }
}

namespace {

// The king-attack count as a walk over the enemy piece list: each piece's king-zone moves
// in list order, a slider's path stepped over the square array.
int king_attack_walk(const board_t* board, int side) {
  static const int Weight[16] = {0,   0,   128, 192, 224, 240, 248, 252,
                                 254, 255, 256, 256, 256, 256, 256, 256};
  const int king = board_king(board, side);
  int attackers = 0, units = 0;
  for (const int* p = board->piece_list[side ^ 1] + 1; *p != NoSquare; p++) {
    const int code = PieceCode[board->square[*p]];
    for (const int* d = PieceDeltaDelta[code][DeltaBias + king - *p]; *d != 0; d++) {
      const int target = *p + *d;
      if (!square_is_ok(target)) continue;
      int sq = *p + (code == 0 ? *d : delta_inc_line(*d));
      while (sq != target && board->square[sq] == PieceEmpty) sq += delta_inc_line(*d);
      if (sq != target) continue;
      attackers++;
      units += KingAttackUnit[board->square[*p]];
      break;
    }
  }
  return units * 20 * Weight[attackers] / 256;
}

std::string fen_of(const board_t* board) {
  char fen[256];
  board_to_fen(board, fen, sizeof fen);
  return fen;
}

}  // namespace

// Every position within two plies of the perft positions, both kings.
TEST(KingSafety, AttackPenaltyMatchesTheOffsetWalk) {
  eval_test_weights();
  int positions = 0, attacked = 0;
  auto check = [&](const board_t* board) {
    for (int side = 0; side < 2; side++) {
      const int expected = king_attack_walk(board, side);
      ASSERT_EQ(king_attack_penalty(board, side), expected) << fen_of(board);
      attacked += expected != 0;
    }
    positions++;
  };
  for (const std::string& fen : perft_fens()) {
    board_from_fen(&Board, fen.c_str());
    check(&Board);
    list_t list;
    gen_legal_moves(&list, &Board);
    for (int i = 0; i < list.count; i++) {
      undo_t undo;
      move_do(&Board, list.moves[i], &undo);
      check(&Board);
      list_t replies;
      gen_legal_moves(&replies, &Board);
      for (int j = 0; j < replies.count; j++) {
        undo_t reply_undo;
        move_do(&Board, replies.moves[j], &reply_undo);
        check(&Board);
        move_undo(&Board, replies.moves[j], &reply_undo);
      }
      move_undo(&Board, list.moves[i], &undo);
    }
  }
  EXPECT_GT(attacked, positions / 20);  // the positions do hold king attacks
}

TEST(KingSafety, AttackersAndShelter) {
  eval_test_weights();
  // Knight g4 and queen h4 reach squares next to g1: 2 attackers, units 1 + 4:
  // 5 x 20 x 128 / 256 = 50, plus the shelter (11 + 11) / 2.
  EXPECT_EQ(king_term("4k3/8/8/8/6nq/8/5PPP/6K1 w - - 0 1", SideWhite), -61);
  // One attacker counts nothing (weight 0): only the shelter.
  EXPECT_EQ(king_term("4k3/8/8/8/7q/8/5PPP/n5K1 w - - 0 1", SideWhite), -11);
  // Without a queen on the other side the term is 0 whatever the shelter.
  EXPECT_EQ(king_term("4k3/8/8/8/6nr/8/8/6K1 w - - 0 1", SideWhite), 0);
  // On e1 the shelter is 2 x 36 + 36 + 0 = 108; the right to castle short lets the king
  // count the better shelter of g1 as well: (108 + 11) / 2.
  EXPECT_EQ(king_term("3qk3/8/8/8/8/8/5PPP/n3K2R w K - 0 1", SideWhite), -(108 + 11) / 2);
  EXPECT_EQ(king_term("3qk3/8/8/8/8/8/5PPP/n3K2R w - - 0 1", SideWhite), -108);
  // The right to castle long counts the shelter of b1: pawns b2, c2, d2 give b1 36 (a1
  // would give 72, c1 11), e1 108; the queen d8 alone reaches d2, so no attack counts.
  EXPECT_EQ(king_term("n2qk3/8/8/8/8/8/1PPP4/R3K3 w Q - 0 1", SideWhite), -(108 + 36) / 2);
  EXPECT_EQ(king_term(fen_mirror("n2qk3/8/8/8/8/8/1PPP4/R3K3 w Q - 0 1"), SideBlack),
            -(108 + 36) / 2);
}

TEST(PassedPawns, Values) {
  eval_test_weights();
  struct case_t {
    const char* fen;
    int op, eg;
  };
  const case_t cases[] = {
      // e7 runs home: v 920, u = 920 + 20 x 4 - 5 x 7 = 965.
      {"k7/4P3/8/8/8/8/8/K7 w - - 0 1", 70, 20 + 965},
      // a5 against the king on f8, White to move: 0 + 3 < 5, v 920; u 985, bonus 77.
      {"5k2/8/8/P7/8/8/8/7K w - - 0 1", 28, 20 + (985 * 77 + 128) / 256},
      // King e8 and Black to move: 1 + 3 is not below 4; no escort; a free push: v 180.
      {"4k3/8/8/P7/8/8/8/7K b - - 0 1", 28, 20 + (225 * 77 + 128) / 256},
      // Escort: king c7 next to b8 and b6 (the free path fails on the tempo).
      {"4k3/2K5/1P6/8/8/8/8/8 b - - 0 1", 46, 20 + (975 * 154 + 128) / 256},
      // The king on the rook file in front of its pawn is no escort; the push is blocked: 120.
      {"4k3/K7/P7/8/8/8/8/8 b - - 0 1", 46, 20 + (200 * 154 + 128) / 256},
      // A pawn on its second rank starts from the square in front: 1 + 5 is not below 4
      // (Black to move), the push is free (v 180), and with bonus 0 only the base values stay.
      {"k7/8/8/8/8/8/4P3/K7 b - - 0 1", 10, 20},
  };
  for (const case_t& c : cases) {
    terms_t t = passed_of(c.fen);
    EXPECT_EQ(t.op[SideWhite], c.op) << c.fen;
    EXPECT_EQ(t.eg[SideWhite], c.eg) << c.fen;
    terms_t m = passed_of(fen_mirror(c.fen));
    EXPECT_EQ(m.op[SideBlack], c.op) << c.fen;
    EXPECT_EQ(m.eg[SideBlack], c.eg) << c.fen;
  }
}

TEST(PassedPawns, UnsafePushAndEnemyPieces) {
  eval_test_weights();
  // The black rook guards e6: the push loses the pawn (v 120). u = 120 + 20 x 2 - 5 x 5.
  terms_t t = passed_of("4k3/8/r7/4P3/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(t.eg[SideWhite], 20 + (135 * 77 + 128) / 256);
  // Without the rook the king race decides: 0 + 3 < 3 fails, and the push is free (v 180).
  t = passed_of("4k3/8/8/4P3/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(t.eg[SideWhite], 20 + (195 * 77 + 128) / 256);
  // Two white pawns on one file count once, by the most advanced.
  terms_t one = passed_of("4k3/8/8/4P3/8/8/8/K7 w - - 0 1");
  terms_t two = passed_of("4k3/8/8/4P3/8/4P3/8/K7 w - - 0 1");
  EXPECT_EQ(one.op[SideWhite], two.op[SideWhite]);
  EXPECT_EQ(one.eg[SideWhite], two.eg[SideWhite]);
}

TEST(Patterns, EachConditionAndItsMirror) {
  eval_test_weights();
  struct case_t {
    const char* fen;
    int op, eg;
  };
  const case_t cases[] = {
      {"4k3/B7/1p6/8/8/8/8/4K3 w - - 0 1", -100, -100},
      {"1B2k3/2p5/8/8/8/8/8/4K3 w - - 0 1", -100, -100},
      {"1B2k3/B1p5/1p6/8/8/8/8/4K3 w - - 0 1", -100, -100},  // one condition, counted once
      {"4k3/7B/6p1/8/8/8/8/4K3 w - - 0 1", -100, -100},
      {"4k1B1/5p2/8/8/8/8/8/4K3 w - - 0 1", -100, -100},
      {"4k3/8/B7/1p6/8/8/8/4K3 w - - 0 1", -50, -50},
      {"4k3/8/7B/6p1/8/8/8/4K3 w - - 0 1", -50, -50},
      {"4k3/8/8/8/8/3N4/3P4/2B1K3 w - - 0 1", -50, 0},
      {"4k3/8/8/8/8/8/3P4/2B1K3 w - - 0 1", 0, 0},  // d3 empty
      {"4k3/8/8/8/8/4p3/4P3/4KB2 w - - 0 1", -50, 0},
      {"4k3/8/8/8/8/8/8/R1K5 w - - 0 1", -50, 0},
      {"4k3/8/8/8/8/8/R7/1K6 w - - 0 1", -50, 0},
      {"4k3/8/8/8/8/8/8/1RK5 w - - 0 1", -50, 0},
      {"4k3/8/8/8/8/8/8/5K1R w - - 0 1", -50, 0},
      {"4k3/8/8/8/8/8/7R/6K1 w - - 0 1", -50, 0},
      {"4k3/8/8/8/8/8/8/5KR1 w - - 0 1", -50, 0},
      {"4k3/8/8/8/8/8/8/R2K4 w - - 0 1", 0, 0},  // king d1: not trapping
      {"4k3/8/8/8/8/8/8/4K2R w - - 0 1", 0, 0},  // king e1 can still castle
  };
  for (const case_t& c : cases) {
    board_from_fen(&Board, c.fen);
    int op = 0, eg = 0;
    score_patterns(&Board, &op, &eg);
    EXPECT_EQ(op, c.op) << c.fen;
    EXPECT_EQ(eg, c.eg) << c.fen;
    board_from_fen(&Board, fen_mirror(c.fen).c_str());
    op = eg = 0;
    score_patterns(&Board, &op, &eg);
    EXPECT_EQ(op, -c.op) << c.fen;
    EXPECT_EQ(eg, -c.eg) << c.fen;
  }
}

}  // namespace
