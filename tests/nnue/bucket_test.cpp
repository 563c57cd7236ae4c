// Output buckets: a network of eight heads evaluates each position with the head of its
// number of men, on every kernel path, and a one-output network with its only head.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "board/board.h"
#include "board/fen.h"
#include "eval/nnue.h"
#include "nnue/nnue_support.h"
#include "nnue/simd.h"
#include "shell/startup.h"

namespace {

// Positions by number of men (kings included) and the head that must evaluate each: the
// pairs across a bucket's edge catch an edge one man off.
struct bucket_case_t {
  const char* fen;
  int men, bucket;
} const BucketCases[] = {
    {"4k3/8/8/8/8/8/8/4K3 b - - 0 1", 2, 0},
    {"4k3/8/8/8/8/8/PPP5/4K3 w - - 0 1", 5, 0},
    {"4k3/8/8/8/8/8/PPPP4/4K3 w - - 0 1", 6, 1},
    {"4k3/8/8/8/8/8/PPPPPPP1/4K3 b - - 0 1", 9, 1},
    {"4k3/8/8/8/8/8/PPPPPPPP/4K3 w - - 0 1", 10, 2},
    {"4k3/8/8/8/8/8/PPPPPPPP/RNBQKBNR w KQ - 0 1", 17, 3},
    {"4k3/p7/8/8/8/8/PPPPPPPP/RNBQKBNR w KQ - 0 1", 18, 4},
    {"rnbqkbnr/p7/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", 25, 5},
    {"rnbqkbnr/pp6/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 26, 6},
    {"rnbqkbnr/ppppp3/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 29, 6},
    {"rnbqkbnr/pppppp2/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 30, 7},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 32, 7},
};

// Hidden units that are positive in every position (so that any head with weights gives
// a value), and output heads of zero weights and biases but head `live`.
void one_live_head(network_t* net, int outputs, int live) {
  nnue_random_network(net, 32, 5, outputs);
  for (int i = 0; i < NetworkInputs * 32; i++)
    net->feature_weight[i] = static_cast<int16_t>((net->feature_weight[i] + 120) / 24);
  for (int j = 0; j < 32; j++) net->hidden_bias[j] = 100;
  memset(net->output_weight, 0, sizeof net->output_weight);
  memset(net->output_bias, 0, sizeof net->output_bias);
  for (int j = 0; j < 2 * 32; j++) net->output_weight[live][j] = static_cast<int16_t>(20 + j);
  net->output_bias[live] = 3000;
}

bool use(const network_t* net) {
  temp_file_t file(network_write(net));
  char message[NnueMessageSize];
  const bool loaded = nnue_set_eval_file(file.path.c_str(), message);
  EXPECT_TRUE(loaded) << message;
  return loaded;
}

}  // namespace

TEST(OutputBuckets, EachPositionIsEvaluatedByTheHeadOfItsNumberOfMen) {
  startup_fill_tables();
  nnue_init();
  const int best = simd_best();
  static network_t net;
  std::unique_ptr<board_t> board(new board_t);
  for (int live = 0; live < NetworkOutputsMax; live++) {
    one_live_head(&net, NetworkOutputsMax, live);
    ASSERT_TRUE(use(&net));
    for (const bucket_case_t& c : BucketCases) {
      board_from_fen(board.get(), c.fen);
      ASSERT_EQ(board->total_count, c.men) << c.fen;
      for (int path = SimdPlain; path <= best; path++) {
        SimdPath = path;
        const int value = nnue_evaluate(board.get());
        if (c.bucket == live) {
          EXPECT_GT(value, 0) << c.fen << " head " << live << " path " << path;
        } else {
          EXPECT_EQ(value, 0) << c.fen << " head " << live << " path " << path;
        }
      }
    }
  }
  SimdPath = best;
  network_use_builtin();
}

TEST(OutputBuckets, EveryPathGivesTheSameValueThroughEveryHead) {
  startup_fill_tables();
  nnue_init();
  const int best = simd_best();
  static network_t net;
  nnue_random_network(&net, 64, 17, NetworkOutputsMax);
  ASSERT_TRUE(use(&net));
  std::unique_ptr<board_t> board(new board_t);
  for (const bucket_case_t& c : BucketCases) {
    board_from_fen(board.get(), c.fen);
    static int16_t values[2][NetworkHiddenMax];
    SimdPath = SimdPlain;
    nnue_refresh(board.get(), values);
    const int expected = nnue_output(values, board->turn, c.bucket);
    EXPECT_EQ(nnue_evaluate(board.get()), expected) << c.fen;
    for (int path = SimdPlain + 1; path <= best; path++) {
      SimdPath = path;
      EXPECT_EQ(nnue_evaluate(board.get()), expected) << c.fen << " path " << path;
    }
  }
  SimdPath = best;
  network_use_builtin();
}

TEST(OutputBuckets, AOneOutputNetworkUsesItsHeadForEveryPosition) {
  startup_fill_tables();
  nnue_init();
  static network_t net;
  one_live_head(&net, 1, 0);
  ASSERT_TRUE(use(&net));
  std::unique_ptr<board_t> board(new board_t);
  for (const bucket_case_t& c : BucketCases) {
    board_from_fen(board.get(), c.fen);
    EXPECT_GT(nnue_evaluate(board.get()), 0) << c.fen;
  }
  network_use_builtin();
}
