// The accumulators kept by the move maker against a full refresh, and the kernels' paths
// against each other.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/fen.h"
#include "board/move.h"
#include "board/move_do.h"
#include "movegen/attack.h"
#include "movegen/list.h"
#include "movegen/move_gen.h"
#include "nnue/accumulator.h"
#include "eval/nnue.h"
#include "nnue/nnue_support.h"
#include "nnue/simd.h"
#include "shell/startup.h"
#include "test_support.h"

namespace {

void tables() {
  static bool done = false;
  if (done) return;
  done = true;
  startup_fill_tables();
}

// Start positions with every kind of move close at hand: the reference positions
// (castling both ways, en passant, promotions), and Chess960 castles whose king or rook
// stays, lands on the other's square, or swaps with it.
std::vector<std::pair<std::string, bool>> starts() {
  std::vector<std::pair<std::string, bool>> list;
  for (const std::string& fen : perft_fens()) list.emplace_back(fen, false);
  for (const char* fen : {"1r4kr/p1pp1p1p/1pn1pbp1/8/8/1PN1PBP1/P1PP1P1P/1R4KR w HBhb - 0 8",
                          "nqbbrkr1/ppp1pppp/5n2/3p4/3P4/5N2/PPP1PPPP/NQBBRKR1 w GEge - 2 3",
                          "rk2qbbr/ppp2ppp/2np1n2/4p3/4P3/2NP1N2/PPP2PPP/RK2QBBR w AHah - 2 5",
                          "2k3r1/8/8/8/8/8/8/R1K3R1 w AGg - 0 1"}) {
    list.emplace_back(fen, true);
  }
  return list;
}

bool equals_refresh(const board_t* board, const accumulator_entry_t* entry) {
  static int16_t fresh[2][NetworkHiddenMax];
  nnue_refresh(board, fresh);
  for (int side = 0; side < 2; side++)
    if (memcmp(fresh[side], entry->values[side], sizeof(int16_t) * Network.hidden) != 0)
      return false;
  return true;
}

struct noting_t {
  noting_t() { nnue_set_use(true); }
  ~noting_t() { nnue_set_use(false); }
};

}  // namespace

TEST(Accumulator, IncrementalEqualsRefreshOverRandomGames) {
  tables();
  ASSERT_TRUE(nnue_use_random_network(64, 5));
  noting_t noting;
  ASSERT_TRUE(AccumulatorNoting);
  rng_t rng = {12345};
  int checked = 0, captures = 0, promotions = 0, castles = 0, en_passant = 0, nulls = 0;
  std::unique_ptr<board_t> board(new board_t);
  const auto fens = starts();
  for (int game = 0; game < 1000; game++) {
    const auto& start = fens[game % fens.size()];
    board_from_fen(board.get(), start.first.c_str(), start.second);
    // The moves made and not yet unmade, with their undo records (0 for a null move).
    std::vector<std::pair<int, undo_t>> path;
    for (int ply = 0; ply < 160; ply++) {
      list_t list;
      gen_legal_moves(&list, board.get());
      const bool back = !path.empty() && (list.count == 0 || rng.below(6) == 0);
      if (back) {
        const auto last = path.back();
        path.pop_back();
        if (last.first == NullMove) null_move_unmake(board.get(), &last.second);
        else move_undo(board.get(), last.first, &last.second);
      } else if (list.count == 0) {
        break;
      } else if (rng.below(10) == 0 && !square_attacked(board.get(), board->turn ^ 1,
                                                        board_king(board.get(), board->turn))) {
        undo_t undo;
        null_move_make(board.get(), &undo);
        path.emplace_back(NullMove, undo);
        nulls++;
      } else {
        const int move = list.moves[rng.below(list.count)];
        if (move_is_promote(move)) promotions++;
        else if (move_is_castle(move)) castles++;
        else if (move_is_en_passant(move)) en_passant++;
        if (!move_is_castle(move) &&
            (board->square[move_to(move)] != PieceEmpty || move_is_en_passant(move)))
          captures++;
        undo_t undo;
        move_do(board.get(), move, &undo);
        path.emplace_back(move, undo);
      }
      if (!back) {
        // The move maker noted the move: the slot names this position and its parent.
        const accumulator_entry_t* slot = accumulator_slot(board->key_stack_size);
        ASSERT_EQ(slot->key, board->key);
        ASSERT_EQ(slot->parent_key, board->key_stack[board->key_stack_size - 1]);
        ASSERT_FALSE(slot->computed);
      }
      // Not after every move: an update then spans several moves back.
      if (rng.below(3) == 0) continue;
      if (!equals_refresh(board.get(), nnue_accumulators(board.get()))) {
        char fen[128];
        board_to_fen(board.get(), fen, sizeof fen);
        FAIL() << "accumulators differ from a refresh in game " << game << " at " << fen;
      }
      checked++;
    }
  }
  EXPECT_GT(checked, 50000);
  EXPECT_GT(captures, 3000);
  EXPECT_GT(promotions, 50);
  EXPECT_GT(castles, 40);
  EXPECT_GT(en_passant, 5);
  EXPECT_GT(nulls, 3000);
}

