/*
 * Turns network files into the network in use and back into bytes. Bytes from a file or from the
 * built-in array go through network_read, which checks them and fills a scratch network; only
 * after it succeeds does install copy the scratch over Network, set the name and advance the
 * generation. A refused network therefore leaves all three as they were. network_write produces
 * the same layout that network_read accepts, so the two must change together. The scratch network
 * and the file buffer are shared by all calls, so loads must run one at a time.
 */
#include "nnue/network.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "nnue/network_builtin.h"

network_t Network;
// Accumulator entries are stamped with this count, so values computed for a replaced network can
// be told from current ones.
unsigned NetworkGeneration = 0;
char NetworkName[256] = "";

namespace {

// A file is read into this one, so that a refused file leaves Network as it was. Static:
// a network is too large for a thread's stack.
network_t NetworkScratch;

// Four characters without a terminating zero, so each use has to pass the length 4.
const char NetworkMagic[4] = {'Q', 'F', 'N', 'N'};

// Assembling the value byte by byte makes it independent of the host's byte order and of
// alignment. The bytes 00 03 00 00 give 768. The casts come before the shifts so that a high top
// byte is not shifted into the sign of an int.
uint32_t read_u32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t read_u64(const uint8_t* p) {
  return uint64_t(read_u32(p)) | uint64_t(read_u32(p + 4)) << 32;
}

// The bytes FF FF make 65535, which the cast turns into -1.
int16_t read_i16(const uint8_t* p) { return static_cast<int16_t>(uint16_t(p[0] | p[1] << 8)); }

// Lowest byte first, the inverse of read_u32.
void put_u32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; i++) out->push_back(static_cast<char>(v >> (8 * i)));
}

void put_u64(std::string* out, uint64_t v) {
  put_u32(out, static_cast<uint32_t>(v));
  put_u32(out, static_cast<uint32_t>(v >> 32));
}

// Goes through the unsigned type so that the shift works on the plain bit pattern of a negative
// weight.
void put_i16(std::string* out, int16_t v) {
  const uint16_t u = static_cast<uint16_t>(v);
  out->push_back(static_cast<char>(u));
  out->push_back(static_cast<char>(u >> 8));
}

// Two bytes for each weight and hidden bias, four for each output bias. With 16 hidden units and 1
// output: 2 x (12288 + 16 + 32) + 4 = 24676 bytes. It is constexpr because it also sizes the
// static file buffer in network_load.
constexpr size_t payload_size(int hidden, int outputs) {
  return 2 * (size_t(NetworkInputs) * hidden + hidden + 2 * size_t(hidden) * outputs) +
         4 * size_t(outputs);
}

void install(const network_t* net, const char* name) {
  Network.hidden = net->hidden;
  Network.outputs = net->outputs;
  Network.qa = net->qa;
  Network.qb = net->qb;
  Network.scale = net->scale;
  Network.checksum = net->checksum;
  // The arrays are copied at full size whatever the shape. Feature weights are packed with a
  // stride of hidden, not NetworkHiddenMax, so hidden must be copied along with them.
  memcpy(Network.feature_weight, net->feature_weight, sizeof Network.feature_weight);
  memcpy(Network.hidden_bias, net->hidden_bias, sizeof Network.hidden_bias);
  memcpy(Network.output_weight, net->output_weight, sizeof Network.output_weight);
  memcpy(Network.output_bias, net->output_bias, sizeof Network.output_bias);
  // A path longer than 255 characters is cut to fit.
  snprintf(NetworkName, sizeof NetworkName, "%s", name);
  NetworkGeneration++;
}

}  // namespace

// Each byte is XORed in before the multiplication, which wraps modulo 2^64; swapping the two steps
// would give a different hash. Empty input returns the starting constant.
uint64_t network_checksum(const uint8_t* data, size_t size) {
  uint64_t hash = 0xCBF29CE484222325ULL;
  for (size_t i = 0; i < size; i++) {
    hash ^= data[i];
    hash *= 0x100000001B3ULL;
  }
  return hash;
}

