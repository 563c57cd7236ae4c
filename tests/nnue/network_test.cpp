// Network files: what is written reads back, and a damaged or foreign file is refused
// with its reason while the network in use stays.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "eval/nnue.h"
#include "nnue/network.h"
#include "nnue/nnue_support.h"

namespace {

// Writes random networks to bytes, reads them back and compares them, then feeds altered bytes to
// the reader and to the engine's file loader. Original is the source and ReadBack the target, both
// shared by the tests: each test fills Original anew before using it, while ReadBack keeps what
// the last read left there. The refusal test also watches the global network in use, which must be
// loaded before the bad files are tried.
network_t Original, ReadBack;

// Overwrites a 32-bit header field and recomputes nothing, as a foreign writer would.
std::string with_field(std::string bytes, int offset, uint32_t value) {
  // Stores the low byte first: 640 (0x280) becomes 80 02 00 00. The string is taken by value, so
  // the caller's good file stays whole.
  for (int i = 0; i < 4; i++) bytes[offset + i] = static_cast<char>(value >> (8 * i));
  return bytes;
}

}  // namespace

TEST(NetworkFile, RoundTripsEveryWeight) {
  nnue_random_network(&Original, 32, 7);
  const std::string bytes = network_write(&Original);
  char error[NetworkErrorSize];
  ASSERT_TRUE(
      network_read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &ReadBack, error))
      << error;
  EXPECT_EQ(ReadBack.hidden, 32);
  EXPECT_EQ(ReadBack.qa, 255);
  EXPECT_EQ(ReadBack.qb, 64);
  EXPECT_EQ(ReadBack.scale, 400);
  // The lengths are in bytes, two for each 16-bit weight, and cover only the part in use for 32
  // hidden units; the output head has 2 * 32 = 64 weights.
  EXPECT_EQ(0, memcmp(ReadBack.feature_weight, Original.feature_weight, 2 * NetworkInputs * 32));
  EXPECT_EQ(0, memcmp(ReadBack.hidden_bias, Original.hidden_bias, 2 * 32));
  EXPECT_EQ(0, memcmp(ReadBack.output_weight, Original.output_weight, 2 * 64));
  EXPECT_EQ(ReadBack.output_bias[0], Original.output_bias[0]);
  // Compared with a sum worked out here over the bytes after the header, because the generator
  // leaves Original's own checksum at 0.
  EXPECT_EQ(ReadBack.checksum,
            network_checksum(reinterpret_cast<const uint8_t*>(bytes.data()) + NetworkHeaderSize,
                             bytes.size() - NetworkHeaderSize));
  // The name takes the top 12 of the checksum's 16 hex digits, in lower case and with the leading
  // zero kept.
  EXPECT_EQ(network_file_name(0x0123456789ABCDEFULL), "quillfin-0123456789ab.nnue");
}

TEST(NetworkFile, RoundTripsEveryHeadOfAnEightBucketNetwork) {
  nnue_random_network(&Original, 48, 9, NetworkOutputsMax);
  const std::string bytes = network_write(&Original);
  // Weights and hidden biases take 2 bytes each, the eight output biases 4 each: 2 * (36864 + 48 +
  // 768) + 32 = 75392 bytes after the header.
  EXPECT_EQ(bytes.size(), size_t(NetworkHeaderSize) + 2 * (768 * 48 + 48 + 8 * 2 * 48) + 8 * 4);
  char error[NetworkErrorSize];
  ASSERT_TRUE(
      network_read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &ReadBack, error))
      << error;
  EXPECT_EQ(ReadBack.outputs, NetworkOutputsMax);
  EXPECT_EQ(0, memcmp(ReadBack.feature_weight, Original.feature_weight, 2 * NetworkInputs * 48));
  for (int o = 0; o < NetworkOutputsMax; o++) {
    EXPECT_EQ(0, memcmp(ReadBack.output_weight[o], Original.output_weight[o], 2 * 2 * 48))
        << "head " << o;
    EXPECT_EQ(ReadBack.output_bias[o], Original.output_bias[o]) << "head " << o;
  }
  // The heads differ, so a head written in another's place would show above.
  EXPECT_NE(0, memcmp(Original.output_weight[0], Original.output_weight[7], 2 * 2 * 48));
  // Writing the copy again also covers what is not compared above, such as the hidden biases and
  // the scale.
  EXPECT_EQ(network_write(&ReadBack), bytes);

  // A one-output network read after it keeps none of its heads.
  nnue_random_network(&Original, 48, 10);
  // ReadBack must still hold the eight heads here: the zero expected in bias 7 shows that the read
  // cleared it.
  const std::string one = network_write(&Original);
  ASSERT_TRUE(
      network_read(reinterpret_cast<const uint8_t*>(one.data()), one.size(), &ReadBack, error))
      << error;
  EXPECT_EQ(ReadBack.outputs, 1);
  EXPECT_EQ(ReadBack.output_bias[7], 0);
  EXPECT_EQ(network_write(&ReadBack), one);
}