TEST(Accumulator, ARefreshTakesTheLineBackIntoTheEntriesBelow) {
  tables();
  noting_t noting;
  rng_t rng = {4242};
  const auto fens = starts();
  int filled = 0, captures = 0, promotions = 0, castles = 0, en_passant = 0, nulls = 0;
  std::unique_ptr<board_t> board(new board_t);
  for (int line = 0; line < 1000; line++) {
    // A new network for every line, so that no entry below is computed for it.
    ASSERT_TRUE(nnue_use_random_network(16, 30 + line));
    const auto& start = fens[line % fens.size()];
    board_from_fen(board.get(), start.first.c_str(), start.second);
    const int root = board->key_stack_size;
    std::vector<std::pair<int, undo_t>> path;
    const int plies = 4 + rng.below(18);  // walks within and beyond the longest update
    for (int ply = 0; ply < plies; ply++) {
      list_t list;
      gen_legal_moves(&list, board.get());
      if (list.count == 0) break;
      undo_t undo;
      if (rng.below(8) == 0 && !square_attacked(board.get(), board->turn ^ 1,
                                                board_king(board.get(), board->turn))) {
        null_move_make(board.get(), &undo);
        path.emplace_back(NullMove, undo);
        continue;
      }
      // Captures, castles and promotions first, so that the lines are full of them.
      int move = list.moves[rng.below(list.count)];
      for (int i = 0; i < list.count && rng.below(2) == 0; i++) {
        const int m = list.moves[i];
        if (move_is_castle(m) || move_is_promote(m) || move_is_en_passant(m) ||
            board->square[move_to(m)] != PieceEmpty)
          move = m;
      }
      move_do(board.get(), move, &undo);
      path.emplace_back(move, undo);
    }
    // The first evaluation of the line refreshes; the positions below it are then
    // computed already, with the values of a refresh.
    const int leaf = board->key_stack_size;
    ASSERT_TRUE(equals_refresh(board.get(), nnue_accumulators(board.get())));
    while (!path.empty()) {
      const auto last = path.back();
      path.pop_back();
      const bool is_null = last.first == NullMove;
      if (is_null) null_move_unmake(board.get(), &last.second);
      else move_undo(board.get(), last.first, &last.second);
      const accumulator_entry_t* slot = accumulator_slot(board->key_stack_size);
      if (board->key_stack_size < leaf - NnueWalkMax - 1 || board->key_stack_size < root) break;
      ASSERT_EQ(slot->key, board->key) << "line " << line;
      ASSERT_TRUE(slot->computed) << "line " << line;
      ASSERT_TRUE(equals_refresh(board.get(), slot)) << "line " << line;
      filled++;
      if (is_null) nulls++;
      else if (move_is_castle(last.first)) castles++;
      else if (move_is_promote(last.first)) promotions++;
      else if (move_is_en_passant(last.first)) en_passant++;
      else if (last.second.captured) captures++;
    }
  }
  EXPECT_GT(filled, 5000);
  EXPECT_GT(captures, 500);
  EXPECT_GT(promotions, 20);
  EXPECT_GT(castles, 10);
  EXPECT_GT(en_passant, 0);
  EXPECT_GT(nulls, 500);
}

