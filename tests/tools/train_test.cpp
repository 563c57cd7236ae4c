// The trainer: on positions whose score is a known linear function of the material it
// learns that function, and the integer network it writes evaluates within 4 centipawns
// on average (16 at most) of the float one, in the engine itself. With eight output
// buckets it fits a score that depends on the stage of the game, which one head does not.
#include "tools/train.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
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

// Puts `piece` on a random empty square of `grid` (a pawn off the first and last ranks).
void place(rng_t* rng, char grid[64], char piece) {
  const bool pawn = piece == 'P' || piece == 'p';
  while (true) {
    const int sq = pawn ? 8 + rng->below(48) : rng->below(64);
    if (grid[sq] == '.') {
      grid[sq] = piece;
      return;
    }
  }
}

// Adds the position of `grid` with `score` (the side to move's view) to the set when it is
// legal.
void add_position(const char grid[64], bool white_to_move, int score, synthetic_t* set) {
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
  std::unique_ptr<board_t> board(new board_t);
  int error_pos;
  if (!board_from_fen_checked(board.get(), fen.c_str(), &error_pos)) return;
  datagen_position_t position;
  datagen_position_from_board(board.get(), score, DatagenDraw, &position);
  uint8_t record[DatagenRecordSize];
  datagen_pack(&position, record);
  set->records.insert(set->records.end(), record, record + DatagenRecordSize);
  set->fens.push_back(fen);
  set->positions.push_back(position);
}

// An empty board with the two kings on random squares.
void place_kings(rng_t* rng, char grid[64]) {
  for (int i = 0; i < 64; i++) grid[i] = '.';
  place(rng, grid, 'K');
  place(rng, grid, 'k');
}

// Legal positions of two kings and a few random men; the score is the side to move's
// material lead, the result a draw (the loss then weighs the score alone).
void synthetic_set(int count, uint64_t seed, synthetic_t* set) {
  rng_t rng = {seed};
  while (static_cast<int>(set->positions.size()) < count) {
    char grid[64];
    place_kings(&rng, grid);
    const int men = rng.below(10);
    int lead = 0;
    for (int i = 0; i < men; i++) {
      const int kind = rng.below(5);
      const bool white = rng.below(2) == 0;
      place(&rng, grid, (white ? "PNBRQ" : "pnbrq")[kind]);
      lead += white ? MaterialValue[kind] : -MaterialValue[kind];
    }
    const bool white_to_move = rng.below(2) == 0;
    add_position(grid, white_to_move, white_to_move ? lead : -lead, set);
  }
}

// Legal positions of even material, 2 to 32 men (each man of White's matched by one of the
// same kind for Black); the score is +200 for the side to move when the position's bucket
// is even and -200 when it is odd, so that it flips sign every four men.
void staged_set(int count, uint64_t seed, synthetic_t* set) {
  rng_t rng = {seed};
  while (static_cast<int>(set->positions.size()) < count) {
    char grid[64];
    place_kings(&rng, grid);
    const int pairs = rng.below(16);
    int pawns = 0;
    for (int i = 0; i < pairs; i++) {
      int kind = rng.below(5);
      if (kind == 0 && ++pawns > 8) kind = 1;  // at most eight pawns a side
      place(&rng, grid, "PNBRQ"[kind]);
      place(&rng, grid, "pnbrq"[kind]);
    }
    const bool white_to_move = rng.below(2) == 0;
    add_position(grid, white_to_move,
                 network_bucket(NetworkOutputsMax, 2 + 2 * pairs) % 2 == 0 ? 200 : -200, set);
  }
}

// A quiet run of the trainer: `hidden` units, `epochs` epochs of batches of `batch` on
// `threads` threads, the rest as the tool's defaults.
train_config_t small_config(int hidden, int epochs, int batch, int threads) {
  train_config_t config;
  train_default_config(&config);
  config.hidden = hidden;
  config.epochs = epochs;
  config.batch = batch;
  config.threads = threads;
  config.quiet = true;
  return config;
}

