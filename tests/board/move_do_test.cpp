// Making and unmaking moves, the null move, the repetition test and the key stack.
#include <gtest/gtest.h>

#include <fstream>

#include "board/board_support.h"
#include "board/hash.h"
#include "movegen/move_gen.h"
#include "test_support.h"

namespace {

// Walks the legal move tree: after every move the board must be consistent, and after
// every unmake it must equal the board before the move in every field, piece-list order
// and key stack included.
void walk(board_t* board, int depth, int* checked) {
  if (depth == 0) return;
  list_t list;
  gen_legal_moves(&list, board);
  std::unique_ptr<board_t> before(new board_t(*board));
  for (int i = 0; i < list.count; i++) {
    const int move = list.moves[i];
    undo_t undo;
    move_do(board, move, &undo);
    if (!board_is_ok(board)) {
      ADD_FAILURE() << "inconsistent after " << move_text(move) << " from " << fen_of(before.get());
      return;
    }
    walk(board, depth - 1, checked);
    move_undo(board, move, &undo);
    if (!board_equal(board, before.get())) {
      ADD_FAILURE() << "not restored after " << move_text(move) << " from " << fen_of(before.get());
      return;
    }
    ++*checked;
  }
}

}  // namespace

TEST(MakeUnmake, RestoresEveryFieldOverTheReferenceTrees) {
  int checked = 0;
  for (const std::string& fen : perft_fens()) {
    auto board = board_make(fen);
    walk(board.get(), 3, &checked);
    if (HasFailure()) return;
  }
  EXPECT_GT(checked, 1000000);
}

TEST(MakeUnmake, RestoresEveryFieldOverChess960Trees) {
  // Castles whose king or rook stays, whose king lands on its rook's square, that swap
  // king and rook, and whose king moves toward the a file's rook side.
  const char* const fens[] = {
      "1r4kr/p1pp1p1p/1pn1pbp1/8/8/1PN1PBP1/P1PP1P1P/1R4KR w HBhb - 0 8",
      "nqbbrkr1/ppp1pppp/5n2/3p4/3P4/5N2/PPP1PPPP/NQBBRKR1 w GEge - 2 3",
      "n1rk1bbr/pp1pqppp/2p1pn2/8/8/2P1PN2/PP1PQPPP/N1RK1BBR w CHch - 2 5",
      "rk2qbbr/ppp2ppp/2np1n2/4p3/4P3/2NP1N2/PPP2PPP/RK2QBBR w AHah - 2 5",
      "2k3r1/8/8/8/8/8/8/R1K3R1 w AGg - 0 1",
  };
  board_test_tables();
  int checked = 0;
  for (const char* fen : fens) {
    std::unique_ptr<board_t> board(new board_t);
    board_from_fen(board.get(), fen, true);
    walk(board.get(), 3, &checked);
    if (HasFailure()) return;
  }
  EXPECT_GT(checked, 10000);
}

TEST(MakeUnmake, Chess960RightsGoWithTheirKingOrRook) {
  board_test_tables();
  std::unique_ptr<board_t> board(new board_t);
  board_from_fen(board.get(), "1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1", true);
  const struct {
    const char* move;
    int rights;
  } steps[] = {
      {"b1b5", RightWhiteKingside | RightBlackKingside | RightBlackQueenside},  // rook b1 left
      {"h8h7", RightWhiteKingside | RightBlackQueenside},                       // rook h8 left
      {"b5b8", RightWhiteKingside},  // rook b8 taken on its square
      {"g8g7", RightWhiteKingside},  // no right left to lose
      {"g1g2", RightNone},           // the king moved
  };
  for (const auto& step : steps) {
    board_play(board.get(), {step.move});
    EXPECT_EQ(board->castle_rights, step.rights) << step.move;
    // The key, recomputed with its castling terms, and the masks of the rights kept.
    EXPECT_TRUE(board_is_ok(board.get())) << step.move;
  }
  // King e1 and the h1 rook stand as in standard chess, but the queen-side right is the
  // b1 rook's: the a1 rook leaving, or being taken, keeps it; the b1 rook leaving loses it.
  board_from_fen(board.get(), "r3k2r/8/8/8/8/8/8/RR2K2R w KBkq - 0 1", true);
  board_play(board.get(), {"a1a8"});
  EXPECT_EQ(board->castle_rights, RightWhiteKingside | RightWhiteQueenside | RightBlackKingside);
  board_play(board.get(), {"h8h1", "b1b2"});
  EXPECT_EQ(board->castle_rights, RightNone);
  EXPECT_TRUE(board_is_ok(board.get()));

  // The king-side castle with the king on g1 already: only the rook moves.
  board_from_fen(board.get(), "6k1/8/8/8/8/8/8/6KR w H - 0 1", true);
  undo_t undo;
  move_do(board.get(), move_make(SquareG1, SquareG1, MoveKindCastle), &undo);
  EXPECT_EQ(board->square[SquareG1], PieceWK);
  EXPECT_EQ(board->square[SquareF1], PieceWR);
  EXPECT_EQ(board->square[SquareH1], PieceEmpty);
  EXPECT_EQ(board->castle_rights, RightNone);
  EXPECT_EQ(board->capture_square, NoSquare);
  EXPECT_TRUE(board_is_ok(board.get()));
}