TEST(NetworkFile, RefusesDamagedFilesAndKeepsTheNetworkInUse) {
  nnue_random_network(&Original, 32, 11);
  const std::string good = network_write(&Original);
  std::string flipped = good;
  // Length and header stay right, so only the checksum can tell this file from the good one.
  flipped[NetworkHeaderSize + 1000] ^= 1;
  // The reason is a part of the expected message, so each file must fail at its own check. Eight
  // outputs, for instance, are an allowed count, but with 32 hidden units they need 50272 payload
  // bytes and the file has 49348.
  struct bad_t {
    const char* what;
    std::string bytes;
    const char* reason;
  } const cases[] = {
      {"empty", "", "too short"},
      {"header only, cut", good.substr(0, 20), "too short"},
      {"truncated payload", good.substr(0, good.size() - 1), "payload"},
      {"one byte too many", good + "x", "payload"},
      {"another format", "XXXX" + good.substr(4), "not a Quillfin network"},
      {"another version", with_field(good, 4, 2), "version 2"},
      {"other inputs", with_field(good, 8, 640), "shape"},
      {"hidden not a multiple of 16", with_field(good, 12, 33), "shape"},
      {"hidden too large", with_field(good, 12, 1024), "shape"},
      {"two outputs", with_field(good, 16, 2), "1 or 8 outputs"},
      {"no output", with_field(good, 16, 0), "1 or 8 outputs"},
      {"eight outputs over one output's payload", with_field(good, 16, 8), "payload"},
      {"a flipped payload bit", flipped, "checksum"},
  };
  // Gives the loader a known network to keep; its checksum and name are copied now, to be compared
  // after each refusal.
  ASSERT_TRUE(nnue_use_random_network(16, 3));
  const uint64_t in_use = Network.checksum;
  const std::string name = NetworkName;
  for (const bad_t& c : cases) {
    // Starts as an empty string so that the search below has a terminated text even if the reader
    // writes none.
    char error[NetworkErrorSize] = "";
    EXPECT_FALSE(network_read(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(),
                              &ReadBack, error))
        << c.what;
    EXPECT_NE(strstr(error, c.reason), nullptr) << c.what << ": " << error;
    temp_file_t file(c.bytes);
    char message[NetworkErrorSize + 300];
    // The same bytes again, now through a file and the engine's loader, whose message must carry
    // the reader's reason.
    EXPECT_FALSE(nnue_set_eval_file(file.path.c_str(), message)) << c.what;
    EXPECT_NE(strstr(message, "refused"), nullptr) << message;
    EXPECT_NE(strstr(message, c.reason), nullptr) << message;
    EXPECT_EQ(Network.checksum, in_use) << c.what;
    EXPECT_EQ(NetworkName, name) << c.what;
  }
  char message[NetworkErrorSize + 300];
  // A file that cannot be opened has no bytes to judge, so it has its own message, and the network
  // must stay here too.
  EXPECT_FALSE(nnue_set_eval_file("/nonexistent/net.nnue", message));
  EXPECT_NE(strstr(message, "cannot open"), nullptr) << message;
  EXPECT_EQ(Network.checksum, in_use);
}
