// Move ordering: the staged iterator hands out every legal move once, in stage order;
// capture values, the losing-capture test, move values and the learning-table updates.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>

#include "movegen/move_legal.h"
#include "search/params.h"
#include "search/sort.h"
#include "search_support.h"
#include "test_support.h"

namespace {

int parse(const board_t* board, const char* text) { return move_from_text(text, board); }

// Every move the iterator hands out, in order.
std::vector<int> drain(board_t* board, int height, int hash_move) {
  attack_t attack;
  attack_set(&attack, board);
  sort_t sort;
  sort_init(&sort, board, &attack, 5, height, hash_move);
  std::vector<int> moves;
  for (int move = sort_next(&sort); move != NoMove; move = sort_next(&sort)) {
    moves.push_back(move);
    if (moves.size() > 300) break;
  }
  return moves;
}

TEST(MoveOrdering, HandsOutEveryLegalMoveOnceOverThePerftPositions) {
  search_test_startup();
  int positions = 0;
  static board_t board;
  for (const std::string& fen : perft_fens()) {
    SCOPED_TRACE(fen);
    board_from_fen(&board, fen.c_str());
    list_t legal;
    gen_legal_moves(&legal, &board);
    std::set<int> expected(legal.moves, legal.moves + legal.count);

    // Learning state that exercises every stage: killers and history from the legal
    // list (a quiet move, a capture, and a move of another position as garbage).
    ordering_reset();
    for (int i = 0; i < legal.count; i++) {
      int move = legal.moves[i];
      if (sort_is_quiet(move, &board)) History[history_slot(move, &board)] = uint16_t(i * 37 % 500);
    }
    Killer[3][0] = legal.count > 0 ? legal.moves[legal.count - 1] : uint16_t(NoMove);
    Killer[3][1] = uint16_t(parse(&board, "a1h8"));

    const int middle = legal.count > 0 ? int(legal.moves[legal.count / 2]) : int(NoMove);
    const int hash_moves[] = {NoMove, middle, parse(&board, "e2e4"), parse(&board, "h7h5")};
    for (int hash_move : hash_moves) {
      std::vector<int> moves = drain(&board, 3, hash_move);
      std::set<int> seen(moves.begin(), moves.end());
      EXPECT_EQ(seen.size(), moves.size()) << "a move was handed out twice";
      EXPECT_EQ(seen, expected);
      if (hash_move != NoMove && expected.count(hash_move) && !board_is_check(&board)) {
        ASSERT_FALSE(moves.empty());
        EXPECT_EQ(moves[0], hash_move);
      }
    }
    positions++;
  }
  EXPECT_GT(positions, 20);
}

TEST(MoveOrdering, StagesComeInTheirOrder) {
  search_test_startup();
  ordering_reset();
  static board_t board;
  // White: Nc3 can take the pawn d5 (a good capture), the rook a1 takes the pawn a7
  // that the knight c8 defends (a losing capture), and the rest are quiet moves.
  board_from_fen(&board, "2n1k3/p7/8/3p4/8/2N5/8/R3K3 w - - 0 1");
  int killer = parse(&board, "e1f2");
  Killer[0][0] = uint16_t(killer);
  int hash = parse(&board, "e1d2");
  std::vector<int> moves = drain(&board, 0, hash);
  ASSERT_GE(moves.size(), 5u);
  EXPECT_EQ(move_text(moves[0]), "e1d2");
  EXPECT_EQ(move_text(moves[1]), "c3d5");
  EXPECT_EQ(move_text(moves[2]), "e1f2");
  EXPECT_EQ(move_text(moves.back()), "a1a7");  // deferred behind every quiet move
}

TEST(MoveOrdering, InCheckAllEvasionsAtOnceSortedByValue) {
  search_test_startup();
  ordering_reset();
  static board_t board;
  // Two evasions, generated Kf1 first; the capture of the queen is handed out first.
  board_from_fen(&board, "4k3/8/8/8/8/8/3q4/R3K3 w - - 0 1");
  attack_t attack;
  attack_set(&attack, &board);
  sort_t sort;
  sort_init(&sort, &board, &attack, 1, 0, NoMove);
  EXPECT_EQ(sort.moves.count, 2);
  EXPECT_EQ(move_text(sort_next(&sort)), "e1d2");
  EXPECT_EQ(move_text(sort_next(&sort)), "e1f1");
  EXPECT_EQ(sort_next(&sort), NoMove);

  // A single evasion: the tree search reads the count for its single-reply extension.
  board_from_fen(&board, "4k3/8/8/8/8/8/3q4/4KR2 w - - 0 1");
  attack_set(&attack, &board);
  sort_init(&sort, &board, &attack, 1, 0, NoMove);
  EXPECT_EQ(sort.moves.count, 1);
  EXPECT_EQ(move_text(sort_next(&sort)), "e1d2");

  board_from_fen(&board, "4k3/8/8/8/8/8/8/4K3 w - - 0 1");
  attack_set(&attack, &board);
  sort_init(&sort, &board, &attack, 1, 0, NoMove);
  EXPECT_EQ(sort.moves.count, 0);  // not in check: nothing generated yet
}

TEST(MoveOrdering, CaptureValues) {
  search_test_startup();
  static board_t board;
  board_from_fen(&board, "r2qk2r/1P4P1/8/3q1r2/4P3/3Q4/8/4K3 w k - 0 1");
  struct value_case_t {
    const char* move;
    int order;
    bool loses;
  };
  const value_case_t cases[] = {
      {"e4d5", 4 * 6 - 0 + 5, false},   // pawn takes queen: 29
      {"e4f5", 3 * 6 - 0 + 5, false},   // pawn takes rook: 23
      {"d3d5", 4 * 6 - 4 + 5, false},   // queen takes queen
      {"b7a8q", 3 * 6 - 0 + 5, false},  // promotion with capture counts as the capture
      {"b7b8q", 4 - 5, true},           // queen promotion onto b8, taken by the queen on d8
      {"b7b8n", 1 - 5, true},           // under-promotion always loses
      {"g7g8q", 4 - 5, true},           // the rook on h8 and the king take it
  };
  for (const value_case_t& c : cases) {
    int move = parse(&board, c.move);
    EXPECT_EQ(capture_order(move, &board), c.order) << c.move;
    EXPECT_EQ(capture_loses(move, &board), c.loses) << c.move;
  }
  // Queen takes a pawn defended by a pawn: lost; a bad capture's value sits far below.
  board_from_fen(&board, "4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1");
  int bad = parse(&board, "d1d5");
  EXPECT_TRUE(capture_loses(bad, &board));
  EXPECT_EQ(capture_order(bad, &board), 0 * 6 - 4 + 5);
  EXPECT_EQ(move_value(bad, &board, 0, NoMove), 1 - 28000);
  EXPECT_EQ(move_value(bad, &board, 0, bad), 32766);
}

TEST(MoveOrdering, QuietMoveValuesFromKillersAndHistory) {
  search_test_startup();
  search_params_read();  // the classic search's values, whatever test ran before
  ordering_reset();
  static board_t board;
  board_from_fen(&board, StartFen);
  int a = parse(&board, "g1f3"), b = parse(&board, "e2e4"), c = parse(&board, "d2d4");
  Killer[2][0] = uint16_t(a);
  Killer[2][1] = uint16_t(b);
  History[history_slot(c, &board)] = 700;
  EXPECT_EQ(move_value(a, &board, 2, NoMove), 4);
  EXPECT_EQ(move_value(b, &board, 2, NoMove), 3);
  EXPECT_EQ(move_value(c, &board, 2, NoMove), 700 - 24000);
  EXPECT_EQ(move_value(a, &board, 1, NoMove), -24000);
}

TEST(MoveOrdering, Chess960CastlesOntoTheirRooksSquareAreQuiet) {
  // King f1, rooks e1 and g1: the king-side castle lands on g1, where its own rook
  // stands, and captures nothing. It is ordered, killed and rewarded as a quiet move.
  search_test_startup();
  search_params_read();  // the classic search's values, whatever test ran before
  ordering_reset();
  static board_t board;
  board_from_fen(&board, "nqbbrkr1/ppp1pppp/5n2/3p4/3P4/5N2/PPP1PPPP/NQBBRKR1 w GEge - 2 3", true);
  const int castle = move_make(SquareF1, SquareG1, MoveKindCastle);
  list_t legal;
  gen_legal_moves(&legal, &board);
  ASSERT_TRUE(list_contains(&legal, castle));
  EXPECT_TRUE(sort_is_quiet(castle, &board));
  History[history_slot(castle, &board)] = 900;
  EXPECT_EQ(move_value(castle, &board, 0, NoMove), 900 - 24000);
  Killer[1][0] = uint16_t(castle);
  EXPECT_EQ(move_value(castle, &board, 1, NoMove), 4);

  // As the killer it comes right after the captures; as the hash move, first; and the
  // iterator hands it out once either way.
  for (int hash_move : {int(NoMove), castle}) {
    std::vector<int> moves = drain(&board, 1, hash_move);
    EXPECT_EQ(std::count(moves.begin(), moves.end(), castle), 1);
    EXPECT_EQ(moves.size(), size_t(legal.count));
    if (hash_move == castle) {
      ASSERT_FALSE(moves.empty());
      EXPECT_EQ(moves[0], castle);
    }
  }
  ordering_reset();
  reward_best_move(castle, &board, 3, 2);
  EXPECT_EQ(Killer[2][0], castle);
  EXPECT_EQ(History[history_slot(castle, &board)], 9);
}

TEST(LearningTables, RewardShiftsKillersAndHalvesHistoryRoundingUp) {
  search_test_startup();
  ordering_reset();
  static board_t board;
  board_from_fen(&board, StartFen);
  int a = parse(&board, "g1f3"), b = parse(&board, "b1c3"), c = parse(&board, "e2e4");
  reward_best_move(a, &board, 3, 5);
  reward_best_move(a, &board, 3, 5);  // the same killer is not duplicated
  EXPECT_EQ(Killer[5][0], a);
  EXPECT_EQ(Killer[5][1], NoMove);
  reward_best_move(b, &board, 2, 5);
  EXPECT_EQ(Killer[5][0], b);
  EXPECT_EQ(Killer[5][1], a);
  EXPECT_EQ(History[history_slot(a, &board)], 18);
  EXPECT_EQ(History[history_slot(b, &board)], 4);

  History[history_slot(c, &board)] = 3;
  History[history_slot(a, &board)] = 16383 - 60;
  reward_best_move(a, &board, 8, 6);  // 16323 + 64 = 16387: the whole table is halved
  EXPECT_EQ(History[history_slot(a, &board)], 8194);
  EXPECT_EQ(History[history_slot(c, &board)], 2);
  EXPECT_EQ(History[history_slot(b, &board)], 2);
}

TEST(LearningTables, CutoffRatesCountTriesAndHits) {
  search_test_startup();
  ordering_reset();
  static board_t board;
  board_from_fen(&board, StartFen);
  int a = parse(&board, "g1f3"), b = parse(&board, "b1c3"), x = parse(&board, "e2e4");
  uint16_t tried[] = {uint16_t(a), uint16_t(b)};
  record_cutoff(x, &board, tried, 2);
  record_cutoff(x, &board, tried, 0);
  EXPECT_EQ(HistHit[history_slot(x, &board)], 3);
  EXPECT_EQ(HistTot[history_slot(x, &board)], 3);
  EXPECT_EQ(HistHit[history_slot(a, &board)], 1);
  EXPECT_EQ(HistTot[history_slot(a, &board)], 2);

  // The rate handed out by the quiet stage: hits * 16384 / tries.
  attack_t attack;
  attack_set(&attack, &board);
  sort_t sort;
  sort_init(&sort, &board, &attack, 4, 10, NoMove);
  for (int move = sort_next(&sort); move != NoMove; move = sort_next(&sort)) {
    if (move == a) {
      EXPECT_EQ(sort_move_score(&sort), 16384 / 2);
    } else if (move == x || move == parse(&board, "h2h3")) {  // always cut off; never tried
      EXPECT_EQ(sort_move_score(&sort), 16384);
    }
  }

  int slot = history_slot(b, &board);
  HistTot[slot] = 16383;
  HistHit[slot] = 9;
  uint16_t none[1];
  record_cutoff(b, &board, none, 0);  // 16384 tries: both halved, rounding up
  EXPECT_EQ(HistTot[slot], 8192);
  EXPECT_EQ(HistHit[slot], 5);
}

}  // namespace
