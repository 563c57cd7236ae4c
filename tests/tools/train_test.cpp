// The trainer: on positions whose score is a known linear function of the material it
// learns that function, and the integer network it writes evaluates within 4 centipawns
// on average (16 at most) of the float one, in the engine itself.
#include "tools/train.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "board/fen.h"
#include "eval/nnue.h"
#include "nnue/nnue_support.h"
#include "shell/startup.h"

namespace {

// Pawn, knight, bishop, rook, queen by 12-index / 2.
const int MaterialValue[5] = {100, 300, 320, 500, 900};

struct synthetic_t {
  std::vector<uint8_t> records;
  std::vector<std::string> fens;
  std::vector<datagen_position_t> positions;
};

// Legal positions of two kings and a few random men; the score is the side to move's
// material lead, the result a draw (the loss then weighs the score alone).
void synthetic_set(int count, uint64_t seed, synthetic_t* set) {
  rng_t rng = {seed};
  std::unique_ptr<board_t> board(new board_t);
  while (static_cast<int>(set->positions.size()) < count) {
    char grid[64];
    for (char& c : grid) c = '.';
    auto place = [&](char piece, bool pawn) {
      while (true) {
        const int sq = pawn ? 8 + rng.below(48) : rng.below(64);
        if (grid[sq] == '.') {
          grid[sq] = piece;
          return;
        }
      }
    };
    place('K', false);
    place('k', false);
    const int men = rng.below(10);
    int lead = 0;
    for (int i = 0; i < men; i++) {
      const int kind = rng.below(5);
      const bool white = rng.below(2) == 0;
      place((white ? "PNBRQ" : "pnbrq")[kind], kind == 0);
      lead += white ? MaterialValue[kind] : -MaterialValue[kind];
    }
    const bool white_to_move = rng.below(2) == 0;
    std::string fen;
    for (int rank = 7; rank >= 0; rank--) {
      int empty = 0;
      for (int file = 0; file < 8; file++) {
        const char c = grid[rank * 8 + file];
        if (c == '.') {
          empty++;
          continue;
        }
        if (empty > 0) fen += static_cast<char>('0' + empty);
        empty = 0;
        fen += c;
      }
      if (empty > 0) fen += static_cast<char>('0' + empty);
      if (rank > 0) fen += '/';
    }
    fen += white_to_move ? " w - - 0 1" : " b - - 0 1";
    int error_pos;
    if (!board_from_fen_checked(board.get(), fen.c_str(), &error_pos)) continue;
    datagen_position_t position;
    datagen_position_from_board(board.get(), white_to_move ? lead : -lead, DatagenDraw, &position);
    uint8_t record[DatagenRecordSize];
    datagen_pack(&position, record);
    set->records.insert(set->records.end(), record, record + DatagenRecordSize);
    set->fens.push_back(fen);
    set->positions.push_back(position);
  }
}

}  // namespace

TEST(Trainer, LearnsALinearFunctionOfTheMaterialAndQuantisesClosely) {
  startup_fill_tables();
  nnue_init();
  synthetic_t train, test;
  synthetic_set(12000, 1, &train);
  synthetic_set(300, 2, &test);
  train_config_t config;
  train_default_config(&config);
  config.hidden = 32;
  config.epochs = 30;
  config.batch = 256;
  config.lr = 0.003f;
  config.lr_step = 12;
  config.lambda = 1;
  config.threads = 2;
  config.quiet = true;

  train_net_t net;
  train_net_init(&net, config.hidden, config.seed);
  double start_error = 0;
  for (const datagen_position_t& p : test.positions)
    start_error += std::fabs(train_net_eval(&net, &p, config.scale) - p.score);
  start_error /= test.positions.size();
  const train_result_t result = train_fit(train.records, &config, &net);
  EXPECT_LT(result.validation_loss, 2e-4);
  EXPECT_LT(result.train_loss, 2e-4);

  // Within a thousand centipawns, where the sigmoid of the loss still tells scores apart.
  double error = 0;
  int near = 0;
  for (const datagen_position_t& p : test.positions) {
    if (std::abs(p.score) > 1000) continue;
    error += std::fabs(train_net_eval(&net, &p, config.scale) - p.score);
    near++;
  }
  error /= near;
  EXPECT_GT(start_error, 200);
  EXPECT_LT(error, 15) << "mean error in centipawns on new positions";

  // The integer network through the engine's own evaluation.
  static network_t quantised;
  train_quantise(&net, config.scale, &quantised);
  temp_file_t file(network_write(&quantised));
  char message[NetworkErrorSize + 300];
  ASSERT_TRUE(nnue_set_eval_file(file.path.c_str(), message)) << message;
  std::unique_ptr<board_t> board(new board_t);
  double worst = 0, mean = 0;
  int compared = 0;
  for (size_t i = 0; i < test.fens.size(); i++) {
    if (std::abs(test.positions[i].score) > 1000) continue;
    board_from_fen(board.get(), test.fens[i].c_str());
    const double diff = std::fabs(nnue_evaluate(board.get()) -
                                  train_net_eval(&net, &test.positions[i], config.scale));
    worst = std::max(worst, diff);
    mean += diff;
    compared++;
  }
  mean /= compared;
  EXPECT_LE(mean, 4) << "mean quantisation error in centipawns";
  EXPECT_LE(worst, 16) << "largest quantisation error in centipawns";
}

TEST(Trainer, RepeatsWithTheSameSeedAndThreads) {
  startup_fill_tables();
  synthetic_t set;
  synthetic_set(2000, 3, &set);
  train_config_t config;
  train_default_config(&config);
  config.hidden = 16;
  config.epochs = 2;
  config.batch = 128;
  config.threads = 3;
  config.quiet = true;
  train_net_t a, b;
  train_net_init(&a, 16, 5);
  train_net_init(&b, 16, 5);
  train_fit(set.records, &config, &a);
  train_fit(set.records, &config, &b);
  EXPECT_EQ(a.feature_weight, b.feature_weight);
  EXPECT_EQ(a.output_weight, b.output_weight);
  EXPECT_EQ(a.output_bias, b.output_bias);
}