// The settings that fit the staged scores: 16 units, 12 epochs of batches of 128 on 2
// threads, a quick learning rate, the score alone as the target.
train_config_t staged_config() {
  train_config_t config = small_config(16, 12, 128, 2);
  config.lr = 0.003f;
  config.lambda = 1;
  return config;
}

// The float network's mean error in centipawns over the positions.
double mean_error(const train_net_t* net, const std::vector<datagen_position_t>& positions,
                  int scale) {
  double error = 0;
  for (const datagen_position_t& p : positions)
    error += std::fabs(train_net_eval(net, &p, scale) - p.score);
  return error / positions.size();
}

}  // namespace

TEST(Trainer, LearnsALinearFunctionOfTheMaterialAndQuantisesClosely) {
  startup_fill_tables();
  nnue_init();
  synthetic_t train, test;
  synthetic_set(12000, 1, &train);
  synthetic_set(300, 2, &test);
  train_config_t config = small_config(32, 30, 256, 2);
  config.lr = 0.003f;
  config.lr_step = 12;
  config.lambda = 1;

  train_net_t net;
  train_net_init(&net, config.hidden, 1, config.seed);
  const double start_error = mean_error(&net, test.positions, config.scale);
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
  const train_config_t config = small_config(16, 2, 128, 3);
  train_net_t a, b;
  train_net_init(&a, 16, 1, 5);
  train_net_init(&b, 16, 1, 5);
  train_fit(set.records, &config, &a);
  train_fit(set.records, &config, &b);
  EXPECT_EQ(a.feature_weight, b.feature_weight);
  EXPECT_EQ(a.output_weight, b.output_weight);
  EXPECT_EQ(a.output_bias, b.output_bias);
}

TEST(Trainer, EightBucketsFitAScoreOfTheStageOfTheGameThatOneHeadDoesNot) {
  startup_fill_tables();
  nnue_init();
  synthetic_t train, test;
  staged_set(6000, 4, &train);
  staged_set(300, 5, &test);
  const train_config_t config = staged_config();

  train_net_t one, eight;
  train_net_init(&one, config.hidden, 1, config.seed);
  train_net_init(&eight, config.hidden, NetworkOutputsMax, config.seed);
  const train_result_t one_result = train_fit(train.records, &config, &one);
  const train_result_t eight_result = train_fit(train.records, &config, &eight);
  EXPECT_LT(eight_result.train_loss, 1e-4);
  EXPECT_LT(eight_result.validation_loss, 2e-4);
  EXPECT_GT(one_result.validation_loss, 20 * eight_result.validation_loss);

  EXPECT_LT(mean_error(&eight, test.positions, config.scale), 15)
      << "mean error in centipawns on new positions";

  static network_t quantised;
  train_quantise(&eight, config.scale, &quantised);
  temp_file_t file(network_write(&quantised));
  char message[NetworkErrorSize + 300];
  ASSERT_TRUE(nnue_set_eval_file(file.path.c_str(), message)) << message;
  std::unique_ptr<board_t> board(new board_t);
  double worst = 0, mean = 0;
  for (size_t i = 0; i < test.fens.size(); i++) {
    board_from_fen(board.get(), test.fens[i].c_str());
    const double diff = std::fabs(nnue_evaluate(board.get()) -
                                  train_net_eval(&eight, &test.positions[i], config.scale));
    worst = std::max(worst, diff);
    mean += diff;
  }
  mean /= test.fens.size();
  EXPECT_LE(mean, 4) << "mean quantisation error in centipawns";
  EXPECT_LE(worst, 16) << "largest quantisation error in centipawns";
  network_use_builtin();
}

