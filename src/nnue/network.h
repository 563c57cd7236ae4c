// The evaluation network: its integer weights, the file that holds them, and the network
// the engine evaluates with (the one built into the program unless another is loaded).
//
// Shape: 768 inputs per perspective (colour, piece, square of each man, seen from White
// or from Black with the board turned over), one hidden layer of `hidden` units per
// perspective sharing its weights, clipped ReLU, the side to move's units first, and one
// output, or eight outputs of which the number of men on the board picks one (a head per
// stage of the game over the same hidden layer). Integers: a hidden unit is clipped to
// 0 .. qa (1.0 of the float network), an output weight has qb per 1.0, and the output sum
// times scale / (qa x qb) is centipawns.
//
// File (little-endian): a 48-byte header, then the payload.
//   0  "QFNN"          4  format version (1)   8  inputs (768)   12 hidden
//   16 outputs (1, 8)  20 qa                   24 qb             28 scale
//   32 payload bytes   36 0                    40 FNV-1a 64-bit checksum of the payload
// Payload: feature weights int16[inputs][hidden], hidden biases int16[hidden], output
// weights int16[outputs][2 x hidden] (head 0 first, each the side to move's half first),
// output biases int32[outputs]. With one output this is the layout of the first networks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum {
  NetworkInputs = 768,
  NetworkHiddenMax = 256,  // the largest hidden layer the engine's accumulators hold
  NetworkOutputsMax = 8,   // a network has 1 output or this many, one per material bucket
  NetworkVersion = 1,
  NetworkHeaderSize = 48,
  NetworkErrorSize = 160,
};

struct network_t {
  int hidden;
  int outputs;  // 1 or NetworkOutputsMax
  int qa, qb, scale;
  uint64_t checksum;
  alignas(64) int16_t feature_weight[NetworkInputs * NetworkHiddenMax];  // [input][hidden]
  alignas(64) int16_t hidden_bias[NetworkHiddenMax];
  alignas(64) int16_t output_weight[NetworkOutputsMax][2 * NetworkHiddenMax];  // [head][2 x H]
  int32_t output_bias[NetworkOutputsMax];
};

// The head that evaluates a position of `men` men, kings included: 0 for a one-output
// network, else (men - 2) / 4, so that 2..32 men fall in buckets 0..7.
inline int network_bucket(int outputs, int men) {
  if (outputs == 1) return 0;
  const int bucket = (men - 2) / 4;
  return bucket < 0 ? 0 : bucket >= NetworkOutputsMax ? NetworkOutputsMax - 1 : bucket;
}

// The input of a man (12-index `piece`, 64-index `square`) seen from `perspective`: from
// Black's side the colours swap and the board turns over, so both halves share weights.
inline int network_feature(int perspective, int piece, int square) {
  return perspective == 0 ? piece * 64 + square : (piece ^ 1) * 64 + (square ^ 56);
}

// The network in use, and a count that changes whenever it is replaced.
extern network_t Network;
extern unsigned NetworkGeneration;
// The name of the network in use: the built-in one's file name, or the loaded file's path.
extern char NetworkName[256];

// FNV-1a, 64 bits.
uint64_t network_checksum(const uint8_t* data, size_t size);
// Reads a network file's bytes into `net`; false with a reason in `error` for a file too
// short, of another format or version, of a shape the engine cannot hold, whose payload
// length differs from its shape's, or whose checksum does not match.
bool network_read(const uint8_t* data, size_t size, network_t* net, char error[NetworkErrorSize]);
// The bytes of a network file: header and payload.
std::string network_write(const network_t* net);
// "quillfin-" and the checksum's first 12 hex digits, ".nnue": the name a file goes by.
std::string network_file_name(uint64_t checksum);

// Makes the built-in network the one in use; false only for a program built without one.
bool network_use_builtin();
// Loads a network from a file, or the built-in one when `name` is its file name; on
// failure the network in use stays and `error` says why.
bool network_load(const char* name, char error[NetworkErrorSize]);
// The built-in network's file name ("" without one).
const char* network_builtin_name();
