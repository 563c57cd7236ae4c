// Shared set-up of the network tests: networks of random weights, written to files and
// loaded as the engine loads them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "nnue/network.h"

// A small repeatable generator (a linear congruential one) for the tests' random games,
// weights and data.
struct rng_t {
  uint64_t state;
  // 0 .. n - 1.
  int below(int n) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((state >> 33) % static_cast<uint64_t>(n));
  }
};

// A network of the given hidden size and outputs with weights drawn from `seed`, in ranges
// that a trained network stays inside (so that no sum wraps).
inline void nnue_random_network(network_t* net, int hidden, uint64_t seed, int outputs = 1) {
  rng_t rng{seed};
  auto next = [&rng](int range) { return rng.below(2 * range + 1) - range; };
  net->hidden = hidden;
  net->outputs = outputs;
  net->qa = 255;
  net->qb = 64;
  net->scale = 400;
  for (int i = 0; i < NetworkInputs * hidden; i++)
    net->feature_weight[i] = static_cast<int16_t>(next(120));
  for (int j = 0; j < hidden; j++) net->hidden_bias[j] = static_cast<int16_t>(next(200));
  for (int o = 0; o < outputs; o++) {
    for (int j = 0; j < 2 * hidden; j++) net->output_weight[o][j] = static_cast<int16_t>(next(127));
  }
  for (int o = 0; o < outputs; o++) net->output_bias[o] = next(5000);
  net->checksum = 0;
}

// A file that is removed at the end of the test.
struct temp_file_t {
  std::string path;
  explicit temp_file_t(const std::string& bytes) {
    char name[] = "/tmp/quillfin-net-XXXXXX";
    const int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    path = name;
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
  }
  ~temp_file_t() { unlink(path.c_str()); }
};

// Makes a random network the one in use, through its file; returns false on a refusal.
inline bool nnue_use_random_network(int hidden, uint64_t seed) {
  static network_t net;
  nnue_random_network(&net, hidden, seed);
  temp_file_t file(network_write(&net));
  char error[NetworkErrorSize];
  return network_load(file.path.c_str(), error);
}