// All checks come before the first write to net, so a false return leaves net untouched. The error
// text is written only on failure.
bool network_read(const uint8_t* data, size_t size, network_t* net, char error[NetworkErrorSize]) {
  // This must come first: the header reads below and the subtraction of NetworkHeaderSize from
  // size rely on it.
  if (size < NetworkHeaderSize) {
    snprintf(error, NetworkErrorSize, "file too short for a network header (%zu bytes)", size);
    return false;
  }
  if (memcmp(data, NetworkMagic, 4) != 0) {
    snprintf(error, NetworkErrorSize, "not a Quillfin network file");
    return false;
  }
  const uint32_t version = read_u32(data + 4);
  if (version != NetworkVersion) {
    snprintf(error, NetworkErrorSize, "format version %u, the engine reads version %d", version,
             NetworkVersion);
    return false;
  }
  const uint32_t inputs = read_u32(data + 8), hidden = read_u32(data + 12);
  const uint32_t outputs = read_u32(data + 16);
  // Bounding hidden and outputs here keeps the payload size small enough to compute and the fill
  // loops inside the fixed arrays.
  if (inputs != NetworkInputs || (outputs != 1 && outputs != NetworkOutputsMax) || hidden == 0 ||
      hidden > NetworkHiddenMax || hidden % 16 != 0) {
    snprintf(error, NetworkErrorSize,
             "shape %u-%u-%u, the engine takes %d inputs, a hidden layer of 16 to %d units "
             "in steps of 16, and 1 or %d outputs",
             inputs, hidden, outputs, NetworkInputs, NetworkHiddenMax, NetworkOutputsMax);
    return false;
  }
  const uint32_t qa = read_u32(data + 20), qb = read_u32(data + 24), scale = read_u32(data + 28);
  if (qa < 1 || qa > 32767 || qb < 1 || qb > 32767 || scale < 1 || scale > 100000) {
    snprintf(error, NetworkErrorSize, "quantisation %u/%u/%u out of range", qa, qb, scale);
    return false;
  }
  const size_t expected = payload_size(static_cast<int>(hidden), static_cast<int>(outputs));
  // Both the length stated in the header and the bytes actually present must match the shape, so a
  // truncated file and one with trailing bytes are refused alike.
  if (read_u32(data + 32) != expected || size - NetworkHeaderSize != expected) {
    snprintf(error, NetworkErrorSize, "payload of %zu bytes, the shape needs %zu",
             size - NetworkHeaderSize, expected);
    return false;
  }
  const uint64_t checksum = read_u64(data + 40);
  const uint8_t* p = data + NetworkHeaderSize;
  if (network_checksum(p, expected) != checksum) {
    snprintf(error, NetworkErrorSize, "checksum mismatch: the file is damaged");
    return false;
  }
  net->hidden = static_cast<int>(hidden);
  net->outputs = static_cast<int>(outputs);
  net->qa = static_cast<int>(qa);
  net->qb = static_cast<int>(qb);
  net->scale = static_cast<int>(scale);
  net->checksum = checksum;
  const int h = net->hidden;
  // From here p walks the payload once, so the loops must keep the order in which network_write
  // emits the arrays.
  for (int i = 0; i < NetworkInputs * h; i++, p += 2) net->feature_weight[i] = read_i16(p);
  for (int i = 0; i < h; i++, p += 2) net->hidden_bias[i] = read_i16(p);
  // Heads beyond the file's are zero, so that no stale weights of an earlier net remain.
  memset(net->output_weight, 0, sizeof net->output_weight);
  memset(net->output_bias, 0, sizeof net->output_bias);
  for (int o = 0; o < net->outputs; o++) {
    for (int i = 0; i < 2 * h; i++, p += 2) net->output_weight[o][i] = read_i16(p);
  }
  for (int o = 0; o < net->outputs; o++, p += 4) {
    net->output_bias[o] = static_cast<int32_t>(read_u32(p));
  }
  return true;
}

std::string network_write(const network_t* net) {
  const int h = net->hidden;
  // The payload is built first because the header holds its length and checksum.
  std::string payload;
  payload.reserve(payload_size(h, net->outputs));
  for (int i = 0; i < NetworkInputs * h; i++) put_i16(&payload, net->feature_weight[i]);
  for (int i = 0; i < h; i++) put_i16(&payload, net->hidden_bias[i]);
  for (int o = 0; o < net->outputs; o++) {
    for (int i = 0; i < 2 * h; i++) put_i16(&payload, net->output_weight[o][i]);
  }
  for (int o = 0; o < net->outputs; o++) {
    put_u32(&payload, static_cast<uint32_t>(net->output_bias[o]));
  }
  std::string out(NetworkMagic, 4);
  put_u32(&out, NetworkVersion);
  put_u32(&out, NetworkInputs);
  put_u32(&out, static_cast<uint32_t>(h));
  put_u32(&out, static_cast<uint32_t>(net->outputs));
  put_u32(&out, static_cast<uint32_t>(net->qa));
  put_u32(&out, static_cast<uint32_t>(net->qb));
  put_u32(&out, static_cast<uint32_t>(net->scale));
  put_u32(&out, static_cast<uint32_t>(payload.size()));
  // The magic and eight 32-bit fields fill 36 bytes; this zero word brings the checksum to offset
  // 40, where network_read looks for it.
  put_u32(&out, 0);
  put_u64(&out, network_checksum(reinterpret_cast<const uint8_t*>(payload.data()), payload.size()));
  return out + payload;
}

std::string network_file_name(uint64_t checksum) {
  char name[40];
  // Dropping the low 16 bits leaves 48, which is 12 hex digits, padded with zeros:
  // 0x0123456789ABCDEF gives quillfin-0123456789ab.nnue.
  snprintf(name, sizeof name, "quillfin-%012llx.nnue",
           static_cast<unsigned long long>(checksum >> 16));
  return name;
}

const char* network_builtin_name() { return NetworkBuiltinName; }

bool network_use_builtin() {
  // Returning here leaves the current network in place, as does a failed read below, whose reason
  // is dropped.
  if (NetworkBuiltinSize == 0) return false;
  char error[NetworkErrorSize];
  if (!network_read(NetworkBuiltinData, NetworkBuiltinSize, &NetworkScratch, error)) return false;
  install(&NetworkScratch, NetworkBuiltinName);
  return true;
}

bool network_load(const char* name, char error[NetworkErrorSize]) {
  // The name is compared before any file is opened, so a file on disk with the built-in network's
  // name is not read while a built-in one exists.
  if (NetworkBuiltinSize != 0 && strcmp(name, NetworkBuiltinName) == 0) {
    if (network_use_builtin()) return true;
    snprintf(error, NetworkErrorSize, "the built-in network is damaged");
    return false;
  }
  FILE* file = fopen(name, "rb");
  if (file == nullptr) {
    snprintf(error, NetworkErrorSize, "cannot open %s: %s", name, strerror(errno));
    return false;
  }
  // Read at most one byte more than the largest network, so that a huge file is refused
  // for its size without being read whole.
  static uint8_t buffer[NetworkHeaderSize + payload_size(NetworkHiddenMax, NetworkOutputsMax) + 1];
  // A file larger than the biggest network fills the extra byte too, and network_read then refuses
  // it because its length matches no shape.
  const size_t size = fread(buffer, 1, sizeof buffer, file);
  fclose(file);
  if (!network_read(buffer, size, &NetworkScratch, error)) return false;
  install(&NetworkScratch, name);
  return true;
}
