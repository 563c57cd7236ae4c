// Reading and writing FEN text: the board fields it sets, and the fatal errors with the
// exact position of the offending character (through the built tool, since they end the
// process).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "board/board_support.h"
#include "board/hash.h"
#include "test_support.h"

TEST(FenReader, StartPositionListsAndCounters) {
  auto board = board_make(StartFen);
  EXPECT_TRUE(board_is_ok(board.get()));
  EXPECT_EQ(board->total_count, 32);
  // The list groups the squares by piece: king, queen, rooks, bishops, knights, without the pawns.
  // NoSquare closes it, so the loop checks nine entries for eight pieces.
  const int white[] = {SquareE1, SquareD1, SquareA1, SquareH1, SquareC1,
                       SquareF1, SquareB1, SquareG1, NoSquare};
  for (int i = 0; i < 9; i++) EXPECT_EQ(board->piece_list[SideWhite][i], white[i]) << i;
  EXPECT_EQ(board->pawn_list[SideBlack][0], SquareA7);
  EXPECT_EQ(board->pawn_count[SideBlack], 8);
  EXPECT_EQ(board->turn, SideWhite);
  EXPECT_EQ(board->castle_rights, RightAll);
  EXPECT_EQ(board->ep_square, NoSquare);
  // Pinned exactly, so that any change in how a position is hashed shows here.
  EXPECT_EQ(board->key, 0x463B96181691FC9CULL);
  // Ranks count from each side's own edge, so White's pawn on e2 and Black's on e7 set the same
  // bit.
  EXPECT_EQ(board->pawn_file_bits[SideWhite][FileE], 1 << 1);  // relative rank 2
  EXPECT_EQ(board->pawn_file_bits[SideBlack][FileE], 1 << 1);
  EXPECT_EQ(board->pst_opening, 0);  // symmetric position
}

// h1 is empty here, so K is dropped without an error and the other three rights stay. The file
// letters of Chess960 are treated differently: H without its rook is refused.
TEST(FenReader, CastlingLetterWithoutItsRookIsIgnored) {
  auto board = board_make("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN1 w KQkq - 0 1");
  EXPECT_EQ(board->castle_rights, RightAll & ~RightWhiteKingside);
}

