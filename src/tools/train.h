// quillfin-tool train: trains the evaluation network on datagen's records and writes it
// as an integer network file. The float network has the engine's shape (768 inputs per
// perspective, `hidden` units per perspective sharing their weights, clipped ReLU to
// 0 .. 1, one output y with y x scale the centipawn value, or 8 output heads of which a
// position's material bucket picks the one that evaluates it and learns from it). Loss: the
// mean of (sigmoid(y) - target)^2, target = lambda x sigmoid(score / scale) + (1 - lambda) x the
// game's result (0, 1/2 or 1). Adam over batches, several threads, a learning rate that
// drops by `lr_gamma` every `lr_step` epochs, a held-out share for validation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nnue/network.h"
#include "tools/datagen.h"

// Float weights clipped to this, so that the integer network stays inside its ranges
// (an output weight x qb fits 7 bits, a feature weight x qa leaves room for 32 men).
const float TrainWeightClip = 1.98f;

struct train_config_t {
  std::vector<std::string> data;  // record files
  std::string out;                // network file, or a folder for a file named by checksum
  int hidden;
  int buckets;  // output heads: 1, or NetworkOutputsMax chosen by the number of men
  int epochs;
  int batch;
  float lr;
  int lr_step;
  float lr_gamma;
  float lambda;
  float validation;  // held-out share, 0 .. 0.5
  int threads;
  uint64_t seed;
  int scale;
  long long max_positions;  // 0: all of them
  bool quiet;               // no progress lines
  std::string init;         // a network file to go on training from ("": random weights)
};

// The float network: feature weights [768][hidden], hidden biases, output weights
// [outputs][2 x hidden], output biases [outputs].
struct train_net_t {
  int hidden;
  int outputs;
  std::vector<float> feature_weight, hidden_bias, output_weight, output_bias;
};

struct train_result_t {
  double train_loss, validation_loss;  // of the last epoch
  double seconds_per_epoch;
  long long train_positions, validation_positions;
};

void train_default_config(train_config_t* config);
bool train_parse_args(int argc, char** argv, train_config_t* config);
// A network of `outputs` heads (1 or NetworkOutputsMax) with seeded random weights.
void train_net_init(train_net_t* net, int hidden, int outputs, uint64_t seed);
// The float network of an integer one that the trainer wrote (qa 255, qb 64): the inverse
// of train_quantise, so that quantising it again gives back the same weights. False, with
// the reason in `error`, for a network of other units.
bool train_net_from_network(const network_t* in, train_net_t* net, char error[NetworkErrorSize]);
// Trains `net` on the records (DatagenRecordSize bytes each, all valid).
train_result_t train_fit(const std::vector<uint8_t>& records, const train_config_t* config,
                         train_net_t* net);
// The float network's value of a position, in centipawns from the side to move's view.
double train_net_eval(const train_net_t* net, const datagen_position_t* position, int scale);
// The integer network of a float one (qa 255, qb 64).
void train_quantise(const train_net_t* net, int scale, network_t* out);
// Reads the record files, trains, writes the network; returns the exit status.
int train_run(const train_config_t* config);
// train --out FILE|FOLDER [settings] DATA...
int tool_train(int argc, char** argv);
