// The PGN reader: tokens, SAN resolution against the legal moves, whole games from a
// fixture with comments, variations, NAGs, a FEN game and broken games.

#include "tools/pgn.h"
#include "shell/startup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "board/board.h"
#include "board/fen.h"
#include "board/move.h"
#include "board/move_do.h"
#include "test_support.h"
#include "tools/tool.h"

namespace {

// Feeds PGN text, from memory or from a fixture file, through the token reader, the game reader,
// the SAN resolver and the FEN check, and compares the results with tables of literals. tokens_of
// and games_of drive one reader to its end marker, so errors in the middle of a text arrive as
// ordinary entries and recovery after them can be tested. Moves are compared as coordinate text
// made by move_text. The tests that resolve moves or set up boards fill the startup tables first;
// the two token tests do without them.
void tables_init() { startup_fill_tables(); }

std::string move_text(int move) {
  char text[MoveStringSize];
  move_to_string(move, text, sizeof(text));
  // The conversion to std::string copies the characters before the local buffer goes out of scope.
  return text;
}

// Reads every token of a text.
std::vector<pgn_token_t> tokens_of(const std::string& text) {
  // The stream reads the string's own bytes, so the text has to outlive it. Mode "r" never writes,
  // which makes the const_cast harmless, and the explicit size means no terminator is needed.
  FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  pgn_reader_t reader;
  pgn_attach(&reader, file, "text");
  std::vector<pgn_token_t> tokens;
  pgn_token_t token;
  // The end token is pushed too, so expected tables finish with PgnTokenEnd. A PgnTokenBad does
  // not stop the loop.
  do {
    pgn_next_token(&reader, &token);
    tokens.push_back(token);
  } while (token.kind != PgnTokenEnd);
  fclose(file);
  return tokens;
}

// Reads every game of a text.
std::vector<std::pair<int, pgn_game_t>> games_of(const std::string& text) {
  FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  pgn_reader_t reader;
  pgn_attach(&reader, file, "text");
  std::vector<std::pair<int, pgn_game_t>> games;
  // One object serves every read and is copied into the list, so moves left over from one game
  // would show up in the next game's entry.
  pgn_game_t game;
  int status;
  while ((status = pgn_read_game(&reader, &game)) != PgnGameNone) games.emplace_back(status, game);
  fclose(file);
  return games;
}

std::vector<std::string> move_texts(const pgn_game_t& game) {
  std::vector<std::string> texts;
  for (uint16_t move : game.moves) texts.push_back(move_text(move));
  return texts;
}

TEST(PgnTokens, SplitsMoveTextAndSkipsCommentsAndEscapes) {
  std::vector<pgn_token_t> tokens = tokens_of(
      "% escaped line [ignored]\n"
      "[White \"A \\\"quoted\\\" name\"]\n"
      "1.e4 {a comment\nover lines} e5!? 2... $14 ; rest ( of line\n"
      "(1/2-1/2) exd8=Q+ ?! O-O-O# *");
  struct expected_t {
    int kind;
    const char* text;
    int line;
  };
  const expected_t expected[] = {
      {PgnTokenTagOpen, "[", 2},
      {PgnTokenSymbol, "White", 2},
      {PgnTokenString, "A \"quoted\" name", 2},
      {PgnTokenTagClose, "]", 2},
      {PgnTokenSymbol, "1", 3},
      {PgnTokenPeriod, ".", 3},
      {PgnTokenSymbol, "e4", 3},
      {PgnTokenSymbol, "e5!?", 4},
      {PgnTokenSymbol, "2", 4},
      {PgnTokenPeriod, ".", 4},
      {PgnTokenNag, "$14", 4},
      {PgnTokenVariationOpen, "(", 5},
      {PgnTokenSymbol, "1/2-1/2", 5},
      {PgnTokenVariationClose, ")", 5},
      {PgnTokenSymbol, "exd8=Q+", 5},
      {PgnTokenNag, "?!", 5},
      {PgnTokenSymbol, "O-O-O#", 5},
      {PgnTokenSymbol, "*", 5},
      {PgnTokenEnd, "", 5},
  };
  // Must be an assertion: the loop indexes expected by the number of tokens read and would run
  // past the array if there were more.
  ASSERT_EQ(tokens.size(), sizeof(expected) / sizeof(expected[0]));
  for (size_t i = 0; i < tokens.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(tokens[i].kind, expected[i].kind);
    EXPECT_EQ(tokens[i].text, expected[i].text);
    EXPECT_EQ(tokens[i].line, expected[i].line);
  }
}

TEST(PgnTokens, ReportsUnterminatedStringAndComment) {
  std::vector<pgn_token_t> tokens = tokens_of("[Event \"open\n1. e4 { never closed");
  ASSERT_GE(tokens.size(), 3u);
  EXPECT_EQ(tokens[2].kind, PgnTokenBad);
  EXPECT_STREQ(tokens[2].problem, "unterminated string");
  EXPECT_EQ(tokens[2].line, 1);
  // The open brace swallows the rest of the text, so its error is followed by nothing but the end
  // token.
  EXPECT_EQ(tokens[tokens.size() - 2].kind, PgnTokenBad);
  EXPECT_STREQ(tokens[tokens.size() - 2].problem, "unterminated comment");
  EXPECT_EQ(tokens.back().kind, PgnTokenEnd);
}

TEST(SanResolve, TrickyCasesTable) {
  tables_init();
  struct san_case_t {
    const char* fen;
    const char* san;
    // SanAmbiguous when several legal moves fit the text, SanIllegal when none does, SanMalformed
    // when the text does not have the form of a SAN move.
    int code;
    const char* move;  // coordinate text when code is SanOk
  };
  // Both knights stand on the third rank, so the rank in N3e4 settles nothing and only the file
  // tells them apart.
  const char* two_knights = "4k3/8/8/8/8/2N3N1/8/4K3 w - - 0 1";
  // The reverse case: both knights share the b-file and only the rank helps. Nd4 needs neither,
  // since b1 does not reach d4.
  const char* knights_on_file = "4k3/8/8/1N6/8/8/8/1N2K3 w - - 0 1";
  // The queens on a3, a1 and c1 all reach b2. The file a fits two of them and the rank 1 fits two,
  // so the a1 queen needs its full square.
  const char* three_queens = "4k3/8/8/8/8/Q7/8/Q1Q1K3 w - - 0 1";
  const char* two_rooks = "4k3/R7/8/8/8/8/8/R3K2R w - - 0 1";
  // The a5 bishop pins the c3 knight to e1. Ne4 is therefore not ambiguous: candidates are counted
  // among legal moves only.
  const char* pinned_knight = "4k3/8/8/b7/8/2N3N1/8/4K3 w - - 0 1";
  // The promotion piece may follow with or without the equals sign. A bare e8 is well formed but
  // matches no legal move, whereas =K is no promotion at all.
  const char* promotion = "3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1";
  const char* en_passant = "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1";
  const char* castles = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
  const char* castles_black = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1";
  // Castling brings the rook to f1, which checks the king on f8, so the suffix after the castling
  // text is a true one. With the K right alone, O-O-O has no legal move to match.
  const char* castle_check = "5k2/8/8/8/8/8/8/4K2R w K - 0 1";
  const char* castle_attacked = "4k3/8/8/8/8/8/5r2/4K2R w K - 0 1";
  // Shows that annotation marks after the check or mate sign are dropped, and that a capture may
  // be written without its x.
  const char* scholar = "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 0 1";
  const san_case_t cases[] = {
      {two_knights, "Nce4", SanOk, "c3e4"},
      {two_knights, "Nge4", SanOk, "g3e4"},
      {two_knights, "Ne4", SanAmbiguous, nullptr},
      {two_knights, "N3e4", SanAmbiguous, nullptr},
      {knights_on_file, "N1c3", SanOk, "b1c3"},
      {knights_on_file, "N5c3", SanOk, "b5c3"},
      {knights_on_file, "Nbc3", SanAmbiguous, nullptr},
      {knights_on_file, "Nd4", SanOk, "b5d4"},
      {three_queens, "Qa1b2", SanOk, "a1b2"},
      {three_queens, "Qcb2", SanOk, "c1b2"},
      {three_queens, "Q3b2", SanOk, "a3b2"},
      {three_queens, "Qab2", SanAmbiguous, nullptr},
      {three_queens, "Q1b2", SanAmbiguous, nullptr},
      {three_queens, "Qb2", SanAmbiguous, nullptr},
      {two_rooks, "Rad1", SanOk, "a1d1"},
      {two_rooks, "Rhf1", SanOk, "h1f1"},
      {two_rooks, "Rd1", SanOk, "a1d1"},  // the h1 rook is stopped by the king
      {two_rooks, "R1a4", SanOk, "a1a4"},
      {two_rooks, "R7a4", SanOk, "a7a4"},
      {two_rooks, "Ra4", SanAmbiguous, nullptr},
      {pinned_knight, "Ne4", SanOk, "g3e4"},  // c3 is pinned to its king
      {pinned_knight, "Nce4", SanIllegal, nullptr},
      {promotion, "e8=Q", SanOk, "e7e8q"},
      {promotion, "e8Q+", SanOk, "e7e8q"},
      {promotion, "e8=N", SanOk, "e7e8n"},
      {promotion, "exd8=R+", SanOk, "e7d8r"},
      {promotion, "exd8B", SanOk, "e7d8b"},
      {promotion, "e8", SanIllegal, nullptr},
      {promotion, "e8=K", SanMalformed, nullptr},
      {en_passant, "exd6", SanOk, "e5d6"},
      {en_passant, "e6", SanOk, "e5e6"},
      {castles, "O-O", SanOk, "e1g1"},
      {castles, "0-0", SanOk, "e1g1"},
      {castles, "O-O-O", SanOk, "e1c1"},
      {castles, "0-0-0", SanOk, "e1c1"},
      {castles_black, "O-O", SanOk, "e8g8"},
      {castles_black, "0-0-0", SanOk, "e8c8"},
      {castle_check, "O-O+", SanOk, "e1g1"},
      {castle_check, "0-0+!", SanOk, "e1g1"},
      {castle_check, "O-O-O", SanIllegal, nullptr},
      {castle_attacked, "O-O", SanIllegal, nullptr},  // f1 is attacked
      {scholar, "Qxf7#", SanOk, "h5f7"},
      {scholar, "Qxf7#!!", SanOk, "h5f7"},
      {scholar, "Bxf7+?!", SanOk, "c4f7"},
      {scholar, "Nf3?", SanOk, "g1f3"},
      {scholar, "d4!?", SanOk, "d2d4"},
      {scholar, "Qf7", SanOk, "h5f7"},  // a capture written without its x
      {scholar, "Nf4", SanIllegal, nullptr},
      {scholar, "Ke3", SanIllegal, nullptr},
      {scholar, "Xe4", SanMalformed, nullptr},
      {scholar, "e9", SanMalformed, nullptr},
      {scholar, "N", SanMalformed, nullptr},
      {scholar, "Nabcf3", SanMalformed, nullptr},
  };
  static board_t board;
  for (const san_case_t& c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " / " + c.san);
    board_from_fen(&board, c.fen);
    // Starts at a value that is not a move, so the NoMove expected after a failure has to be
    // written by san_to_move itself.
    int move = -1;
    EXPECT_EQ(san_to_move(c.san, &board, &move), c.code);
    if (c.code == SanOk) {
      EXPECT_EQ(move_text(move), c.move);
    } else {
      EXPECT_EQ(move, NoMove);
    }
  }
}

