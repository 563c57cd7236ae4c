// Generators: emission orders on chosen positions, and cross-checks of every generator and
// move test against plain make-and-test over the reference positions and their subtrees.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "board/board_support.h"
#include "movegen/attack.h"
#include "movegen/move_gen.h"
#include "movegen/move_legal.h"
#include "test_support.h"

namespace {

using texts_t = std::vector<std::string>;

texts_t legal_texts(const char* fen) {
  auto board = board_make(fen);
  list_t list;
  gen_legal_moves(&list, board.get());
  return list_texts(list);
}

bool has(const texts_t& texts, const std::string& move) {
  return std::find(texts.begin(), texts.end(), move) != texts.end();
}

std::vector<int> sorted_moves(const list_t& list) {
  std::vector<int> moves(list.moves, list.moves + list.count);
  std::sort(moves.begin(), moves.end());
  return moves;
}

// True when the side that just moved left its own king attacked.
bool mover_in_check(const board_t* board) {
  return square_attacked(board, board->turn, board_king(board, board->turn ^ 1));
}

}  // namespace

TEST(MoveGen, StartPositionOrder) {
  auto board = board_make(StartFen);
  list_t list;
  list_clear(&list);
  add_moves(&list, board.get());
  const texts_t expected = {"b1a3", "b1c3", "g1f3", "g1h3", "a2a3", "a2a4", "b2b3",
                            "b2b4", "c2c3", "c2c4", "d2d3", "d2d4", "e2e3", "e2e4",
                            "f2f3", "f2f4", "g2g3", "g2g4", "h2h3", "h2h4"};
  EXPECT_EQ(list_texts(list), expected);
}