TEST(MakeUnmake, RestoresPieceListOrderAfterCapturesInTheMiddleOfLists) {
  // The rook on d4 sits in the middle of black's list; capturing it and undoing must put
  // it back at its index, not at the end.
  auto board = board_make("r3k2r/8/8/8/3r4/8/8/R2QK2R w KQkq - 0 1");
  const std::vector<int> before(board->piece_list[SideBlack], board->piece_list[SideBlack] + 5);
  const int move = move_from_text("d1d4", board.get());
  undo_t undo;
  move_do(board.get(), move, &undo);
  EXPECT_EQ(board->piece_count[SideBlack], 3);
  move_undo(board.get(), move, &undo);
  EXPECT_EQ(std::vector<int>(board->piece_list[SideBlack], board->piece_list[SideBlack] + 5),
            before);
}

TEST(MakeUnmake, CastlingRightsFollowKingAndRookSquares) {
  auto king_move = board_make("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  const uint64_t key = king_move->key;
  board_play(king_move.get(), {"e1f1"});
  EXPECT_EQ(king_move->castle_rights, RightBlackKingside | RightBlackQueenside);
  // The key changed by the castle term, the side key and the king's two squares only.
  EXPECT_EQ(key ^ king_move->key, Castle64[3] ^ Random64[780] ^ hash_piece_key(PieceWK, SquareE1) ^
                                      hash_piece_key(PieceWK, SquareF1));

  auto capture = board_make("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  board_play(capture.get(), {"h1h8"});
  EXPECT_EQ(capture->castle_rights, RightWhiteQueenside | RightBlackQueenside);
  EXPECT_TRUE(board_is_ok(capture.get()));

  auto castle = board_make("r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1");
  board_play(castle.get(), {"e8c8"});
  EXPECT_EQ(castle->square[SquareD8], PieceBR);
  EXPECT_EQ(castle->square[SquareC8], PieceBK);
  EXPECT_EQ(castle->castle_rights, RightWhiteKingside | RightWhiteQueenside);
  EXPECT_TRUE(board_is_ok(castle.get()));
}

TEST(MakeUnmake, PromotedPieceKeepsTheListSorted) {
  struct case_t {
    const char* fen;
    const char* move;
    std::vector<int> list;
  };
  const case_t cases[] = {
      {"4k3/1P6/8/8/8/8/8/Q3K2N w - - 0 1", "b7b8q", {SquareE1, SquareA1, SquareB8, SquareH1}},
      {"4k3/1P6/8/8/8/8/8/Q3K2N w - - 0 1", "b7b8n", {SquareE1, SquareA1, SquareH1, SquareB8}},
      {"4k3/1P6/8/8/8/8/8/R3K3 w - - 0 1", "b7b8q", {SquareE1, SquareB8, SquareA1}},
      {"r3k3/1P6/8/8/8/8/8/R3K3 w - - 0 1", "b7a8r", {SquareE1, SquareA1, SquareA8}},
  };
  for (const case_t& c : cases) {
    auto board = board_make(c.fen);
    const int to = move_to(move_from_text(c.move, board.get()));
    board_play(board.get(), {c.move});
    const int n = board->piece_count[SideWhite];
    EXPECT_EQ(std::vector<int>(board->piece_list[SideWhite], board->piece_list[SideWhite] + n),
              c.list)
        << c.fen << " " << c.move;
    EXPECT_TRUE(board_is_ok(board.get()));
    EXPECT_EQ(board->capture_square, to);
  }
}

TEST(MakeUnmake, DoublePushSetsEnPassantOnlyBesideAnEnemyPawn) {
  auto board = board_make(StartFen);
  board_play(board.get(), {"e2e4"});
  EXPECT_EQ(board->ep_square, NoSquare);
  EXPECT_EQ(board->halfmove_clock, 0);
  EXPECT_EQ(board->castle_rights, RightAll);
  board_play(board.get(), {"d7d5", "e4e5", "f7f5"});
  EXPECT_EQ(board->ep_square, SquareF6);
  board_play(board.get(), {"e5f6"});
  EXPECT_EQ(board->square[SquareF5], PieceEmpty);
  EXPECT_EQ(board->capture_square, SquareF6);
  EXPECT_TRUE(board_is_ok(board.get()));
}

TEST(NullMove, PassesTheTurnAndRestoresIt) {
  auto board = board_make("rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 5 3");
  std::unique_ptr<board_t> before(new board_t(*board));
  undo_t undo;
  null_move_make(board.get(), &undo);
  EXPECT_EQ(board->key ^ before->key, Random64[780] ^ hash_ep_key(SquareF6));
  EXPECT_EQ(board->turn, SideBlack);
  EXPECT_EQ(board->ep_square, NoSquare);
  EXPECT_EQ(board->halfmove_clock, 0);
  EXPECT_EQ(board->key_stack_size, before->key_stack_size + 1);
  EXPECT_TRUE(board_is_ok(board.get()));
  null_move_unmake(board.get(), &undo);
  EXPECT_TRUE(board_equal(board.get(), before.get()));
}

TEST(Repetition, SeesAnEarlierPositionWithTheSameSideToMove) {
  auto board = board_make("4k3/8/8/8/8/8/8/4K3 w - - 3 1");
  EXPECT_FALSE(board_repeated(board.get()));  // clock below 4
  auto start = board_make(StartFen);
  board_play(start.get(), {"g1f3", "g8f6", "f3g1"});
  EXPECT_FALSE(board_repeated(start.get()));
  board_play(start.get(), {"f6g8"});
  EXPECT_TRUE(board_repeated(start.get()));
  // A null move resets the clock: the test does not look back across it.
  undo_t undo;
  null_move_make(start.get(), &undo);
  EXPECT_FALSE(board_repeated(start.get()));
}

TEST(KeyStack, LongGamesKeepRoomForTheSearchAndEveryMove) {
  // Knight shuffles without a pawn move or capture: the clock and the stack would run far
  // past the stack's end; the game moves are all played and repetitions still seen.
  auto board = board_make(StartFen);
  const char* const cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  for (int i = 0; i < 20000; i++) {
    const int move = move_from_text(cycle[i % 4], board.get());
    move_do_game(board.get(), move);
    ASSERT_LE(board->key_stack_size, KeyStackGameLimit);
    ASSERT_LE(board->halfmove_clock, HalfmoveClockMax);
    ASSERT_GE(board->key_stack_size, board->halfmove_clock);
  }
  EXPECT_EQ(board->halfmove_clock, HalfmoveClockMax);
  EXPECT_EQ(fen_of(board.get()),
            std::string("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - ") +
                std::to_string(HalfmoveClockMax) + " 1");
  EXPECT_TRUE(board_repeated(board.get()));
  EXPECT_TRUE(board_is_ok(board.get()));

  // The search may still go KeyStackReserve plies deeper (null moves included).
  undo_t undo[KeyStackReserve];
  for (int i = 0; i < KeyStackReserve; i++) null_move_make(board.get(), &undo[i]);
  EXPECT_LE(board->key_stack_size, KeyStackCapacity);
  for (int i = KeyStackReserve - 1; i >= 0; i--) null_move_unmake(board.get(), &undo[i]);

  // A pawn move resets the clock; the stack then stays short.
  board_play(board.get(), {"e2e4"});
  for (int i = 0; i < 8; i++) move_do_game(board.get(), move_from_text(cycle[i % 4], board.get()));
  EXPECT_EQ(board->halfmove_clock, 8);
  EXPECT_TRUE(board_repeated(board.get()));
}

TEST(KeyStack, BigClockFromFenStillLeavesRoom) {
  auto board = board_make("4k3/8/8/8/8/8/8/4K1N1 w - - 100000 1");
  for (int i = 0; i < 1000; i++) {
    const char* const cycle[] = {"g1f3", "e8d8", "f3g1", "d8e8"};
    move_do_game(board.get(), move_from_text(cycle[i % 4], board.get()));
  }
  EXPECT_LE(board->key_stack_size + KeyStackReserve, KeyStackCapacity);
  EXPECT_TRUE(board_repeated(board.get()));
  EXPECT_TRUE(board_is_ok(board.get()));
}
