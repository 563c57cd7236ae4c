// The match statistics: pair counting, the Elo estimate with its interval and LOS, and
// the generalised SPRT, against figures worked out by hand or from closed forms, and the
// test's error rates by simulation.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tools/match_stats.h"

namespace {

match_stats_t stats_of_pairs(const int (&pairs)[PairScoreNb]) {
  match_stats_t stats = {0, 0, 0, {0, 0, 0, 0, 0}, {}};
  for (int i = 0; i < PairScoreNb; i++) stats.pairs[i] = pairs[i];
  return stats;
}

double logistic_elo(double score) { return -400 * std::log10(1 / score - 1); }
double logistic_score(double elo) { return 1 / (1 + std::pow(10, -elo / 400)); }

TEST(MatchStats, CountsEachPairOnceBothItsGamesAreIn) {
  struct pairing_case_t {
    std::vector<std::pair<int, int>> games;  // game index, first engine's half points
    int pairs[PairScoreNb];
    int wins, draws, losses;
    size_t unpaired;
  };
  const pairing_case_t cases[] = {
      // win+loss = 1 point, draw+draw = 1 point, win+win = 2 points
      {{{0, 2}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}, {0, 0, 2, 0, 1}, 3, 2, 1, 0},
      // games finishing out of order (concurrency): pair 1 completes first
      {{{3, 1}, {0, 0}, {2, 2}, {1, 1}}, {0, 1, 0, 1, 0}, 1, 2, 1, 0},
      // a game whose partner is missing counts in W-D-L but not in the pairs
      {{{0, 0}, {1, 0}, {4, 2}}, {1, 0, 0, 0, 0}, 1, 0, 2, 1},
  };
  for (const pairing_case_t& c : cases) {
    match_stats_t stats = {0, 0, 0, {0, 0, 0, 0, 0}, {}};
    for (const auto& game : c.games) match_stats_add_game(&stats, game.first, game.second);
    for (int i = 0; i < PairScoreNb; i++) EXPECT_EQ(stats.pairs[i], c.pairs[i]) << i;
    EXPECT_EQ(stats.wins, c.wins);
    EXPECT_EQ(stats.draws, c.draws);
    EXPECT_EQ(stats.losses, c.losses);
    EXPECT_EQ(stats.unpaired.size(), c.unpaired);
  }
}

// N pairs, mean pair score s, variance v of a pair's score (pair score = points / 2):
// Elo(s), interval Elo(s -+ 1.959964 sqrt(v/N)), LOS = Phi((s - 1/2) / sqrt(v/N)).
TEST(MatchStats, EloIntervalAndLosFromPairScores) {
  struct elo_case_t {
    int pairs[PairScoreNb];
    double score, variance, los;  // worked out by hand
  };
  const elo_case_t cases[] = {
      // s = (0*10 + .25*20 + .5*40 + .75*20 + 1*10) / 100 = .5;
      // v = (10*.25 + 20*.0625 + 20*.0625 + 10*.25) / 100 = .075
      {{10, 20, 40, 20, 10}, 0.5, 0.075, 0.5},
      // s = (.25*10 + .5*30 + .75*35 + 20) / 100 = .6375; v = (5*.40641 + 10*.15016 +
      // 30*.018906 + 35*.012656 + 20*.13141) / 100 = .071719; z = .1375 / .026781 = 5.134
      {{5, 10, 30, 35, 20}, 0.6375, 0.071719, 0.99999986},
      // s = (5 + 20 + 18 + 8) / 100 = .51; v = (8*.2601 + 20*.0676 + 40*.0001 + 24*.0576 +
      // 8*.2401) / 100 = .0674; z = .01 / .025962 = .38518, Phi(z) = .64995
      {{8, 20, 40, 24, 8}, 0.51, 0.0674, 0.64995},
  };
  for (const elo_case_t& c : cases) {
    const match_stats_t stats = stats_of_pairs(c.pairs);
    const match_elo_t elo = match_stats_elo(&stats);
    const double margin = 1.959964 * std::sqrt(c.variance / 100);
    EXPECT_EQ(elo.pairs, 100);
    EXPECT_NEAR(elo.score, c.score, 1e-9);
    EXPECT_NEAR(elo.elo, logistic_elo(c.score), 1e-6);
    EXPECT_NEAR(elo.low, logistic_elo(c.score - margin), 0.01);
    EXPECT_NEAR(elo.high, logistic_elo(c.score + margin), 0.01);
    EXPECT_NEAR(elo.error, (elo.high - elo.low) / 2, 1e-9);
    EXPECT_NEAR(elo.los, c.los, 1e-5);
  }
  // the first case's interval in figures: .5 -+ .053676 -> -+37.44 Elo
  const match_stats_t symmetric = stats_of_pairs(cases[0].pairs);
  EXPECT_NEAR(match_stats_elo(&symmetric).error, 37.44, 0.01);

  const match_stats_t all_won = stats_of_pairs({0, 0, 0, 0, 5});
  EXPECT_TRUE(std::isinf(match_stats_elo(&all_won).elo));
  EXPECT_EQ(match_stats_elo(&all_won).los, 1.0);
  const match_stats_t none = stats_of_pairs({0, 0, 0, 0, 0});
  EXPECT_EQ(match_stats_elo(&none).elo, 0);
  EXPECT_EQ(match_stats_elo(&none).los, 0.5);
}

// The distribution of largest likelihood with mean s on a support of two scores a < b is
// the one with q_b = (s - a) / (b - a); on three scores its multiplier solves a quadratic.
// Both give the LLR in closed form: N sum_i f_i log(q1_i / q0_i).
TEST(MatchStats, LogLikelihoodRatioMatchesClosedForms) {
  const double s0 = logistic_score(0), s1 = logistic_score(10);
  {
    // 40 pairs of 1/2 point and 60 of 3/2 points: a = .25, b = .75
    const double counts[PairScoreNb] = {0, 40, 0, 60, 0};
    auto q_b = [](double s) { return (s - 0.25) / 0.5; };
    const double expected =
        60 * std::log(q_b(s1) / q_b(s0)) + 40 * std::log((1 - q_b(s1)) / (1 - q_b(s0)));
    EXPECT_NEAR(match_stats_llr(counts, s0, s1), expected, 1e-9);
    EXPECT_NEAR(expected, 0.9864, 1e-4);  // the same in figures
  }
  {
    // 30 pairs lost, 50 drawn in sum, 20 won: scores 0, 1/2, 1 with f = .3, .5, .2
    const double counts[PairScoreNb] = {30, 0, 50, 0, 20};
    const double x[3] = {0, 0.5, 1}, f[3] = {0.3, 0.5, 0.2};
    // sum_i f_i d_i / (1 + l d_i) = 0 times the three denominators, with d_i = x_i - s:
    // (d0 d1 d2) l^2 + sum_i f_i d_i (d_j + d_k) l + sum_i f_i d_i = 0
    auto best = [&](double s, double q[3]) {
      double d[3];
      for (int i = 0; i < 3; i++) d[i] = x[i] - s;
      const double a = d[0] * d[1] * d[2];
      const double b =
          f[0] * d[0] * (d[1] + d[2]) + f[1] * d[1] * (d[0] + d[2]) + f[2] * d[2] * (d[0] + d[1]);
      const double c = f[0] * d[0] + f[1] * d[1] + f[2] * d[2];
      for (const double sign : {-1.0, 1.0}) {
        // a = 0 when s is one of the scores: the equation is then linear
        const double l = a == 0 ? -c / b : (-b + sign * std::sqrt(b * b - 4 * a * c)) / (2 * a);
        bool inside = true;
        for (int i = 0; i < 3; i++) inside = inside && 1 + l * d[i] > 0;
        if (!inside) continue;
        for (int i = 0; i < 3; i++) q[i] = f[i] / (1 + l * d[i]);
        return;
      }
      FAIL() << "no root inside";
    };
    double q0[3], q1[3];
    best(s0, q0);
    best(s1, q1);
    EXPECT_NEAR(q0[0] * 0 + q0[1] * 0.5 + q0[2], s0, 1e-12);  // the means are as asked
    EXPECT_NEAR(q1[0] * 0 + q1[1] * 0.5 + q1[2], s1, 1e-12);
    double expected = 0;
    for (int i = 0; i < 3; i++) expected += 100 * f[i] * std::log(q1[i] / q0[i]);
    EXPECT_NEAR(match_stats_llr(counts, s0, s1), expected, 1e-9);
    EXPECT_LT(expected, 0);  // a score of .45 speaks for Elo 0 over Elo 10
  }
}

TEST(MatchStats, SprtDecidesAtTheBoundsAndNeverOnOnePairScore) {
  struct sprt_case_t {
    int pairs[PairScoreNb];
    int decision;
  };
  const sprt_case_t cases[] = {
      {{10, 20, 40, 20, 10}, SprtContinue},      // even: LLR about -0.7
      {{50, 100, 200, 250, 150}, SprtAcceptH1},  // s = .5938 over 750 pairs
      {{150, 250, 200, 100, 50}, SprtAcceptH0},  // s = .4062
      {{0, 0, 1000, 0, 0}, SprtContinue},        // every pair drawn in sum
      {{0, 0, 0, 0, 1000}, SprtContinue},        // every pair won: 2000-0-0
      {{1000, 0, 0, 0, 0}, SprtContinue},
  };
  for (const sprt_case_t& c : cases) {
    const match_stats_t stats = stats_of_pairs(c.pairs);
    const match_sprt_t sprt = match_stats_sprt(&stats, 0, 10, 0.05, 0.05);
    EXPECT_EQ(sprt.decision, c.decision) << c.pairs[0] << " " << c.pairs[2] << " " << sprt.llr;
    EXPECT_NEAR(sprt.lower, std::log(0.05 / 0.95), 1e-12);
    EXPECT_NEAR(sprt.upper, std::log(0.95 / 0.05), 1e-12);
    if (c.decision == SprtAcceptH1) {
      EXPECT_GE(sprt.llr, sprt.upper);
    }
    if (c.decision == SprtAcceptH0) {
      EXPECT_LE(sprt.llr, sprt.lower);
    }
    EXPECT_TRUE(std::isfinite(sprt.llr)) << c.pairs[2];
    EXPECT_EQ(sprt.one_score, c.pairs[0] == 1000 || c.pairs[2] == 1000 || c.pairs[4] == 1000);
  }
  // regularised: a pair score never seen counts as 1/1000 of a pair, so a table of pairs
  // on two scores gives the LLR of the five counts with 0.001 in the empty ones
  const match_stats_t two = stats_of_pairs({0, 40, 0, 60, 0});
  const double regularised[PairScoreNb] = {0.001, 40, 0.001, 60, 0.001};
  EXPECT_NEAR(match_stats_sprt(&two, 0, 10, 0.05, 0.05).llr,
              match_stats_llr(regularised, logistic_score(0), logistic_score(10)), 1e-12);
  // log(beta / (1 - alpha)) and log((1 - beta) / alpha) with alpha 0.05, beta 0.1
  const match_sprt_t bounds = match_stats_sprt(&two, 0, 10, 0.05, 0.1);
  EXPECT_NEAR(bounds.lower, -2.2513, 1e-4);
  EXPECT_NEAR(bounds.upper, 2.8904, 1e-4);
}

// Matches of independent games with 30% draws at a true Elo of elo0 or elo1, pair by pair
// until the test decides: H1 is accepted at elo0 about alpha of the time and H0 at elo1
// about beta of the time.
TEST(MatchStats, SprtErrorRatesMatchAlphaAndBetaInSimulation) {
  const double elo0 = 0, elo1 = 20, alpha = 0.05, beta = 0.05, draw = 0.3;
  const int runs = 3000;
  std::mt19937_64 random(20261225);
  std::uniform_real_distribution<double> uniform(0, 1);
  for (const double true_elo : {elo0, elo1}) {
    const double score = logistic_score(true_elo);
    const double win = score - draw / 2;
    int accepted_h1 = 0, accepted_h0 = 0;
    for (int run = 0; run < runs; run++) {
      match_stats_t stats = {0, 0, 0, {0, 0, 0, 0, 0}, {}};
      for (int pair = 0;; pair++) {
        int points = 0;
        for (int game = 0; game < 2; game++) {
          const double u = uniform(random);
          points += u < win ? 2 : u < win + draw ? 1 : 0;
        }
        stats.pairs[points]++;
        const int decision = match_stats_sprt(&stats, elo0, elo1, alpha, beta).decision;
        if (decision == SprtContinue) continue;
        (decision == SprtAcceptH1 ? accepted_h1 : accepted_h0)++;
        break;
      }
    }
    const double wrong = (true_elo == elo0 ? accepted_h1 : accepted_h0) / double(runs);
    const double nominal = true_elo == elo0 ? alpha : beta;
    EXPECT_NEAR(wrong, nominal, 0.015)
        << "true Elo " << true_elo << ": H1 " << accepted_h1 << ", H0 " << accepted_h0;
    EXPECT_EQ(accepted_h0 + accepted_h1, runs);
  }
}

}  // namespace
