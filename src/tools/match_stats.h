// Statistics of a match, counted per game pair (one opening played with both colours) from
// the first engine's side: the five pair scores (0, 1/2, 1, 3/2 and 2 points, the
// pentanomial counts), the Elo estimate with its 95% interval and the likelihood of
// superiority, and the generalised sequential probability ratio test.
//
// A pair's score is its points over 2, so that it lies in [0, 1] as a game's does. With N
// pairs, the mean pair score s and the variance v of one pair's score, the logistic Elo is
// -400 log10(1/s - 1); its 95% interval is the Elo of s -+ 1.95996 sqrt(v / N), and the
// error printed is half the interval's width. LOS is Phi((s - 1/2) / sqrt(v / N)). The
// two games of a pair share an opening, so their results are correlated; counting pairs
// puts that correlation into v.
//
// The test is the generalised SPRT on the pair scores: for each hypothesis the pair-score
// distribution of largest likelihood whose mean is the hypothesis's score (the logistic
// score of Elo0, resp. Elo1) is found, and LLR = N * sum_i f_i log(p1_i / p0_i) over the
// five pair scores with the observed frequencies f_i. It accepts H1 (Elo >= Elo1) at
// LLR >= log((1 - beta) / alpha) and H0 (Elo <= Elo0) at LLR <= log(beta / (1 - alpha)).
// Frequencies are regularised: a pair score never seen counts as 1/1000 of a pair, so that
// the likelihoods stay finite. While every pair has had the same score the spread of the
// results is unknown and the test does not decide, whatever the LLR.
#pragma once

#include <map>

enum { PairScoreNb = 5 };  // a pair's points in halves: 0 .. 4

struct match_stats_t {
  int wins;  // games, from the first engine's side; every finished game counts
  int draws;
  int losses;
  int pairs[PairScoreNb];       // complete pairs by their points in halves
  std::map<int, int> unpaired;  // pair number -> half points of its one finished game
};

struct match_elo_t {
  int pairs;
  double score;      // mean pair score, 0 to 1
  double elo;        // may be +-infinity for a score of 1 or 0
  double error;      // half the 95% interval in Elo; infinity when an end is 0 or 1
  double low, high;  // the interval's ends in Elo
  double los;        // likelihood of superiority, 0 to 1
};

enum {
  SprtContinue,
  SprtAcceptH0,  // the first engine is not better by Elo1: Elo <= Elo0
  SprtAcceptH1,  // it is better by Elo1
};

struct match_sprt_t {
  double elo0, elo1;
  double alpha, beta;
  double llr;
  double lower, upper;  // the bounds on the LLR
  int decision;         // SprtContinue, SprtAcceptH0 or SprtAcceptH1
  bool one_score;       // every pair so far has had the same score: no decision yet
};

// Adds finished game `index` (games 2k and 2k + 1 form pair k) with the first engine's
// points in halves (2 win, 1 draw, 0 loss); the pair counts once both its games are in,
// whichever finished first.
void match_stats_add_game(match_stats_t* stats, int index, int half_points);
int match_stats_games(const match_stats_t* stats);
int match_stats_pairs(const match_stats_t* stats);

// Expected score of an Elo difference in the logistic model, and its inverse.
double match_stats_score_of_elo(double elo);
double match_stats_elo_of_score(double score);
// The Elo estimate from the pairs; without pairs, everything is 0 and LOS is 1/2.
match_elo_t match_stats_elo(const match_stats_t* stats);
// The generalised log-likelihood ratio of scores s1 against s0 for pair counts (not
// regularised here), and the test's figures after the pairs of `stats`.
double match_stats_llr(const double counts[PairScoreNb], double s0, double s1);
match_sprt_t match_stats_sprt(const match_stats_t* stats, double elo0, double elo1, double alpha,
                              double beta);