TEST(MoveGen, CapturesExpandPromotionsQueenKnightRookBishop) {
  auto board = board_make("r1r1k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
  list_t list;
  gen_capture_list(&list, board.get());
  const texts_t expected = {"b7a8q", "b7a8n", "b7a8r", "b7a8b", "b7c8q", "b7c8n",
                            "b7c8r", "b7c8b", "b7b8q", "b7b8n", "b7b8r", "b7b8b"};
  EXPECT_EQ(list_texts(list), expected);
}

TEST(MoveGen, EnPassantFromTheHigherFileFirst) {
  auto board = board_make("4k3/8/8/2PpP3/8/8/8/4K3 w - d6 0 1");
  list_t list;
  list_clear(&list);
  add_ep_captures(&list, board.get());
  EXPECT_EQ(list_texts(list), (texts_t{"e5d6", "c5d6"}));
  EXPECT_TRUE(move_is_en_passant(list.moves[0]));
}

TEST(MoveGen, PiecesInListOrderAndSlidersNearestFirst) {
  auto board = board_make("4k3/8/8/8/8/8/1B6/R3K1N1 w Q - 0 1");
  list_t list;
  gen_non_captures(&list, board.get());
  const texts_t expected = {
      "e1d1", "e1f1", "e1d2", "e1e2", "e1f2",                                          // king
      "a1b1", "a1c1", "a1d1", "a1a2", "a1a3", "a1a4", "a1a5", "a1a6", "a1a7", "a1a8",  // rook
      "b2c1", "b2a3", "b2c3", "b2d4", "b2e5", "b2f6", "b2g7", "b2h8",                  // bishop
      "g1e2", "g1f3", "g1h3"};                                                         // knight
  EXPECT_EQ(list_texts(list), expected);
}

TEST(MoveGen, CastlingNeedsEmptySquaresAndAnUnattackedPassage) {
  EXPECT_TRUE(has(legal_texts("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"), "e1g1"));
  EXPECT_TRUE(has(legal_texts("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"), "e1c1"));
  EXPECT_FALSE(has(legal_texts("r3k2r/8/8/8/8/8/8/RN2K2R w KQkq - 0 1"), "e1c1"));
  // Through an attacked f1: not generated at all.
  auto through = board_make("4kr2/8/8/8/8/8/8/4K2R w K - 0 1");
  list_t list;
  list_clear(&list);
  add_castle_moves(&list, through.get());
  EXPECT_EQ(list.count, 0);
  // Into an attacked g1: generated, then refused by the legality test.
  auto into = board_make("4k1r1/8/8/8/8/8/8/4K2R w K - 0 1");
  list_clear(&list);
  add_castle_moves(&list, into.get());
  ASSERT_EQ(list_texts(list), texts_t{"e1g1"});
  EXPECT_FALSE(pseudo_is_legal(list.moves[0], into.get()));
  EXPECT_FALSE(has(legal_texts("4k1r1/8/8/8/8/8/8/4K2R w K - 0 1"), "e1g1"));
}

TEST(Evasions, DistantRookCheckInterposesFromTheKingOutward) {
  const texts_t expected = {"a4a3", "a4b3", "a4a5", "a4b5", "g2h4",
                            "c3c4", "e2e4", "f3e4", "g2f4", "f3g4"};
  EXPECT_EQ(legal_texts("7k/8/8/8/K6r/2P2B2/4P1N1/8 w - - 0 1"), expected);
}

TEST(Evasions, DoubleCheckAllowsOnlyKingMoves) {
  auto board = board_make("k3r3/8/8/8/8/5n2/3B4/4K3 w - - 0 1");
  attack_t attack;
  attack_set(&attack, board.get());
  ASSERT_EQ(attack.checker_count, 2);
  list_t list;
  gen_evasions(&list, board.get(), &attack, true, false);
  for (int i = 0; i < list.count; i++) EXPECT_EQ(move_from(list.moves[i]), SquareE1);
  EXPECT_EQ(list_texts(list), (texts_t{"e1d1", "e1f1", "e1f2"}));
}

TEST(Evasions, StopReportsWhetherAnyEvasionExists) {
  auto mate = board_make("rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3");
  auto check = board_make("rnbqkbnr/ppp2ppp/8/1B1pp3/4P3/8/PPPP1PPP/RNBQK1NR b KQkq - 1 3");
  attack_t attack;
  list_t list;
  attack_set(&attack, mate.get());
  EXPECT_FALSE(gen_evasions(&list, mate.get(), &attack, true, true));
  attack_set(&attack, check.get());
  EXPECT_TRUE(gen_evasions(&list, check.get(), &attack, true, true));
}

TEST(Evasions, EnPassantCaptureOfTheCheckerIsTestedByPlayingIt) {
  // The pawn on c5 has just advanced and gives check; taking it en passant would open the
  // diagonal a7-d4 through c5, which no pin test of the capturing pawn sees.
  const texts_t moves = legal_texts("7k/b7/8/2pP4/3K4/8/8/8 w - c6 0 1");
  EXPECT_FALSE(has(moves, "d5c6"));
  EXPECT_FALSE(has(moves, "d4c5"));
  EXPECT_TRUE(has(moves, "d4e5"));
  // The same capture without the bishop behind is the way out.
  EXPECT_TRUE(has(legal_texts("7k/8/8/2pP4/3K4/8/8/8 w - c6 0 1"), "d5c6"));
}

TEST(Legality, PinsKingStepsAndEnPassantOnARank) {
  const texts_t pinned_rook = legal_texts("4k3/8/8/8/4r3/8/4R3/4K3 w - - 0 1");
  EXPECT_TRUE(has(pinned_rook, "e2e3"));
  EXPECT_TRUE(has(pinned_rook, "e2e4"));   // capturing the pinner
  EXPECT_FALSE(has(pinned_rook, "e2d2"));  // leaving the line
  const texts_t kings = legal_texts("8/8/8/3k4/8/3K4/8/8 w - - 0 1");
  EXPECT_FALSE(has(kings, "d3d4"));
  EXPECT_TRUE(has(legal_texts("8/8/8/3k4/8/2nK4/8/8 w - - 0 1"), "d3c3"));  // undefended
  // Both pawns leave the rank: the king would stand open to the rook.
  EXPECT_FALSE(has(legal_texts("8/8/8/KPp4r/8/8/8/7k w - c6 0 1"), "b5c6"));
  EXPECT_TRUE(has(legal_texts("8/8/8/KPp5/8/8/8/7k w - c6 0 1"), "b5c6"));
}

TEST(MoveIsCheck, DirectDiscoveredAndCastling) {
  struct case_t {
    const char* fen;
    const char* move;
    bool check;
  };
  const case_t cases[] = {
      {"7k/8/8/8/8/8/1N6/B3K3 w - - 0 1", "b2d3", true},  // unmasks the bishop
      {"7k/8/8/8/8/8/1K6/B7 w - - 0 1", "b2b3", true},    // the king unmasks it
      {"7k/8/8/8/8/8/1K6/B7 w - - 0 1", "b2c3", false},   // along the bishop's line
      {"7k/8/8/8/8/8/1N6/B3K3 w - - 0 1", "b2c4", true},  // discovered, not direct
      {"7k/8/8/8/8/8/8/1N2K3 w - - 0 1", "b1c3", false},
      {"7k/8/8/8/8/8/8/4K1N1 w - - 0 1", "g1f3", false},
      {"7k/8/8/8/8/8/8/4K1N1 w - - 0 1", "g1e2", false},
      {"7k/8/8/8/8/8/5N2/4K3 w - - 0 1", "f2g4", false},
      {"7k/8/8/4N3/8/8/8/4K3 w - - 0 1", "e5f7", true},  // direct knight check
      {"7k/8/8/8/8/8/6P1/4K3 w - - 0 1", "g2g4", false},
      {"8/8/8/8/8/7k/4P3/4K3 w - - 0 1", "e2e4", false},
      {"8/8/8/8/5k2/8/4P3/4K3 w - - 0 1", "e2e3", true},  // pawn push check
      {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", true},   // the rook lands on f1
      {"6k1/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", false},
  };
  for (const case_t& c : cases) {
    auto board = board_make(c.fen);
    const int move = move_from_text(c.move, board.get());
    EXPECT_EQ(move_is_check(move, board.get()), c.check) << c.fen << " " << c.move;
    check_info_t checks;
    check_info_set(&checks, board.get());
    EXPECT_EQ(move_is_check_info(move, board.get(), &checks), c.check) << c.fen << " " << c.move;
  }
}

TEST(PseudoOk, StoredMovesFromOtherPositionsAreRejected) {
  auto board = board_make("4k3/8/8/3p4/8/8/8/R3K2N w - - 0 1");
  EXPECT_TRUE(move_pseudo_ok(move_make(SquareA1, SquareA8), board.get()));
  EXPECT_FALSE(move_pseudo_ok(move_make(SquareB1, SquareB2), board.get()));  // empty origin
  EXPECT_FALSE(move_pseudo_ok(move_make(SquareD5, SquareD4), board.get()));  // enemy piece
  EXPECT_FALSE(move_pseudo_ok(move_make(SquareA1, SquareE1), board.get()));  // own piece there
  EXPECT_TRUE(move_pseudo_ok(move_make(SquareH1, SquareG3), board.get()));
  auto killer = board_make("4k3/8/8/8/8/6p1/8/4K2N w - - 0 1");
  EXPECT_FALSE(quiet_pseudo_ok(move_make(SquareH1, SquareG3), killer.get()));  // now a capture
  EXPECT_TRUE(quiet_pseudo_ok(move_make(SquareH1, SquareF2), killer.get()));
}

namespace {

// Every generator and move test against plain make-and-test, at one node.
void cross_check(board_t* board, bool stored_moves) {
  const std::string fen = fen_of(board);
  list_t pseudo;
  list_clear(&pseudo);
  add_moves(&pseudo, board);
  add_ep_captures(&pseudo, board);
  add_castle_moves(&pseudo, board);
  attack_t attack;
  attack_set(&attack, board);
  const bool in_check = attack_is_check(&attack);
  check_info_t checks;
  check_info_set(&checks, board);

  // Legal moves: the pseudo-legal moves that do not leave the king attacked (a castle
  // also needs the king not to be in check).
  list_t expected;
  list_clear(&expected);
  for (int i = 0; i < pseudo.count; i++) {
    const int move = pseudo.moves[i];
    if (move_is_castle(move) && in_check) continue;
    undo_t undo;
    move_do(board, move, &undo);
    const bool legal = !mover_in_check(board);
    const bool check = square_attacked(board, board->turn ^ 1, board_king(board, board->turn));
    move_undo(board, move, &undo);
    if (legal) list_add(&expected, move);
    if (!in_check || legal) {
      ASSERT_EQ(move_is_check(move, board), check) << fen << " " << move_text(move);
      ASSERT_EQ(move_is_check_info(move, board, &checks), check) << fen << " " << move_text(move);
    }
    if (!in_check && !move_is_castle(move)) {
      ASSERT_EQ(pseudo_is_legal(move, board), legal) << fen << " " << move_text(move);
    }
  }
  list_t legal;
  gen_legal_moves(&legal, board);
  ASSERT_EQ(sorted_moves(legal), sorted_moves(expected)) << fen;
  ASSERT_EQ(count_legal_moves(board), expected.count) << fen;

  if (in_check) {
    // Without the legality filter, the evasions that pass pseudo_is_legal are the same.
    list_t evasions;
    gen_evasions(&evasions, board, &attack, false, false);
    list_t kept;
    list_clear(&kept);
    for (int i = 0; i < evasions.count; i++) {
      if (pseudo_is_legal(evasions.moves[i], board)) list_add(&kept, evasions.moves[i]);
    }
    ASSERT_EQ(sorted_moves(kept), sorted_moves(expected)) << fen;
    list_t any;
    ASSERT_EQ(gen_evasions(&any, board, &attack, true, true), expected.count > 0) << fen;
  } else {
    // Captures and quiet moves split the pseudo-legal moves exactly.
    list_t captures, quiet;
    gen_capture_list(&captures, board);
    gen_non_captures(&quiet, board);
    list_t split;
    list_clear(&split);
    for (int i = 0; i < captures.count; i++) {
      const int move = captures.moves[i];
      ASSERT_TRUE(move_is_capture(move, board) || move_is_promote(move)) << fen;
      list_add(&split, move);
    }
    for (int i = 0; i < quiet.count; i++) {
      const int move = quiet.moves[i];
      ASSERT_FALSE(move_is_capture(move, board) || move_is_promote(move)) << fen;
      list_add(&split, move);
    }
    add_castle_moves(&split, board);
    ASSERT_EQ(sorted_moves(split), sorted_moves(pseudo)) << fen;

    // Quiet checks: every legal quiet move that checks is among them; all are quiet moves.
    list_t checks;
    gen_checking_moves(&checks, board);
    for (int i = 0; i < checks.count; i++) {
      const int move = checks.moves[i];
      ASSERT_TRUE(list_contains(&quiet, move) || move_is_castle(move))
          << fen << " " << move_text(move);
    }
    for (int i = 0; i < quiet.count; i++) {
      const int move = quiet.moves[i];
      if (!move_is_check(move, board) || !pseudo_is_legal(move, board)) continue;
      ASSERT_TRUE(list_contains(&checks, move)) << fen << " missing " << move_text(move);
    }
    for (int i = 0; i < pseudo.count; i++) {
      const int move = pseudo.moves[i];
      if (move_is_castle(move) && move_is_check(move, board)) {
        ASSERT_TRUE(list_contains(&checks, move)) << fen << " missing " << move_text(move);
      }
    }
  }

  // Stored-move tests over every origin and destination (normal moves), and over the
  // special moves of this position.
  if (!stored_moves) return;
  bool is_pseudo[4096] = {false};
  for (int i = 0; i < pseudo.count; i++) {
    if (!move_is_special(pseudo.moves[i])) is_pseudo[pseudo.moves[i]] = true;
  }
  for (int move = 1; move < 4096; move++) {
    const bool ok = is_pseudo[move];
    ASSERT_EQ(move_pseudo_ok(move, board), ok) << fen << " " << move_text(move);
    const bool quiet = ok && board->square[move_to(move)] == PieceEmpty;
    ASSERT_EQ(quiet_pseudo_ok(move, board), quiet) << fen << " " << move_text(move);
  }
  for (int i = 0; i < pseudo.count; i++) {
    const int move = pseudo.moves[i];
    ASSERT_TRUE(move_pseudo_ok(move, board)) << fen << " " << move_text(move);
    ASSERT_TRUE(move_is_pseudo_debug(move, board)) << fen << " " << move_text(move);
    ASSERT_TRUE(move_is_legal(move, board) == list_contains(&expected, move)) << fen;
  }
}

void cross_check_tree(board_t* board, int depth) {
  cross_check(board, depth > 0);
  if (::testing::Test::HasFatalFailure() || depth == 0) return;
  list_t list;
  gen_legal_moves(&list, board);
  for (int i = 0; i < list.count; i++) {
    undo_t undo;
    move_do(board, list.moves[i], &undo);
    cross_check_tree(board, depth - 1);
    move_undo(board, list.moves[i], &undo);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace

TEST(MoveGenCrossCheck, EveryGeneratorAgreesWithMakeAndTest) {
  std::vector<std::string> fens = perft_fens();
  // Positions with the special cases close at hand: en-passant evasions and pins on the
  // rank, promotions with captures, castles that check.
  fens.push_back("7k/b7/8/2pP4/3K4/8/8/8 w - c6 0 1");
  fens.push_back("8/8/8/KPp4r/8/8/8/7k w - c6 0 1");
  fens.push_back("4k3/8/8/2PpP3/8/8/8/4K3 w - d6 0 1");
  fens.push_back("r1r1k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
  fens.push_back("5k2/8/8/8/8/8/8/R3K2R w KQ - 0 1");
  fens.push_back("r3k2r/8/8/8/8/8/8/2K5 b kq - 0 1");
  // Quiet checks by a pawn's double step: discovered (the rook behind d2) and direct.
  fens.push_back("8/8/8/8/8/8/R2P3k/4K3 w - - 0 1");
  fens.push_back("8/8/8/4k3/8/8/3P4/4K3 w - - 0 1");
  for (const std::string& fen : fens) {
    auto board = board_make(fen);
    cross_check_tree(board.get(), 2);
    if (HasFatalFailure()) return;
  }
}

namespace {

// The pieces' moves (pawns left out) as walks over the square array: pieces in list
// order, each step of the piece's list in order, a slider's line from the nearest square.
// `kind` 0: every move (add_moves), 1: captures only, 2: moves to empty squares only.
void piece_moves_walked(list_t* list, const board_t* board, int kind) {
  list_clear(list);
  const int me = board->turn;
  for (const int* p = board->piece_list[me]; *p != NoSquare; p++) {
    const int piece = board->square[*p];
    const bool slider = (piece & KindSliderMask) != 0;
    for (const int* inc = PieceInc[piece]; *inc != 0; inc++) {
      for (int to = *p + *inc;; to += *inc) {
        const int target = board->square[to];
        const bool empty = target == PieceEmpty;
        const bool enemy = !empty && target != PieceBorder && !piece_is_side(target, me);
        if ((empty && kind != 1) || (enemy && kind != 2)) list_add(list, move_make(*p, to));
        if (!empty || !slider) break;
      }
    }
  }
}

// The generated list starts with exactly the walked piece moves; pawn moves follow.
void expect_pieces_first(const list_t& generated, const list_t& walked, const board_t* board,
                         const char* what) {
  ASSERT_GE(generated.count, walked.count) << what << " " << fen_of(board);
  for (int i = 0; i < walked.count; i++) {
    ASSERT_EQ(move_text(generated.moves[i]), move_text(walked.moves[i]))
        << what << " " << fen_of(board) << " at " << i;
  }
  for (int i = walked.count; i < generated.count; i++) {
    ASSERT_TRUE(piece_is_pawn(board->square[move_from(generated.moves[i])]))
        << what << " " << fen_of(board) << " " << move_text(generated.moves[i]);
  }
}

void order_check_tree(board_t* board, int depth) {
  list_t generated, walked;
  list_clear(&generated);
  add_moves(&generated, board);
  piece_moves_walked(&walked, board, 0);
  expect_pieces_first(generated, walked, board, "add_moves");
  list_clear(&generated);
  add_captures(&generated, board);
  piece_moves_walked(&walked, board, 1);
  expect_pieces_first(generated, walked, board, "add_captures");
  gen_non_captures(&generated, board);
  piece_moves_walked(&walked, board, 2);
  expect_pieces_first(generated, walked, board, "gen_non_captures");
  if (::testing::Test::HasFatalFailure() || depth == 0) return;
  list_t list;
  gen_legal_moves(&list, board);
  for (int i = 0; i < list.count && !::testing::Test::HasFatalFailure(); i++) {
    undo_t undo;
    move_do(board, list.moves[i], &undo);
    order_check_tree(board, depth - 1);
    move_undo(board, list.moves[i], &undo);
  }
}

}  // namespace

// The search's move order (and so its node counts) rests on the generators' emission order.
TEST(MoveGenOrder, PieceMovesFollowTheStepListsNearestFirst) {
  std::vector<std::string> fens = perft_fens();
  // Queens with captures on several lines at once, above, below and beside them.
  fens.push_back("4k3/1p1p1p2/8/1p1Q1p2/8/1p1p1p2/8/4K3 w - - 0 1");
  fens.push_back("4k3/8/2n1n3/3Bb3/2NR1r2/1q1b4/8/4K3 b - - 0 1");
  for (const std::string& fen : fens) {
    auto board = board_make(fen);
    order_check_tree(board.get(), 2);
    if (HasFatalFailure()) return;
  }
}
