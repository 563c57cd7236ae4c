// Statistics of a match from the first engine's wins, draws and losses: the score, an Elo
// estimate with its 95% interval, and a sequential probability ratio test.
//
// Elo is the logistic model: a score s is worth -400 log10(1/s - 1) Elo. The interval is
// the normal approximation of the trinomial (win, draw, loss) distribution: the score's
// standard error is sqrt(variance of one game's score / games), the interval's ends are
// the score plus or minus 1.95996 standard errors, and the error printed is half the
// width of that interval in Elo.
//
// The test is the generalised SPRT of the trinomial model in its usual approximation:
// with s0 and s1 the scores that Elo0 and Elo1 give in the logistic model, and x and v
// the mean and the variance of the games' scores, LLR = N (s1 - s0) (2x - s0 - s1) / (2v).
// It accepts H1 (Elo >= Elo1) at LLR >= log((1 - beta) / alpha) and H0 (Elo <= Elo0) at
// LLR <= log(beta / (1 - alpha)).
#pragma once

struct match_stats_t {
  int wins;
  int draws;
  int losses;
};

struct match_elo_t {
  double score;      // points per game, 0 to 1
  double elo;        // may be +-infinity for a score of 1 or 0
  double error;      // half the 95% interval in Elo; infinity when an end is 0 or 1
  double low, high;  // the interval's ends in Elo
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
};

int match_stats_games(const match_stats_t* stats);
// Expected score of an Elo difference in the logistic model, and its inverse.
double match_stats_score_of_elo(double elo);
double match_stats_elo_of_score(double score);
// The Elo estimate; without games, everything is 0.
match_elo_t match_stats_elo(const match_stats_t* stats);
// The test's figures after the games of `stats`.
match_sprt_t match_stats_sprt(const match_stats_t* stats, double elo0, double elo1, double alpha,
                              double beta);