// Training can go on from a network file: the file's weights come back exactly (quantising
// them again gives the same file), and a run that starts from a trained network keeps what
// it knew, in that network's shape whatever the settings say.
TEST(Trainer, GoesOnFromANetworkFileWithItsWeightsAndShape) {
  startup_fill_tables();
  nnue_init();
  synthetic_t train, test;
  staged_set(6000, 6, &train);
  staged_set(300, 7, &test);
  const train_config_t config = staged_config();
  train_net_t trained;
  train_net_init(&trained, config.hidden, NetworkOutputsMax, config.seed);
  train_fit(train.records, &config, &trained);
  static network_t quantised, again;
  train_quantise(&trained, config.scale, &quantised);
  const std::string bytes = network_write(&quantised);

  train_net_t restored;
  char error[NetworkErrorSize];
  ASSERT_TRUE(train_net_from_network(&quantised, &restored, error)) << error;
  train_quantise(&restored, config.scale, &again);
  EXPECT_EQ(network_write(&again), bytes);

  // One epoch at a tiny learning rate from the file, and one from random weights.
  temp_file_t start(bytes), data(std::string(train.records.begin(), train.records.end()));
  temp_file_t from_file(""), from_nothing("");
  auto run = [&](const temp_file_t& out, const std::string& init) {
    train_config_t settings = small_config(256, 1, 128, 2);
    settings.lr = 1e-6f;
    settings.lambda = 1;
    settings.data = {data.path};
    settings.out = out.path;
    settings.init = init;
    EXPECT_EQ(train_run(&settings), 0);
    char message[NetworkErrorSize];
    EXPECT_TRUE(network_load(out.path.c_str(), message)) << message;
    train_net_t net;
    EXPECT_TRUE(train_net_from_network(&Network, &net, message)) << message;
    return std::make_pair(net, mean_error(&net, test.positions, config.scale));
  };
  const auto [went_on, went_on_error] = run(from_file, start.path);
  const auto [fresh, fresh_error] = run(from_nothing, "");
  EXPECT_EQ(went_on.hidden, 16);
  EXPECT_EQ(went_on.outputs, NetworkOutputsMax);
  EXPECT_EQ(fresh.hidden, 256);
  EXPECT_LT(went_on_error, 15) << "mean error in centipawns on new positions";
  EXPECT_GT(fresh_error, 100);
  network_use_builtin();
}

// No epochs: the losses of a network as it is, on the held-out share that a training run
// with the same seed holds out, so that networks can be compared on the same positions.
// The network is not changed and no file is written; without --init there is nothing to
// measure, and with epochs the output file is still required.
TEST(Trainer, NoEpochsReportsTheLossesOfTheStartingNetwork) {
  startup_fill_tables();
  nnue_init();
  synthetic_t train;
  staged_set(3000, 8, &train);
  train_config_t config = staged_config();
  config.epochs = 4;
  train_net_t net;
  train_net_init(&net, config.hidden, NetworkOutputsMax, config.seed);
  const train_result_t trained = train_fit(train.records, &config, &net);

  config.epochs = 0;
  const std::vector<float> weights = net.feature_weight;
  const train_result_t measured = train_fit(train.records, &config, &net);
  EXPECT_DOUBLE_EQ(measured.validation_loss, trained.validation_loss);
  EXPECT_GT(measured.train_loss, 0);
  EXPECT_EQ(net.feature_weight, weights);

  static network_t quantised;
  train_quantise(&net, config.scale, &quantised);
  temp_file_t start(network_write(&quantised));
  temp_file_t data(std::string(train.records.begin(), train.records.end()));
  const std::string out = data.path + ".out";
  struct usage_case_t {
    std::vector<std::string> args;
    bool valid;
  };
  const usage_case_t cases[] = {
      {{"--epochs", "0", "--init", start.path, data.path}, true},
      {{"--epochs", "0", "--init", start.path, "--out", out, data.path}, true},
      {{"--epochs", "0", "--out", out, data.path}, false},
      {{"--epochs", "1", "--init", start.path, data.path}, false},
  };
  for (const usage_case_t& c : cases) {
    std::string line;
    std::vector<char*> argv;
    for (const std::string& a : c.args) {
      line += a + " ";
      argv.push_back(const_cast<char*>(a.c_str()));
    }
    SCOPED_TRACE(line);
    train_config_t parsed;
    EXPECT_EQ(train_parse_args(int(argv.size()), argv.data(), &parsed), c.valid);
    if (!c.valid) continue;
    parsed.quiet = true;
    EXPECT_EQ(train_run(&parsed), 0);
    EXPECT_NE(access(out.c_str(), F_OK), 0) << "no epochs, no file written";
  }
  network_use_builtin();
}
