#include "tools/match_stats.h"

#include <cmath>
#include <limits>

namespace {

const double Z95 = 1.959963984540054;  // two-sided 95% quantile of the normal distribution

// Mean and variance of one game's score (1, 1/2 or 0).
void score_moments(const match_stats_t* stats, double* mean, double* variance) {
  const double n = match_stats_games(stats);
  *mean = (stats->wins + 0.5 * stats->draws) / n;
  const double w = stats->wins / n, d = stats->draws / n, l = stats->losses / n;
  *variance = w * (1 - *mean) * (1 - *mean) + d * (0.5 - *mean) * (0.5 - *mean) + l * *mean * *mean;
}

}  // namespace

int match_stats_games(const match_stats_t* stats) {
  return stats->wins + stats->draws + stats->losses;
}

double match_stats_score_of_elo(double elo) { return 1.0 / (1.0 + std::pow(10.0, -elo / 400.0)); }

double match_stats_elo_of_score(double score) {
  const double infinity = std::numeric_limits<double>::infinity();
  if (score <= 0) return -infinity;
  if (score >= 1) return infinity;
  return -400.0 * std::log10(1.0 / score - 1.0);
}

match_elo_t match_stats_elo(const match_stats_t* stats) {
  match_elo_t result = {0, 0, 0, 0, 0};
  if (match_stats_games(stats) == 0) return result;
  double mean, variance;
  score_moments(stats, &mean, &variance);
  const double margin = Z95 * std::sqrt(variance / match_stats_games(stats));
  result.score = mean;
  result.elo = match_stats_elo_of_score(mean);
  result.low = match_stats_elo_of_score(mean - margin);
  result.high = match_stats_elo_of_score(mean + margin);
  result.error = std::isinf(result.high) || std::isinf(result.low)
                     ? std::numeric_limits<double>::infinity()
                     : (result.high - result.low) / 2;
  return result;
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
  const int games = match_stats_games(stats);
  if (games > 0) {
    double mean, variance;
    score_moments(stats, &mean, &variance);
    // Every game with the same result says nothing about the spread yet: no decision.
    if (variance > 0) {
      const double s0 = match_stats_score_of_elo(elo0), s1 = match_stats_score_of_elo(elo1);
      result.llr = games * (s1 - s0) * (2 * mean - s0 - s1) / (2 * variance);
    }
  }
  result.decision = result.llr >= result.upper   ? SprtAcceptH1
                    : result.llr <= result.lower ? SprtAcceptH0
                                                 : SprtContinue;
  return result;
}