TEST(SanResolve, GivesTheEngineMoveWithItsKind) {
  tables_init();
  static board_t board;
  int move = NoMove;
  board_from_fen(&board, "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
  ASSERT_EQ(san_to_move("exd6", &board, &move), SanOk);
  // Coordinate text cannot show this: e5d6 reads the same for an en-passant capture and a plain
  // one, so the move's flags are tested directly.
  EXPECT_TRUE(move_is_en_passant(move));
  board_from_fen(&board, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  ASSERT_EQ(san_to_move("O-O-O", &board, &move), SanOk);
  EXPECT_TRUE(move_is_castle(move));
  board_from_fen(&board, "3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1");
  ASSERT_EQ(san_to_move("exd8=N", &board, &move), SanOk);
  // This promotion also captures on d8, yet the masked flags equal the plain knight promotion.
  EXPECT_EQ(move & MoveFlagsMask, MovePromoteKnight);
}

TEST(PgnFen, AgreesWithTheBoardReaderWithoutExiting) {
  tables_init();
  struct fen_case_t {
    const char* fen;
    bool ok;
  };
  const fen_case_t cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", true},
      {"4k3/8/8/8/8/8/4P3/4K2R b K - 0 1", true},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", true},     // the counters may be left out
      {"4k3/8/8/8/8/8/8/4K3 w - e3 0 1", false},   // en-passant rank for the wrong side
      {"8/8/8/8/8/8/8/8 w - - 0 1", false},        // no kings
      {"4k3/8/8/8/8/8/8/3KK3 w - - 0 1", false},   // two white kings
      {"4k3/8/8/8/8/8/8/4K2P w - - 0 1", false},   // a pawn on the first rank
      {"4k3/4R3/8/8/8/8/8/4K3 w - - 0 1", false},  // the side not to move in check
      {"8/8/8/8/8/8/3k4/4K3 b - - 0 1", false},    // kings side by side
      {"4k3/8/8/8/8/8/8/4K3 w QK - 0 1", false},   // castling letters out of order
      {"4k3/8/8/8/8/8/8/4K3 x - - 0 1", false},
      {"4k3/8/8/8/8/8/8/4K2 w - - 0 1", false},                            // seven files on rank 1
      {"4k3/8/8/8/8/8/8/4K4 w - - 0 1", false},                            // nine files
      {"4k3/8/8/8/8/8/8/4K3 w -", false},                                  // no en-passant field
      {"4k3/8/8/8/8/3n1n2/4r3/4K3 w - - 0 1", false},                      // three men give check
      {"4k3/8/8/8/8/5n2/4r3/4K3 w - - 0 1", true},                         // two men give check
      {"rnbqkqnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQq - 0 1", false},  // a queen from nowhere
      {"4k3/8/8/8/8/8/8/QQ2K3 w - - 0 1", true},  // a second queen by promotion
      {"", false},
  };
  for (const fen_case_t& c : cases) {
    SCOPED_TRACE(c.fen);
    EXPECT_EQ(pgn_fen_is_ok(c.fen), c.ok);
    // The board reader itself, which ends the process on what it rejects, agrees.
    if (c.fen[0] != '\0') {
      EXPECT_EQ(run_tool({"key", c.fen}).status, c.ok ? 0 : 1);
    }
  }
}

// Whatever the check accepts, the board reader must accept too, or reading a FEN tag
// would end the tool: mutated FENs, each one it accepts set up in a child process.
TEST(PgnFen, NeverAcceptsWhatEndsTheBoardReader) {
  tables_init();
  const char* seeds[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 5 20",
      "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
  };
  const char alphabet[] = "pnbrqkPNBRQK12345678/ wb-KQkqabcdefgh0369";
  // A fixed start gives the same 3000 mutations on every run, so a failure can be repeated.
  uint32_t random = 12345;
  // A linear congruential generator that wraps at 32 bits. Its low bits repeat quickly, hence the
  // shift by 8 before the remainder. The first call turns 12345 into 3554416254, shifted 13884438,
  // and next(5) gives 3, the fourth seed. n must not be zero.
  auto next = [&random](uint32_t n) {
    random = random * 1103515245u + 12345u;
    return (random >> 8) % n;
  };
  static board_t board;
  int accepted = 0;
  for (int i = 0; i < 3000; i++) {
    std::string fen = seeds[next(5)];
    // One to three edits, each removing at most one character, so the string never becomes empty
    // and the position drawn below always exists.
    for (int edits = 1 + next(3); edits > 0; edits--) {
      size_t at = next(static_cast<uint32_t>(fen.size()));
      // The size less one leaves out the terminating zero, which would otherwise cut the FEN short
      // at the edit.
      char c = alphabet[next(sizeof(alphabet) - 1)];
      switch (next(3)) {
        case 0:
          fen[at] = c;
          break;
        case 1:
          fen.insert(fen.begin() + at, c);
          break;
        default:
          fen.erase(at, 1);
          break;
      }
    }
    // The comparison goes one way: a FEN that the check refuses is not tried on the board reader
    // here.
    if (!pgn_fen_is_ok(fen.c_str())) continue;
    accepted++;
    // board_from_fen ends the process on a FEN it rejects, so it runs in a child, which inherits
    // the filled tables, and the test itself lives on.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Keeps the child's error output out of the test log. Status 2 makes a failed redirection
      // count as a failure below.
      if (freopen("/dev/null", "w", stderr) == nullptr) _exit(2);
      board_from_fen(&board, fen.c_str());
      // _exit skips the exit handlers and leaves unflushed the output buffers copied from the
      // parent, whose text would otherwise appear twice.
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit status, so WIFEXITED is asked first and a crash fails
    // as well.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << fen;
  }
  EXPECT_GT(accepted, 50);  // the mutations leave enough good FENs to compare
}

TEST(PgnGames, FixtureGivesEveryGameAndReportsTheBrokenOnes) {
  tables_init();
  pgn_reader_t reader;
  ASSERT_TRUE(pgn_open(&reader, test_data_path("pgn_fixture.pgn").c_str()));
  std::vector<std::pair<int, pgn_game_t>> games;
  pgn_game_t game;
  int status;
  while ((status = pgn_read_game(&reader, &game)) != PgnGameNone) games.emplace_back(status, game);
  pgn_close(&reader);
  ASSERT_EQ(games.size(), 5u);

  const pgn_game_t& first = games[0].second;
  EXPECT_EQ(games[0].first, PgnGameOk);
  // The line on which the game starts, counted from 1 over the whole file, not from the game
  // before.
  EXPECT_EQ(first.line, 5);
  ASSERT_EQ(first.tags.size(), 3u);
  EXPECT_EQ(first.tags[0].first, "Event");
  EXPECT_EQ(first.tags[0].second, "Fixture \"one\"");
  EXPECT_EQ(first.result, "1-0");
  EXPECT_EQ(move_texts(first),
            (std::vector<std::string>{"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6", "b5a4",
                                      "g8f6", "e1g1", "f8e7", "f1e1", "b7b5", "a4b3", "d7d6",
                                      "c2c3", "e8g8", "h2h3", "c6b8", "d2d4", "b8d7"}));

  const pgn_game_t& setup = games[1].second;
  EXPECT_EQ(games[1].first, PgnGameOk);
  // The FEN gives Black the move, so the list below begins with Black's e8d7. Its K right is what
  // allows e1g1 later.
  EXPECT_EQ(setup.fen, "4k3/8/8/8/8/8/4P3/4K2R b K - 0 1");
  EXPECT_EQ(setup.result, "*");
  EXPECT_EQ(move_texts(setup),
            (std::vector<std::string>{"e8d7", "e2e4", "d7c6", "e1g1", "c6c5", "f1f5", "c5d4"}));

  EXPECT_EQ(games[2].first, PgnGameBad);
  EXPECT_EQ(games[2].second.line, 19);
  EXPECT_EQ(games[2].second.error_line, 22);
  EXPECT_EQ(games[2].second.error, "illegal move");
  EXPECT_EQ(games[2].second.error_token, "Bxg5");

  EXPECT_EQ(games[3].first, PgnGameBad);
  EXPECT_EQ(games[3].second.line, 24);
  EXPECT_EQ(games[3].second.error_line, 24);
  EXPECT_EQ(games[3].second.error, "unterminated string");

  const pgn_game_t& last = games[4].second;
  EXPECT_EQ(games[4].first, PgnGameOk);
  EXPECT_EQ(last.line, 29);
  EXPECT_EQ(last.result, "1/2-1/2");
  EXPECT_EQ(move_texts(last),
            (std::vector<std::string>{"d2d4", "g8f6", "c2c4", "e7e6", "b1c3", "f8b4", "e2e3",
                                      "e8g8", "f1d3", "d7d5", "g1f3", "c7c5", "e1g1"}));

  // Each key is the key of the position before its move, the first one the game's start.
  static board_t board;
  board_from_fen(&board, setup.fen.c_str());
  ASSERT_EQ(setup.keys.size(), setup.moves.size());
  for (size_t i = 0; i < setup.moves.size(); i++) {
    EXPECT_EQ(setup.keys[i], board.key) << i;
    // Played only after the comparison; the other order would compare each key with the position
    // after its move. The position after the last move has no key.
    move_do_game(&board, setup.moves[i]);
  }
}

TEST(PgnGames, BrokenGamesAreReadToTheirEnd) {
  tables_init();
  struct broken_t {
    const char* text;
    int error_line;
    const char* error;
    // For a bad FEN this is the whole tag value, and for a variation left open it is the opening
    // parenthesis, not the place where the text ran out.
    const char* token;
  };
  const broken_t cases[] = {
      {"[Event \"x\"]\n\n1. e4 e5 2. Ke3 Nc6 1-0\n", 3, "illegal move", "Ke3"},
      {"[FEN \"4k3/8/8/8/8/8/8/4K3 w - e3 0 1\"]\n\n1. Kd2 *\n", 1, "bad FEN",
       "4k3/8/8/8/8/8/8/4K3 w - e3 0 1"},
      {"[Event x]\n1. e4 *\n", 1, "bad tag", "x"},
      {"[Event \"x\"\n1. e4 *\n", 2, "bad tag", "1"},
      {"1. e4 (1. d4 d5 1-0\n", 1, "unterminated variation", "("},
      {"1. e4 ) e5 *\n", 1, "unmatched parenthesis", ")"},
      {"1. e4 \"text\" e5 *\n", 1, "unexpected token", "text"},
      {"1. e4 e5 2. Xf3 *\n", 1, "malformed move", "Xf3"},
      {"1. e4 $ e5 *\n", 1, "bad NAG", "$"},
  };
  for (const broken_t& c : cases) {
    SCOPED_TRACE(c.text);
    // A good game follows each broken one: reading must go on with it.
    std::vector<std::pair<int, pgn_game_t>> games =
        games_of(std::string(c.text) + "\n[Event \"next\"]\n1. c4 *\n");
    // Exactly two: the remains of the broken game must not come back as a game of their own, nor
    // may they swallow the good one.
    ASSERT_EQ(games.size(), 2u);
    EXPECT_EQ(games[0].first, PgnGameBad);
    EXPECT_EQ(games[0].second.error_line, c.error_line);
    EXPECT_EQ(games[0].second.error, c.error);
    EXPECT_EQ(games[0].second.error_token, c.token);
    EXPECT_EQ(games[1].first, PgnGameOk);
    EXPECT_EQ(move_texts(games[1].second), std::vector<std::string>{"c2c4"});
  }
}

TEST(PgnGames, CrLfLinesAndByteOrderMark) {
  tables_init();
  std::vector<std::pair<int, pgn_game_t>> games =
      games_of("\xEF\xBB\xBF[Event \"x\"]\r\n\r\n1. e4 Ke7 *\r\n\r\n[Event \"y\"]\r\n1. d4 *\r\n");
  ASSERT_EQ(games.size(), 2u);
  // The first game is broken by Ke7, but the tags read before the error are kept.
  EXPECT_EQ(games[0].second.tags[0].first, "Event");
  EXPECT_EQ(games[0].second.error_line, 3);
  EXPECT_EQ(games[0].second.error_token, "Ke7");
  EXPECT_EQ(games[1].second.line, 5);
  EXPECT_EQ(move_texts(games[1].second), std::vector<std::string>{"d2d4"});
}

TEST(PgnGames, EndlessGameIsRefusedNotKept) {
  tables_init();
  std::string text;
  // The four plies bring both knights home, so the line stays legal however often it is repeated.
  for (int i = 0; i < 5001; i++) text += "Nf3 Nf6 Ng1 Ng8\n";  // 20004 plies
  text += "*\n1. e4 *\n";
  std::vector<std::pair<int, pgn_game_t>> games = games_of(text);
  ASSERT_EQ(games.size(), 2u);
  EXPECT_EQ(games[0].first, PgnGameBad);
  EXPECT_EQ(games[0].second.error, "game too long");
  EXPECT_EQ(games[0].second.error_line, 5001);
  EXPECT_EQ(games[0].second.moves.size(), 20000u);
  EXPECT_EQ(games[1].first, PgnGameOk);
}

TEST(PgnGames, GamesWithoutResultOrTagsAreStillGames) {
  tables_init();
  // The first two games are ended by the next game's tag, the third has a tag and a result but no
  // moves, and the last has no tags and stops at the end of the text without a line break.
  std::vector<std::pair<int, pgn_game_t>> games =
      games_of("1. e4 e5\n\n[Event \"b\"]\n1. d4\n\n[Event \"c\"]\n\n*\n\n1. c4");
  ASSERT_EQ(games.size(), 4u);
  EXPECT_EQ(move_texts(games[0].second), (std::vector<std::string>{"e2e4", "e7e5"}));
  // A missing result stays empty and is not turned into an asterisk, so it can be told from the
  // third game's written one.
  EXPECT_EQ(games[0].second.result, "");
  EXPECT_EQ(move_texts(games[1].second), std::vector<std::string>{"d2d4"});
  EXPECT_TRUE(games[2].second.moves.empty());
  EXPECT_EQ(games[2].second.result, "*");
  EXPECT_EQ(move_texts(games[3].second), std::vector<std::string>{"c2c4"});
  for (const auto& game : games) EXPECT_EQ(game.first, PgnGameOk);
}

}  // namespace
