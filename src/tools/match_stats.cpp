#include "tools/match_stats.h"

#include <cmath>
#include <limits>

namespace {

const double Z95 = 1.959963984540054;  // two-sided 95% quantile of the normal distribution
const double UnseenPairs = 1e-3;       // the count given to a pair score never seen

// The pair score of each cell: its points in halves over 4.
double pair_value(int cell) { return cell / 4.0; }

// Frequencies, mean and variance of the pair scores of `counts` (which sum to n > 0).
void pair_moments(const double counts[PairScoreNb], double n, double* mean, double* variance) {
  *mean = 0;
  for (int i = 0; i < PairScoreNb; i++) *mean += counts[i] / n * pair_value(i);
  *variance = 0;
  for (int i = 0; i < PairScoreNb; i++) {
    const double d = pair_value(i) - *mean;
    *variance += counts[i] / n * d * d;
  }
}

// The multiplier of the distribution of largest likelihood with mean `s` among those on
// the support of `freq`: q_i = freq_i / (1 + lambda (x_i - s)), where lambda solves
// g(lambda) = sum_i freq_i (x_i - s) / (1 + lambda (x_i - s)) = 0. g falls strictly
// between its poles, so a Newton step that leaves the bracket is replaced by halving it.
double mle_lambda(const double freq[PairScoreNb], double s) {
  double low = -std::numeric_limits<double>::infinity();
  double high = std::numeric_limits<double>::infinity();
  for (int i = 0; i < PairScoreNb; i++) {
    if (freq[i] <= 0) continue;
    const double d = pair_value(i) - s;
    if (d > 0) low = std::fmax(low, -1 / d);
    if (d < 0) high = std::fmin(high, -1 / d);
  }
  // A support on one side of s only: the mean cannot be reached; the caller avoids it.
  if (!std::isfinite(low) || !std::isfinite(high)) return 0;
  double lambda = 0;
  for (int iteration = 0; iteration < 200; iteration++) {
    double g = 0, slope = 0;
    for (int i = 0; i < PairScoreNb; i++) {
      if (freq[i] <= 0) continue;
      const double d = pair_value(i) - s;
      const double denominator = 1 + lambda * d;
      g += freq[i] * d / denominator;
      slope -= freq[i] * d * d / (denominator * denominator);
    }
    if (g > 0) {
      low = lambda;
    } else {
      high = lambda;
    }
    double next = slope < 0 ? lambda - g / slope : (low + high) / 2;
    if (!(next > low && next < high)) next = (low + high) / 2;
    if (std::fabs(next - lambda) <= 1e-14 * (1 + std::fabs(lambda))) return next;
    lambda = next;
  }
  return lambda;
}

}  // namespace

void match_stats_add_game(match_stats_t* stats, int index, int half_points) {
  if (half_points == 2) {
    stats->wins++;
  } else if (half_points == 1) {
    stats->draws++;
  } else {
    stats->losses++;
  }
  const int pair = index / 2;
  const auto partner = stats->unpaired.find(pair);
  if (partner == stats->unpaired.end()) {
    stats->unpaired[pair] = half_points;
  } else {
    stats->pairs[partner->second + half_points]++;
    stats->unpaired.erase(partner);
  }
}

int match_stats_games(const match_stats_t* stats) {
  return stats->wins + stats->draws + stats->losses;
}

int match_stats_pairs(const match_stats_t* stats) {
  int pairs = 0;
  for (int i = 0; i < PairScoreNb; i++) pairs += stats->pairs[i];
  return pairs;
}

double match_stats_score_of_elo(double elo) { return 1.0 / (1.0 + std::pow(10.0, -elo / 400.0)); }

double match_stats_elo_of_score(double score) {
  const double infinity = std::numeric_limits<double>::infinity();
  if (score <= 0) return -infinity;
  if (score >= 1) return infinity;
  const double elo = -400.0 * std::log10(1.0 / score - 1.0);
  return elo == 0 ? 0.0 : elo;  // not -0 for an even score
}

match_elo_t match_stats_elo(const match_stats_t* stats) {
  match_elo_t result = {0, 0, 0, 0, 0, 0, 0.5};
  const int pairs = match_stats_pairs(stats);
  result.pairs = pairs;
  if (pairs == 0) return result;
  double counts[PairScoreNb];
  for (int i = 0; i < PairScoreNb; i++) counts[i] = stats->pairs[i];
  double mean, variance;
  pair_moments(counts, pairs, &mean, &variance);
  const double deviation = std::sqrt(variance / pairs);
  result.score = mean;
  result.elo = match_stats_elo_of_score(mean);
  result.low = match_stats_elo_of_score(mean - Z95 * deviation);
  result.high = match_stats_elo_of_score(mean + Z95 * deviation);
  result.error = std::isinf(result.high) || std::isinf(result.low)
                     ? std::numeric_limits<double>::infinity()
                     : (result.high - result.low) / 2;
  // Without any spread the sign of the difference is certain.
  result.los = deviation > 0 ? 0.5 * std::erfc(-(mean - 0.5) / (deviation * std::sqrt(2.0)))
               : mean > 0.5  ? 1.0
               : mean < 0.5  ? 0.0
                             : 0.5;
  return result;
}

double match_stats_llr(const double counts[PairScoreNb], double s0, double s1) {
  double n = 0;
  for (int i = 0; i < PairScoreNb; i++) n += counts[i];
  if (n <= 0) return 0;
  double freq[PairScoreNb];
  for (int i = 0; i < PairScoreNb; i++) freq[i] = counts[i] / n;
  const double lambda0 = mle_lambda(freq, s0), lambda1 = mle_lambda(freq, s1);
  // log(p1_i / p0_i) = log((1 + lambda0 (x_i - s0)) / (1 + lambda1 (x_i - s1)))
  double llr = 0;
  for (int i = 0; i < PairScoreNb; i++) {
    if (freq[i] <= 0) continue;
    llr += freq[i] *
           std::log((1 + lambda0 * (pair_value(i) - s0)) / (1 + lambda1 * (pair_value(i) - s1)));
  }
  return n * llr;
}

match_sprt_t match_stats_sprt(const match_stats_t* stats, double elo0, double elo1, double alpha,
                              double beta) {
  match_sprt_t result;
  result.elo0 = elo0;
  result.elo1 = elo1;
  result.alpha = alpha;
  result.beta = beta;
  result.lower = std::log(beta / (1 - alpha));
  result.upper = std::log((1 - beta) / alpha);
  result.llr = 0;
  result.decision = SprtContinue;
  result.one_score = false;
  int seen = 0;  // pair scores that occurred
  double counts[PairScoreNb];
  for (int i = 0; i < PairScoreNb; i++) {
    seen += stats->pairs[i] > 0;
    counts[i] = stats->pairs[i] > 0 ? stats->pairs[i] : UnseenPairs;
  }
  if (seen == 0) return result;
  const double s0 = match_stats_score_of_elo(elo0), s1 = match_stats_score_of_elo(elo1);
  result.llr = match_stats_llr(counts, s0, s1);
  result.one_score = seen < 2;
  if (result.one_score) return result;
  result.decision = result.llr >= result.upper   ? SprtAcceptH1
                    : result.llr <= result.lower ? SprtAcceptH0
                                                 : SprtContinue;
  return result;
}
