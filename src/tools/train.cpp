/*
 * Trains an evaluation network from packed position records and writes it out in integer form.
 * Control runs from argument parsing through loading the records to a random or loaded starting
 * network, then the epochs, then quantising. In each batch, threads first sum gradients into a
 * gradient_t of their own; after all have joined, new threads apply Adam to separate slices of the
 * parameters. Both phases rely on one flat parameter order, and forward must run before backward
 * because it leaves the accumulators and bucket there.
 */
#include "tools/train.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <thread>

#include "tools/tool.h"

namespace {

// The state advances by a fixed step and the output is a mix of it, so a sequence depends on
// nothing but its starting state.
uint64_t splitmix(uint64_t* state) {
  uint64_t z = (*state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// A uniform value in [-1, 1).
float random_unit(uint64_t* state) {
  // The shift keeps 53 bits, as many as a double holds exactly; dividing by 2^53 gives a fraction
  // below 1, which is then stretched around zero: 0.5 becomes 0.
  return static_cast<float>(static_cast<double>(splitmix(state) >> 11) / 9007199254740992.0 * 2 -
                            1);
}

inline float sigmoid(float x) { return 1.0f / (1.0f + std::exp(-x)); }

// The activation of the hidden layer. It is flat outside 0 to 1, which backward has to mirror in
// its derivative.
inline float clip_unit(float x) { return x < 0 ? 0 : x > 1 ? 1 : x; }

// Applied to each parameter after its Adam step, biases included.
inline float clip_weight(float x) {
  return x < -TrainWeightClip ? -TrainWeightClip : x > TrainWeightClip ? TrainWeightClip : x;
}

// One record's inputs per perspective, side to move and target.
struct sample_t {
  // The first index of feature is the perspective itself (0 or 1), not side to move first; forward
  // and backward choose by turn. Entries from count on are left unset.
  int count;
  int turn;
  float target;
  uint16_t feature[2][32];
};

// Unpacks the record: bytes 0-7 hold the occupied squares, lowest byte first, 8-23 one 4-bit piece
// per man, 24-25 the score, 26 the result and 27 the side to move.
void sample_decode(const uint8_t* record, const train_config_t* config, sample_t* sample) {
  uint64_t occupied = 0;
  for (int i = 0; i < 8; i++) occupied |= uint64_t(record[i]) << (8 * i);
  int men = 0;
  while (occupied != 0) {
    const int square = __builtin_ctzll(occupied);
    occupied &= occupied - 1;
    // Pieces are stored in the order of rising squares, two to a byte with the low half first: the
    // third man (men = 2) is in the low half of byte 9.
    const int piece = (record[8 + men / 2] >> (4 * (men % 2))) & 15;
    sample->feature[0][men] = static_cast<uint16_t>(network_feature(0, piece, square));
    sample->feature[1][men] = static_cast<uint16_t>(network_feature(1, piece, square));
    men++;
  }
  sample->count = men;
  sample->turn = record[27];
  // The cast to 16 bits restores the sign: bytes 0x9C, 0xFF make 0xFF9C, which is -100.
  const int score = static_cast<int16_t>(record[24] | (record[25] << 8));
  const float result = record[26] * 0.5f;
  // Blends score and result on the 0 to 1 scale. With lambda 0.75, a score of 0 and a result of 1,
  // the target is 0.75 * 0.5 + 0.25 * 1 = 0.625.
  sample->target = config->lambda * sigmoid(static_cast<float>(score) / config->scale) +
                   (1 - config->lambda) * result;
}

// Per-thread gradients, the same layout as the network.
struct gradient_t {
  // These are sums over the records a thread was given; adam_range adds the threads together and
  // divides by the batch size.
  std::vector<float> feature_weight, hidden_bias, output_weight, output_bias;
  double loss;
  std::vector<float> acc[2], delta[2];  // scratch per sample
  int bucket;                           // ... and the head that evaluated it
};

// Sizes everything once, so that the same buffers serve batch after batch; batch_gradient does the
// clearing between them.
void gradient_size(gradient_t* g, int hidden, int outputs) {
  g->feature_weight.assign(size_t(NetworkInputs) * hidden, 0);
  g->hidden_bias.assign(hidden, 0);
  g->output_weight.assign(2 * size_t(hidden) * outputs, 0);
  g->output_bias.assign(outputs, 0);
  for (int s = 0; s < 2; s++) {
    g->acc[s].assign(hidden, 0);
    g->delta[s].assign(hidden, 0);
  }
}

// The network's output y for a sample through its bucket's head; leaves the accumulators
// in g->acc[0] (side to move) and g->acc[1], and the bucket in g->bucket.
float forward(const train_net_t* net, const sample_t* sample, gradient_t* g) {
  const int h = net->hidden;
  for (int s = 0; s < 2; s++) {
    float* acc = g->acc[s].data();
    // Slot 0 is the side to move and slot 1 its opponent, so the output weights are tied to who
    // moves and not to a colour.
    const int perspective = s == 0 ? sample->turn : sample->turn ^ 1;
    memcpy(acc, net->hidden_bias.data(), sizeof(float) * h);
    for (int i = 0; i < sample->count; i++) {
      const float* row = &net->feature_weight[size_t(sample->feature[perspective][i]) * h];
      for (int j = 0; j < h; j++) acc[j] += row[j];
    }
  }
  const int bucket = network_bucket(net->outputs, sample->count);
  // A head has 2 * h weights, the mover's h first. With h = 256, bucket 3 starts at 1536 and its
  // opponent half at 1792.
  const size_t head = size_t(bucket) * 2 * h;  // the head's first output weight
  g->bucket = bucket;
  float y = net->output_bias[bucket];
  for (int s = 0; s < 2; s++) {
    const float* acc = g->acc[s].data();
    const float* w = &net->output_weight[head + size_t(s) * h];
    for (int j = 0; j < h; j++) y += w[j] * clip_unit(acc[j]);
  }
  // This is the raw sum, before the sigmoid; the loss code applies the sigmoid itself, and
  // train_net_eval multiplies the raw sum by the scale.
  return y;
}

// Adds one sample's loss and gradient, after forward() on it; of the output heads only
// the sample's has one.
void backward(const train_net_t* net, const sample_t* sample, float y, gradient_t* g) {
  const int h = net->hidden;
  const float p = sigmoid(y);
  const float error = p - sample->target;
  g->loss += double(error) * error;
  // Chain rule for the squared error through the sigmoid, whose slope is p * (1 - p). For y = 0
  // and target 0.625, error is -0.125 and dy is -0.0625, so the update pushes y up.
  const float dy = 2 * error * p * (1 - p);
  const size_t head = size_t(g->bucket) * 2 * h;
  g->output_bias[g->bucket] += dy;
  for (int s = 0; s < 2; s++) {
    const float* acc = g->acc[s].data();
    float* delta = g->delta[s].data();
    const float* w = &net->output_weight[head + size_t(s) * h];
    float* gw = &g->output_weight[head + size_t(s) * h];
    for (int j = 0; j < h; j++) {
      gw[j] += dy * clip_unit(acc[j]);
      // Outside the open range 0 to 1 the clip has no slope, so such a unit passes nothing back to
      // its bias or feature weights for this sample.
      delta[j] = acc[j] > 0 && acc[j] < 1 ? dy * w[j] : 0;
      g->hidden_bias[j] += delta[j];
    }
    // Must pick the perspective just as forward does, or the gradient lands on rows that did not
    // feed these accumulators. Rows of absent features get nothing from this sample.
    const int perspective = s == 0 ? sample->turn : sample->turn ^ 1;
    for (int i = 0; i < sample->count; i++) {
      float* row = &g->feature_weight[size_t(sample->feature[perspective][i]) * h];
      for (int j = 0; j < h; j++) row[j] += delta[j];
    }
  }
}

// Adam's moments, the same layout as the network.
struct adam_t {
  // Indexed by position in the flat parameter list, so entry k belongs to whatever parameter
  // net_view places there.
  std::vector<float> m, v;
  long long step;
};

// The parameters as one flat list: feature weights, hidden biases, output weights and
// biases.
struct param_view_t {
  // Points into the vectors without owning them; resizing a vector would leave its pointer
  // dangling.
  float* part[4];
  size_t size[4];
};

// The order of the parts must stay the same as in grad_view, since adam_range uses one part number
// and index for both.
param_view_t net_view(train_net_t* net) {
  return {{net->feature_weight.data(), net->hidden_bias.data(), net->output_weight.data(),
           net->output_bias.data()},
          {net->feature_weight.size(), net->hidden_bias.size(), net->output_weight.size(),
           net->output_bias.size()}};
}

param_view_t grad_view(gradient_t* g) {
  return {{g->feature_weight.data(), g->hidden_bias.data(), g->output_weight.data(),
           g->output_bias.data()},
          {g->feature_weight.size(), g->hidden_bias.size(), g->output_weight.size(),
           g->output_bias.size()}};
}

// The loss and gradient of records [begin, end) of `order` into `g`.
void batch_gradient(const train_net_t* net, const std::vector<uint8_t>& records,
                    const std::vector<uint32_t>& order, size_t begin, size_t end,
                    const train_config_t* config, gradient_t* g, bool with_gradient) {
  // A loss-only pass skips the clearing and leaves the gradient sums alone; it changes just the
  // loss, the accumulators and the bucket.
  if (with_gradient) {
    std::fill(g->feature_weight.begin(), g->feature_weight.end(), 0.0f);
    std::fill(g->hidden_bias.begin(), g->hidden_bias.end(), 0.0f);
    std::fill(g->output_weight.begin(), g->output_weight.end(), 0.0f);
    std::fill(g->output_bias.begin(), g->output_bias.end(), 0.0f);
  }
  g->loss = 0;
  sample_t sample;
  for (size_t i = begin; i < end; i++) {
    // The range indexes `order`, not the records, so shuffling moves 4-byte numbers and leaves the
    // records in place.
    sample_decode(&records[size_t(order[i]) * DatagenRecordSize], config, &sample);
    const float y = forward(net, &sample, g);
    if (with_gradient) {
      backward(net, &sample, y, g);
    } else {
      // The same squared error that backward adds, so losses from both kinds of pass can be
      // compared.
      const float error = sigmoid(y) - sample.target;
      g->loss += double(error) * error;
    }
  }
}

// The mean loss of records [begin, end) of `order`, on several threads.
double mean_loss(const train_net_t* net, const std::vector<uint8_t>& records,
                 const std::vector<uint32_t>& order, size_t begin, size_t end,
                 const train_config_t* config, std::vector<gradient_t>* grads) {
  // An empty share, as with a validation fraction of 0, reports 0 instead of dividing by zero.
  if (end <= begin) return 0;
  const int threads = config->threads;
  std::vector<std::thread> pool;
  const size_t n = end - begin;
  for (int t = 0; t < threads; t++) {
    // Captures t by value because the loop goes on changing it while the thread runs. Each thread
    // writes to its own gradient_t, so no lock is needed.
    pool.emplace_back([&, t]() {
      // One thread's end is the next one's begin, so the shares have no gap or overlap: 10 records
      // on 4 threads split at 0, 2, 5, 7, 10. With fewer records than threads some shares are
      // empty.
      batch_gradient(net, records, order, begin + n * t / threads, begin + n * (t + 1) / threads,
                     config, &(*grads)[t], false);
    });
  }
  double loss = 0;
  for (int t = 0; t < threads; t++) {
    // A thread's loss may be read only after its join. Adding in thread order also keeps the
    // rounding the same from run to run.
    pool[t].join();
    loss += (*grads)[t].loss;
  }
  return loss / double(n);
}

const float AdamBeta1 = 0.9f, AdamBeta2 = 0.999f, AdamEpsilon = 1e-8f;

// One Adam step over parameters [begin, end) of the flat list, from the summed gradients.
void adam_range(train_net_t* net, std::vector<gradient_t>* grads, adam_t* adam, float lr,
                float batch, size_t begin, size_t end) {
  param_view_t params = net_view(net);
  std::vector<param_view_t> gv;
  for (gradient_t& g : *grads) gv.push_back(grad_view(&g));
  // Undoes the pull of the zero starting moments. At step 1 m is 0.1 * grad and correction1 is
  // 0.1, giving grad back. The step must be at least 1, or both corrections would be 0.
  const float correction1 = 1 - std::pow(AdamBeta1, static_cast<float>(adam->step));
  const float correction2 = 1 - std::pow(AdamBeta2, static_cast<float>(adam->step));
  size_t base = 0;
  for (int part = 0; part < 4; part++) {
    const size_t size = params.size[part];
    // Cuts the range down to this part. With parts of 100 and 20, the range 90 to 105 takes the
    // last 10 entries of the first and the first 5 of the second; a part outside the range gets an
    // empty loop.
    const size_t lo = std::max(begin, base), hi = std::min(end, base + size);
    for (size_t k = lo; k < hi; k++) {
      const size_t i = k - base;
      float grad = 0;
      for (const param_view_t& g : gv) grad += g.part[part][i];
      // `batch` is the number of records really in this batch, so a short last batch is averaged
      // correctly too.
      grad /= batch;
      float& m = adam->m[k];
      float& v = adam->v[k];
      m = AdamBeta1 * m + (1 - AdamBeta1) * grad;
      v = AdamBeta2 * v + (1 - AdamBeta2) * grad * grad;
      float& w = params.part[part][i];
      // The epsilon keeps the quotient defined for a parameter that has had no gradient yet: m and
      // v are 0, and the weight stays put.
      w = clip_weight(w - lr * (m / correction1) / (std::sqrt(v / correction2) + AdamEpsilon));
    }
    base += size;
  }
}

// A decimal number in [low, high], read by the tool's number reader.
bool read_float(const char* text, double low, double high, float* value) {
  // Reads into a double first, so a rejected text leaves the setting as it was.
  double v;
  if (!tool_read_double(text, low, high, &v)) return false;
  *value = static_cast<float>(v);
  return true;
}

}  // namespace

// Sets every field that train_parse_args may later override; train_net_eval uses it just to have a
// filled configuration for decoding.
void train_default_config(train_config_t* config) {
  config->data.clear();
  config->out.clear();
  config->hidden = 256;
  config->buckets = 1;
  config->epochs = 20;
  config->batch = 16384;
  config->lr = 0.001f;
  config->lr_step = 8;
  config->lr_gamma = 0.3f;
  config->lambda = 0.75f;
  config->validation = 0.05f;
  config->threads = 1;
  config->seed = 1;
  config->scale = 400;
  config->max_positions = 0;
  config->quiet = false;
  config->init.clear();
}

bool train_parse_args(int argc, char** argv, train_config_t* config) {
  train_default_config(config);
  for (int i = 0; i < argc; i++) {
    // Keeps the option's name while ++i moves on to its value. When a value is rejected, the later
    // tests still see the name, match nothing and end at the "--" test, which fails the parse.
    const char* arg = argv[i];
    const bool has_value = i + 1 < argc;
    long long v;
    if (strcmp(arg, "--out") == 0 && has_value) {
      config->out = argv[++i];
    } else if (strcmp(arg, "--hidden") == 0 && has_value &&
               tool_read_long(argv[++i], 16, NetworkHiddenMax, &v) && v % 16 == 0) {
      config->hidden = static_cast<int>(v);
    } else if (strcmp(arg, "--buckets") == 0 && has_value &&
               tool_read_long(argv[++i], 1, NetworkOutputsMax, &v) &&
               (v == 1 || v == NetworkOutputsMax)) {
      config->buckets = static_cast<int>(v);
    } else if (strcmp(arg, "--epochs") == 0 && has_value &&
               tool_read_long(argv[++i], 0, 10000, &v)) {
      config->epochs = static_cast<int>(v);
    } else if (strcmp(arg, "--batch") == 0 && has_value &&
               tool_read_long(argv[++i], 1, 1 << 22, &v)) {
      config->batch = static_cast<int>(v);
    } else if (strcmp(arg, "--lr") == 0 && has_value &&
               read_float(argv[++i], 1e-7, 1, &config->lr)) {
    } else if (strcmp(arg, "--lr-step") == 0 && has_value &&
               tool_read_long(argv[++i], 1, 10000, &v)) {
      config->lr_step = static_cast<int>(v);
    } else if (strcmp(arg, "--lr-gamma") == 0 && has_value &&
               read_float(argv[++i], 0.001, 1, &config->lr_gamma)) {
    } else if (strcmp(arg, "--lambda") == 0 && has_value &&
               read_float(argv[++i], 0, 1, &config->lambda)) {
    } else if (strcmp(arg, "--validation") == 0 && has_value &&
               read_float(argv[++i], 0, 0.5, &config->validation)) {
    } else if (strcmp(arg, "--threads") == 0 && has_value &&
               tool_read_long(argv[++i], 1, 256, &v)) {
      config->threads = static_cast<int>(v);
    } else if (strcmp(arg, "--seed") == 0 && has_value &&
               tool_read_long(argv[++i], 0, 1LL << 62, &v)) {
      config->seed = static_cast<uint64_t>(v);
    } else if (strcmp(arg, "--scale") == 0 && has_value &&
               tool_read_long(argv[++i], 1, 10000, &v)) {
      config->scale = static_cast<int>(v);
    } else if (strcmp(arg, "--max-positions") == 0 && has_value &&
               tool_read_long(argv[++i], 1, 1LL << 40, &v)) {
      config->max_positions = v;
    } else if (strcmp(arg, "--init") == 0 && has_value) {
      config->init = argv[++i];
    } else if (strcmp(arg, "--quiet") == 0) {
      config->quiet = true;
    } else if (arg[0] == '-' && arg[1] == '-') {
      // Catches unknown options, options without a value and rejected values alike. Anything not
      // starting with two dashes is taken as a data file.
      return false;
    } else {
      config->data.push_back(arg);
    }
  }
  if (config->data.empty()) return false;
  // No epochs: the losses of the --init network on the data, and no file written.
  if (config->epochs == 0) return !config->init.empty();
  return !config->out.empty();
}

void train_net_init(train_net_t* net, int hidden, int outputs, uint64_t seed) {
  // The changed seed gives the weights a different stream from the shuffles in train_fit, which
  // start from the plain seed.
  uint64_t state = seed ^ 0x5EED5EED5EEDULL;
  net->hidden = hidden;
  net->outputs = outputs;
  net->feature_weight.resize(size_t(NetworkInputs) * hidden);
  for (float& w : net->feature_weight) w = 0.1f * random_unit(&state);
  // A bias of 0.1 starts the units inside the sloped part of the clip, where backward can pass a
  // gradient.
  net->hidden_bias.assign(hidden, 0.1f);
  net->output_weight.resize(2 * size_t(hidden) * outputs);
  // Shrinks with the number of inputs to the output sum, so wider networks do not start with
  // larger outputs: 128 hidden units give 1 / sqrt(256) = 0.0625.
  const float range = 1.0f / std::sqrt(static_cast<float>(2 * hidden));
  for (float& w : net->output_weight) w = range * random_unit(&state);
  net->output_bias.assign(outputs, 0);
}

// The reverse of train_quantise, up to rounding. The divisors below are fixed, hence the refusal
// of other units. The scale is not carried over; the caller has to take it from the network.
bool train_net_from_network(const network_t* in, train_net_t* net, char error[NetworkErrorSize]) {
  if (in->qa != 255 || in->qb != 64) {
    snprintf(error, NetworkErrorSize, "its units are qa %d, qb %d; the trainer's are 255 and 64",
             in->qa, in->qb);
    return false;
  }
  const int h = in->hidden;
  net->hidden = h;
  net->outputs = in->outputs;
  net->feature_weight.resize(size_t(NetworkInputs) * h);
  for (int i = 0; i < NetworkInputs * h; i++)
    net->feature_weight[i] = in->feature_weight[i] / 255.0f;
  net->hidden_bias.resize(h);
  for (int j = 0; j < h; j++) net->hidden_bias[j] = in->hidden_bias[j] / 255.0f;
  net->output_weight.resize(2 * size_t(h) * in->outputs);
  for (int o = 0; o < in->outputs; o++) {
    for (int j = 0; j < 2 * h; j++)
      net->output_weight[size_t(o) * 2 * h + j] = in->output_weight[o][j] / 64.0f;
  }
  net->output_bias.resize(in->outputs);
  // The output sum multiplies activations in units of 255 by weights in units of 64, so its bias
  // is in units of 255 * 64 = 16320.
  for (int o = 0; o < in->outputs; o++)
    net->output_bias[o] = static_cast<float>(in->output_bias[o] / (255.0 * 64.0));
  return true;
}

// Trains `net` in place, so it must already have its shape and starting values. The losses
// returned are those of the last epoch.
train_result_t train_fit(const std::vector<uint8_t>& records, const train_config_t* config,
                         train_net_t* net) {
  const size_t count = records.size() / DatagenRecordSize;
  uint64_t rng = config->seed;
  std::vector<uint32_t> order(count);
  for (size_t i = 0; i < count; i++) order[i] = static_cast<uint32_t>(i);
  // A full shuffle before the split, so the held-out share is drawn from all files. For the same
  // records, seed and validation fraction it is the same share again.
  for (size_t i = count; i > 1; i--) std::swap(order[i - 1], order[splitmix(&rng) % i]);
  // Rounds down: at 0.05, 1000 records hold out 50 and 19 hold out none.
  const size_t held = static_cast<size_t>(double(count) * config->validation);
  const size_t trained = count - held;  // order[0, trained) trains, the rest validates

  const int threads = config->threads;
  std::vector<gradient_t> grads(threads);
  for (gradient_t& g : grads) gradient_size(&g, net->hidden, net->outputs);
  train_result_t result = {0, 0, 0, static_cast<long long>(trained), static_cast<long long>(held)};
  if (config->epochs == 0) {
    // The network as it is, on the shares that a training run with this seed would use.
    result.train_loss = mean_loss(net, records, order, 0, trained, config, &grads);
    result.validation_loss = mean_loss(net, records, order, trained, count, config, &grads);
    return result;
  }
  adam_t adam;
  const size_t params = net->feature_weight.size() + net->hidden_bias.size() +
                        net->output_weight.size() + net->output_bias.size();
  adam.m.assign(params, 0);
  adam.v.assign(params, 0);
  adam.step = 0;
  double total_seconds = 0;
  for (int epoch = 1; epoch <= config->epochs; epoch++) {
    const auto start = std::chrono::steady_clock::now();
    // The integer division makes the rate fall in steps. With the defaults, epochs 1-8 use 0.001,
    // 9-16 use 0.0003 and 17-20 use 0.00009.
    const float lr =
        config->lr * std::pow(config->lr_gamma, static_cast<float>((epoch - 1) / config->lr_step));
    // Reshuffles the training share alone; going up to `count` would let held-out records leak
    // into training.
    for (size_t i = trained; i > 1; i--) std::swap(order[i - 1], order[splitmix(&rng) % i]);
    double loss = 0;
    for (size_t begin = 0; begin < trained; begin += config->batch) {
      const size_t end = std::min(trained, begin + static_cast<size_t>(config->batch));
      const size_t n = end - begin;
      std::vector<std::thread> pool;
      for (int t = 0; t < threads; t++) {
        // In this phase the network is only read and each thread fills its own gradients. All must
        // be joined before the Adam threads start, since those change the network and read every
        // thread's gradients.
        pool.emplace_back([&, t]() {
          batch_gradient(net, records, order, begin + n * t / threads,
                         begin + n * (t + 1) / threads, config, &grads[t], true);
        });
      }
      for (int t = 0; t < threads; t++) {
        pool[t].join();
        // Summed while the network is still changing, so the training loss is an average over the
        // epoch, whereas the validation loss is measured after its last step.
        loss += grads[t].loss;
      }
      // Raised once per batch, before the threads start, because they all read it for the
      // corrections.
      adam.step++;
      // Drops the joined threads; joining one a second time would throw.
      pool.clear();
      for (int t = 0; t < threads; t++) {
        pool.emplace_back([&, t]() {
          // The slices do not overlap, so the threads can write parameters and moments without a
          // lock.
          adam_range(net, &grads, &adam, lr, static_cast<float>(n), params * t / threads,
                     params * (t + 1) / threads);
        });
      }
      for (std::thread& thread : pool) thread.join();
    }
    result.train_loss = trained > 0 ? loss / double(trained) : 0;
    result.validation_loss = mean_loss(net, records, order, trained, count, config, &grads);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    total_seconds += seconds;
    if (!config->quiet) {
      printf("epoch %d/%d  train loss %.6f  validation loss %.6f  lr %.6g  %.1f s\n", epoch,
             config->epochs, result.train_loss, result.validation_loss, lr, seconds);
      fflush(stdout);
    }
  }
  result.seconds_per_epoch = total_seconds / config->epochs;
  return result;
}

// Goes through the same packing and decoding as the training data. The default lambda and scale
// affect the target alone, which is not used here; the `scale` argument turns the output into
// score units.
double train_net_eval(const train_net_t* net, const datagen_position_t* position, int scale) {
  uint8_t record[DatagenRecordSize];
  datagen_pack(position, record);
  train_config_t config;
  train_default_config(&config);
  sample_t sample;
  sample_decode(record, &config, &sample);
  gradient_t g;
  gradient_size(&g, net->hidden, net->outputs);
  return double(forward(net, &sample, &g)) * scale;
}

void train_quantise(const train_net_t* net, int scale, network_t* out) {
  const int h = net->hidden;
  out->hidden = h;
  out->outputs = net->outputs;
  out->qa = 255;
  out->qb = 64;
  out->scale = scale;
  // Rounds to nearest, halves away from zero, and clamps to 16 bits with equal limits on both
  // sides: 0.5 in units of 255 is 127.5 and becomes 128, while 200 would be 51000 and becomes
  // 32767.
  auto q16 = [](float x, float unit) {
    const long v = std::lround(x * unit);
    return static_cast<int16_t>(v < -32767 ? -32767 : v > 32767 ? 32767 : v);
  };
  for (int i = 0; i < NetworkInputs * h; i++)
    out->feature_weight[i] = q16(net->feature_weight[i], 255);
  for (int j = 0; j < h; j++) out->hidden_bias[j] = q16(net->hidden_bias[j], 255);
  // Clears the whole arrays first, so heads beyond net->outputs hold zeros and not remains of an
  // earlier network.
  memset(out->output_weight, 0, sizeof out->output_weight);
  memset(out->output_bias, 0, sizeof out->output_bias);
  for (int o = 0; o < net->outputs; o++) {
    const float* w = &net->output_weight[size_t(o) * 2 * h];
    for (int j = 0; j < 2 * h; j++) out->output_weight[o][j] = q16(w[j], 64);
    // Kept in 32 bits because of the larger unit: 1.5 becomes 24480.
    out->output_bias[o] = static_cast<int32_t>(std::lround(double(net->output_bias[o]) * 255 * 64));
  }
  out->checksum = 0;
}

int train_run(const train_config_t* config) {
  std::vector<uint8_t> records;
  for (const std::string& name : config->data) {
    FILE* file = fopen(name.c_str(), "rb");
    if (file == nullptr) {
      fprintf(stderr, "train: cannot open %s: %s\n", name.c_str(), strerror(errno));
      return 1;
    }
    uint8_t record[DatagenRecordSize];
    datagen_position_t position;
    long long bad = 0;
    // Ends at the first incomplete read, so a partial record at the end of a file is dropped.
    while (fread(record, 1, sizeof record, file) == sizeof record) {
      // The limit counts accepted records over all files together. Later files are still opened,
      // so one that cannot be opened fails the run even when the limit is reached.
      if (config->max_positions > 0 &&
          static_cast<long long>(records.size() / DatagenRecordSize) >= config->max_positions) {
        break;
      }
      // Unpacking serves as the validity check; the packed bytes are what is kept, to be decoded
      // again for each use.
      if (!datagen_unpack(record, &position)) {
        bad++;
        continue;
      }
      records.insert(records.end(), record, record + sizeof record);
    }
    fclose(file);
    if (bad > 0) fprintf(stderr, "train: %s: %lld malformed records skipped\n", name.c_str(), bad);
  }
  const long long count = static_cast<long long>(records.size() / DatagenRecordSize);
  if (count == 0) {
    fprintf(stderr, "train: no positions\n");
    return 1;
  }
  // Going on from a network: its shape and scale are the ones trained, whatever the
  // settings say (the tool's own network is the loader's scratch; training does not use it).
  train_net_t net;
  // A copy, because the caller's configuration is const and a starting network overrides some of
  // it.
  train_config_t settings = *config;
  if (!settings.init.empty()) {
    char error[NetworkErrorSize];
    if (!network_load(settings.init.c_str(), error) ||
        !train_net_from_network(&Network, &net, error)) {
      fprintf(stderr, "train: cannot start from %s: %s\n", settings.init.c_str(), error);
      return 1;
    }
    settings.hidden = net.hidden;
    settings.buckets = net.outputs;
    settings.scale = Network.scale;
  } else {
    train_net_init(&net, settings.hidden, settings.buckets, settings.seed);
  }
  // From here on the printing, training and quantising must see the overridden settings, not the
  // caller's.
  config = &settings;
  if (!config->quiet) {
    printf(
        "train: %lld positions, 768x%d network%s, %d epochs of batches of %d, lr %g (x%g every "
        "%d epochs), lambda %g, %d threads, seed %llu%s%s\n",
        count, config->hidden, config->buckets > 1 ? " with 8 output buckets" : "", config->epochs,
        config->batch, config->lr, config->lr_gamma, config->lr_step, config->lambda,
        config->threads, static_cast<unsigned long long>(config->seed),
        config->init.empty() ? "" : ", from ", config->init.c_str());
    fflush(stdout);
  }
  const train_result_t result = train_fit(records, config, &net);
  if (config->epochs == 0) {
    printf("train: %s on %lld positions: train loss %.6f, validation loss %.6f\n",
           config->init.c_str(), count, result.train_loss, result.validation_loss);
    return 0;
  }

  static network_t quantised;  // too large for the stack
  // Quantises, serialises and reads back before the output file is opened, so a network that fails
  // to read back does not overwrite an existing file.
  train_quantise(&net, config->scale, &quantised);
  const std::string bytes = network_write(&quantised);
  char error[NetworkErrorSize];
  if (!network_read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &quantised,
                    error)) {
    fprintf(stderr, "train: the written network does not read back: %s\n", error);
    return 1;
  }
  std::string path = config->out;
  struct stat info;
  // For a folder the file name is made from the checksum of the network just read back.
  if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    path += "/" + network_file_name(quantised.checksum);
  }
  FILE* out = fopen(path.c_str(), "wb");
  // fclose is part of the test because buffered bytes may fail to be written only at that point.
  if (out == nullptr || fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
      fclose(out) != 0) {
    fprintf(stderr, "train: cannot write %s: %s\n", path.c_str(), strerror(errno));
    return 1;
  }
  printf(
      "train: wrote %s (%zu bytes, checksum %016llx); final train loss %.6f, validation loss "
      "%.6f, %.1f s per epoch\n",
      path.c_str(), bytes.size(), static_cast<unsigned long long>(quantised.checksum),
      result.train_loss, result.validation_loss, result.seconds_per_epoch);
  return 0;
}

int tool_train(int argc, char** argv) {
  train_config_t config;
  if (!train_parse_args(argc, argv, &config)) return ToolBadUsage;
  return train_run(&config);
}