// After the first move no black pawn stands on d4 or f4, so e3 is dropped. In the second position
// the white pawn on e5 can take on f6, so that square stays. Keeping a square that no pawn can use
// would make two boards with the same possible moves compare as different.
TEST(FenReader, EnPassantSquareKeptOnlyWhenACaptureExists) {
  auto after_e4 = board_make("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
  EXPECT_EQ(after_e4->ep_square, NoSquare);
  EXPECT_EQ(after_e4->key, 0x823C9B50FD114196ULL);
  auto kept = board_make("rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3");
  EXPECT_EQ(kept->ep_square, SquareF6);
  EXPECT_EQ(kept->key, 0x22A48B5A8E47FF78ULL);
}

// A FEN gives the clock but not the positions behind it, so the key stack gets one zero key for
// each half-move counted, here seven, and stays as deep as the clock. A text that stops after the
// en-passant field reads as clock 0 and leaves the stack empty.
TEST(FenReader, HalfmoveClockFillsZeroKeys) {
  auto board = board_make("4k3/8/8/8/8/8/8/4K3 w - - 7 40");
  EXPECT_EQ(board->halfmove_clock, 7);
  EXPECT_EQ(board->key_stack_size, 7);
  for (int i = 0; i < 7; i++) EXPECT_EQ(board->key_stack[i], 0u);
  auto no_counters = board_make("4k3/8/8/8/8/8/8/4K3 w - -");
  EXPECT_EQ(no_counters->halfmove_clock, 0);
  EXPECT_EQ(no_counters->key_stack_size, 0);
}

// The last text is too long even for a 64-bit integer, so the bound has to hold while the digits
// are read, not just afterwards.
TEST(FenReader, HugeHalfmoveClockIsBoundedWithoutOverflow) {
  for (const char* clock : {"4096", "100000", "99999999999999999999999"}) {
    auto board = board_make(std::string("4k3/8/8/8/8/8/8/4K3 w - - ") + clock + " 1");
    EXPECT_EQ(board->halfmove_clock, HalfmoveClockMax) << clock;
    EXPECT_EQ(board->key_stack_size, HalfmoveClockMax);
    // Even when filled up to the bound, the stack must have KeyStackReserve entries left for the
    // moves played from here.
    EXPECT_LE(board->key_stack_size + KeyStackReserve, KeyStackCapacity);
  }
}

// Boards are compared, not texts: reading may drop an en-passant square or a castling letter, and
// the text written back then differs from the source.
TEST(FenReader, RoundTripsEveryReferencePosition) {
  int count = 0;
  for (const std::string& fen : perft_fens()) {
    auto board = board_make(fen);
    ASSERT_TRUE(board_is_ok(board.get())) << fen;
    auto again = board_make(fen_of(board.get()));
    EXPECT_TRUE(board_equal(board.get(), again.get())) << fen;
    count++;
  }
  // Without this the test would also pass on an empty list of positions.
  EXPECT_GT(count, 50);
}

namespace {

// A text and the whole standard error expected for it, newline included; a null message means that
// the text is accepted.
struct fen_error_t {
  const char* fen;
  const char* message;
};

const char* const Illegal = "board_init_list(): illegal position\n";

}  // namespace

TEST(FenReader, BadTextAndIllegalPositionsEndTheProcess) {
  // Positions count from 0. In "rnbqkbnr/ppppppp2/..." the first rank takes 0 to 7, the slash 8
  // and the seven pawns 9 to 15, so the 2 at 16 would make nine squares. A rank that is too short
  // is noticed at the character that ends it, and a missing field at the end of the text. For the
  // knights, a side may have its first two plus one for each missing pawn: without pawns 10 pass
  // and 11 do not.
  const fen_error_t cases[] = {
      {"", "board_from_fen(): bad FEN (pos=0)\n"},
      {"9/8/8/8/8/8/8/8 w - -", "board_from_fen(): bad FEN (pos=0)\n"},
      {"0nbqkbnr/8/8/8/8/8/8/8 w - -", "board_from_fen(): bad FEN (pos=0)\n"},
      {"rnbqkbnr/ppppppp2/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
       "board_from_fen(): bad FEN (pos=16)\n"},
      {"rnbqkbnr/ppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
       "board_from_fen(): bad FEN (pos=12)\n"},
      {"rnbqkbnrpppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
       "board_from_fen(): bad FEN (pos=8)\n"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN w KQkq - 0 1",
       "board_from_fen(): bad FEN (pos=42)\n"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1",
       "board_from_fen(): bad FEN (pos=44)\n"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR wKQkq - 0 1",
       "board_from_fen(): bad FEN (pos=45)\n"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w QK - 0 1",
       "board_from_fen(): bad FEN (pos=47)\n"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w -K - 0 1",
       "board_from_fen(): bad FEN (pos=47)\n"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq",
       "board_from_fen(): bad FEN (pos=50)\n"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e3 0 1",
       "board_from_fen(): bad FEN (pos=52)\n"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq i6 0 1",
       "board_from_fen(): bad FEN (pos=51)\n"},
      {"8/8/8/8/8/8/8/8 w - -", Illegal},              // no kings
      {"4k3/8/8/8/8/8/8/3KK3 w - -", Illegal},         // two white kings
      {"4k3/4R3/8/8/8/8/8/4K3 w - -", Illegal},        // side not to move in check
      {"8/8/8/8/8/8/3k4/4K3 b - -", Illegal},          // kings side by side
      {"4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - -", Illegal},  // nine pawns
      {"4k3/8/8/8/8/8/8/P3K3 w - -", Illegal},         // pawn on rank 1
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", nullptr},
      {"4r2k/8/8/8/1b6/8/8/r3K3 w - - 0 1", Illegal},      // three checkers
      {"4r2k/8/8/8/1b6/8/8/4K3 w - - 0 1", nullptr},       // two are fine
      {"k7/8/8/8/8/8/NNNN4/KNNNNNNN w - - 0 1", Illegal},  // 11 knights, no pawn to spare
      {"k7/8/8/8/8/8/NNN5/KNNNNNNN w - - 0 1", nullptr},   // 10 knights
  };
  for (const fen_error_t& c : cases) {
    const run_result_t result = run_tool({"key", c.fen});
    if (c.message == nullptr) {
      EXPECT_EQ(result.status, 0) << c.fen << ": " << result.err;
      continue;
    }
    EXPECT_EQ(result.status, 1) << c.fen;
    EXPECT_EQ(result.err, c.message) << c.fen;
    // A refusal leaves standard output empty, so no half-made result can be taken for a key.
    EXPECT_EQ(result.out, "") << c.fen;
  }
}

namespace {

// Reads a FEN with Chess960 castling.
std::unique_ptr<board_t> board_960(const std::string& fen) {
  // The tables are filled first, as in board_make. The only difference from that helper is the
  // last argument of the read below, which turns on Chess960 castling.
  board_test_tables();
  std::unique_ptr<board_t> board(new board_t);
  board_from_fen(board.get(), fen.c_str(), true);
  return board;
}

}  // namespace

TEST(FenReader960, CastlingRightsRoundTripInTheirOwnNotation) {
  const struct {
    const char* fen;
    // The index is also the bit number in castle_rights. 0 marks a right that is not held, and
    // castle_rook is then left unchecked.
    int rook[4];  // castle_rook of the rights held (White king-side, queen-side, Black ...)
  } cases[] = {
      // Shredder-FEN and X-FEN of one start position.
      {"nqbbrkrn/pppppppp/8/8/8/8/PPPPPPPP/NQBBRKRN w GEge - 0 1",
       {SquareG1, SquareE1, SquareG8, SquareE8}},
      {"nqbbrkrn/pppppppp/8/8/8/8/PPPPPPPP/NQBBRKRN w KQkq - 0 1",
       {SquareG1, SquareE1, SquareG8, SquareE8}},
      // X-FEN names an inner rook by its file; Shredder-FEN names every rook so.
      {"r3k2r/8/8/8/8/8/8/RR2K2R w KBkq - 0 1", {SquareH1, SquareB1, SquareH8, SquareA8}},
      {"r3k2r/8/8/8/8/8/8/RR2K2R w HBha - 0 1", {SquareH1, SquareB1, SquareH8, SquareA8}},
      // Standard chess in both notations, and some rights only.
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {SquareH1, SquareA1, SquareH8, SquareA8}},
      {"r3k2r/8/8/8/8/8/8/R3K2R b HAha - 0 1", {SquareH1, SquareA1, SquareH8, SquareA8}},
      {"1r4kr/8/8/8/8/8/8/1R4KR w Hb - 0 1", {SquareH1, 0, 0, SquareB8}},
  };
  // In the KBkq text White has rooks on a1, b1 and h1. K means the outermost rook on the king's
  // side, h1; Q would mean a1, so the inner rook on b1 has to be named by its file, B.
  for (const auto& c : cases) {
    auto board = board_960(c.fen);
    ASSERT_TRUE(board_is_ok(board.get())) << c.fen;
    for (int i = 0; i < 4; i++) {
      if (c.rook[i] != 0) {
        EXPECT_EQ(board->castle_rook[i], c.rook[i]) << c.fen << " right " << i;
      }
      EXPECT_EQ((board->castle_rights >> i) & 1, c.rook[i] != 0 ? 1 : 0) << c.fen << " right " << i;
    }
    // The first two texts have the same placement and the same rights, yet each must come back in
    // its own letters, so the board has to remember which notation it was read from.
    EXPECT_EQ(fen_of(board.get()), c.fen);
    EXPECT_TRUE(board_equal(board.get(), board_960(fen_of(board.get())).get())) << c.fen;
  }
  // A standard position gives the same board under both readers, whatever rights it holds.
  for (const std::string& fen : perft_fens()) {
    EXPECT_TRUE(board_equal(board_make(fen.c_str()).get(), board_960(fen).get())) << fen;
  }
}