TEST(Accumulator, AnotherBoardOrNetworkIsNotTakenForThisOne) {
  tables();
  ASSERT_TRUE(nnue_use_random_network(32, 9));
  noting_t noting;
  std::unique_ptr<board_t> a(new board_t), b(new board_t);
  board_from_fen(a.get(), StartFen);
  board_from_fen(b.get(), "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  // Both boards at key-stack size 0 share the slot; each must get its own values.
  EXPECT_TRUE(equals_refresh(a.get(), nnue_accumulators(a.get())));
  EXPECT_TRUE(equals_refresh(b.get(), nnue_accumulators(b.get())));
  const int before = nnue_evaluate(a.get());
  ASSERT_TRUE(nnue_use_random_network(32, 10));
  EXPECT_TRUE(equals_refresh(a.get(), nnue_accumulators(a.get())));
  EXPECT_NE(nnue_evaluate(a.get()), before);
}

TEST(Simd, EveryPathGivesTheSameValues) {
  tables();
  const int best = simd_best();
  rng_t rng = {777};
  // Kernels on random lanes, sums that wrap included, with every count of rows that the
  // accumulators use (none for a null move, up to two each way) and one beyond.
  for (int round = 0; round < 200; round++) {
    const int size = 16 * (1 + rng.below(16));
    std::vector<int16_t> src(size), rows[6], a(size), b(size), w(2 * size);
    for (int i = 0; i < size; i++) src[i] = static_cast<int16_t>(rng.below(65536) - 32768);
    for (auto& row : rows) {
      row.resize(size);
      for (int i = 0; i < size; i++) row[i] = static_cast<int16_t>(rng.below(65536) - 32768);
    }
    for (int i = 0; i < size; i++) {
      a[i] = static_cast<int16_t>(rng.below(1200) - 400);
      b[i] = static_cast<int16_t>(rng.below(1200) - 400);
    }
    for (int i = 0; i < 2 * size; i++) w[i] = static_cast<int16_t>(rng.below(65536) - 32768);
    const int16_t* add[3] = {rows[0].data(), rows[1].data(), rows[2].data()};
    const int16_t* sub[3] = {rows[3].data(), rows[4].data(), rows[5].data()};
    SimdPath = SimdPlain;
    const int32_t expected_sum = simd_output(a.data(), b.data(), w.data(), size, 255);
    for (int path = SimdPlain + 1; path <= best; path++) {
      SimdPath = path;
      EXPECT_EQ(simd_output(a.data(), b.data(), w.data(), size, 255), expected_sum)
          << "path " << path;
    }
    for (int add_count = 0; add_count <= 3; add_count++) {
      for (int sub_count = 0; sub_count <= 3; sub_count++) {
        std::vector<int16_t> expected(size), got(size);
        SimdPath = SimdPlain;
        simd_update(expected.data(), src.data(), add, add_count, sub, sub_count, size);
        for (int path = SimdPlain + 1; path <= best; path++) {
          SimdPath = path;
          simd_update(got.data(), src.data(), add, add_count, sub, sub_count, size);
          EXPECT_EQ(got, expected) << "path " << path << " size " << size << " rows +"
                                   << add_count << " -" << sub_count;
        }
      }
    }
  }
  // Whole evaluations of the reference positions.
  ASSERT_TRUE(nnue_use_random_network(256, 21));
  std::unique_ptr<board_t> board(new board_t);
  for (const std::string& fen : perft_fens()) {
    board_from_fen(board.get(), fen.c_str());
    static int16_t values[2][NetworkHiddenMax];
    SimdPath = SimdPlain;
    nnue_refresh(board.get(), values);
    const int expected = nnue_output(values, board->turn, 0);
    for (int path = SimdPlain + 1; path <= best; path++) {
      SimdPath = path;
      nnue_refresh(board.get(), values);
      EXPECT_EQ(nnue_output(values, board->turn, 0), expected) << fen << " path " << path;
    }
  }
  SimdPath = best;
#if defined(__x86_64__) || defined(__i386__)
  EXPECT_GE(best, SimdSse2) << "an x86 build always has SSE2";
#endif
}