TEST(FenReader960, LetterWithoutItsRookIsAnIllegalPositionWithAClearMessage) {
  // A file letter whose king or rook is not in place makes the position illegal, without a
  // character position. In "HG" both rooks stand on the king's side of e1, so the G at 28 gives
  // that right a second time; in "KH" the H repeats K.
  const fen_error_t cases[] = {
      {"nqbbrkrn/pppppppp/8/8/8/8/PPPPPPPP/NQBBRKRN w FEge - 0 1",
       "board_from_fen(): illegal position: castling right F without a white rook on f1\n"},
      {"nqbbrkrn/pppppppp/8/8/8/8/PPPPPPPP/NQBBRKRN w GEgc - 0 1",
       "board_from_fen(): illegal position: castling right c without a black rook on c8\n"},
      {"4k3/8/8/8/8/8/4K3/R6R w HA - 0 1",
       "board_from_fen(): illegal position: castling right H without the white king on rank 1\n"},
      // A right given twice, and a letter that names no right, are text errors.
      {"r3k2r/8/8/8/8/8/8/R3K1RR w HG - 0 1", "board_from_fen(): bad FEN (pos=28)\n"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KH - 0 1", "board_from_fen(): bad FEN (pos=27)\n"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w Kx - 0 1", "board_from_fen(): bad FEN (pos=27)\n"},
      // K, Q, k, q without a rook on that side are ignored, as in standard chess.
      {"4k3/8/8/8/8/8/8/4K3 w KQkq - 0 1", nullptr},
  };
  for (const fen_error_t& c : cases) {
    const run_result_t result = run_tool({"perft", "--chess960", "1", c.fen});
    if (c.message == nullptr) {
      EXPECT_EQ(result.status, 0) << c.fen << ": " << result.err;
      continue;
    }
    EXPECT_EQ(result.status, 1) << c.fen;
    EXPECT_EQ(result.err, c.message) << c.fen;
    EXPECT_EQ(result.out, "") << c.fen;
    // The reader that reports: the same refusal, -1 for the illegal position.
    board_t checked;
    // No text here is that long, so a reader that leaves the value unset is caught.
    int error_pos = 12345;
    EXPECT_FALSE(board_from_fen_checked(&checked, c.fen, &error_pos, true)) << c.fen;
    const std::string message = c.message;
    // The expected position is read out of the message: the 4 skips "pos=", so "(pos=28)" gives
    // 28, and a message without it, an illegal position, gives -1.
    const size_t at = message.find("pos=");
    EXPECT_EQ(error_pos, at == std::string::npos ? -1 : std::atoi(message.c_str() + at + 4))
        << c.fen;
  }
  // Without Chess960 the file letters are text errors, as ever.
  const run_result_t standard = run_tool({"key", "r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1"});
  EXPECT_EQ(standard.err, "board_from_fen(): bad FEN (pos=26)\n");
}

// What the shell tells a user before the fatal message: the field or the rule that the
// text breaks, in words; nothing for a text that the reader takes.
TEST(FenRefusal, NamesTheFieldOrTheRuleThatIsBroken) {
  struct refusal_t {
    const char* fen;
    bool chess960;
    const char* reason;  // null: accepted
  };
  // With White to move the last double step was Black's, so an en-passant square must be on rank 6
  // and e3 is refused. In the QQQQkQQQ case seven queens are six more than the initial one, while
  // all eight pawns are still there, so none can have promoted.
  const refusal_t cases[] = {
      {"", false, "the FEN is empty"},
      {"8/8/8/8/8 w - - 0 1", false, "the FEN has 5 ranks, not 8"},
      {"rnbqkbnr/ppppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false,
       "rank 7 of the FEN (\"ppppppppp\") has 9 squares, not 8"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN w KQkq - 0 1", false,
       "rank 1 of the FEN (\"RNBQKBN\") has 7 squares, not 8"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w KQkq - 0 1", false,
       "rank 1 of the FEN has 'X', which is neither a piece letter (PNBRQK for White, pnbrqk "
       "for Black) nor a digit 1 to 8"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", false,
       "the side to move (w or b) is missing"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR W KQkq - 0 1", false,
       "the side to move is \"W\", not w or b"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w", false,
       "the castling field is missing (- when no side may castle)"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w qkQK - 0 1", false,
       "the castling field \"qkQK\" is not -, or K, Q, k, q in this order"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq", false,
       "the en-passant field is missing (- when there is none)"},
      {"4k3/8/8/8/4P3/8/8/4K3 w - e3 0 1", false,
       "the en-passant field \"e3\" is not - or a square on rank 6"},
      {"8/8/8/8/8/8/8/8 w - - 0 1", false, "White has no king"},
      {"4k3/8/8/8/8/8/8/K3K3 w - - 0 1", false, "White has 2 kings, not one"},
      {"p3k3/8/8/8/8/8/8/4K3 b - - 0 1", false,
       "a black pawn stands on a8, and pawns never stand on rank 1 or 8"},
      {"8/8/8/8/8/8/8/Kk6 w - - 0 1", false, "the kings stand next to each other"},
      {"4k3/8/8/8/8/8/8/4R1K1 w - - 0 1", false,
       "Black is in check, but it is White's turn to move"},
      {"QQQQkQQQ/8/8/8/8/8/PPPPPPPP/4K3 w - - 0 1", false,
       "White has 6 pieces beyond its initial set but only 0 pawns missing to have promoted "
       "them"},
      {"4k3/8/8/8/8/8/8/4KN2 w H - 0 1", true, "castling right H needs a white rook on h1"},
      {"4k3/8/8/8/8/8/8/R3K2R w KQkq - 0 1", false, nullptr},
      {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", true, nullptr},
  };
  board_test_tables();
  for (const refusal_t& c : cases) {
    // The marker text shows that the buffer is left alone when the FEN is accepted.
    char reason[256] = "untouched";
    const bool refused = fen_refusal(c.fen, c.chess960, reason, sizeof reason);
    if (c.reason == nullptr) {
      EXPECT_FALSE(refused) << c.fen << ": " << reason;
      EXPECT_STREQ(reason, "untouched") << c.fen;
      continue;
    }
    EXPECT_TRUE(refused) << c.fen;
    EXPECT_STREQ(reason, c.reason) << c.fen;
    // Refused here exactly when the reader refuses it.
    static board_t checked;
    // Needed for the call only: the two functions must agree on the verdict, and the position is
    // not compared here.
    int error_pos;
    EXPECT_FALSE(board_from_fen_checked(&checked, c.fen, &error_pos, c.chess960)) << c.fen;
  }
}
