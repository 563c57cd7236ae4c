/*
 * Turns the counters of a match into text on a stdio stream. The match_stats_t is read and never
 * changed here; match_report_count alone writes, adding one finished game to the tally that the
 * summary later prints as faults and endings. It therefore has to run once per game before the
 * summary, or those lines fall short of the W-D-L counts. The status line and the summary take
 * their Elo and test figures from the same statistics functions.
 */
#include "tools/match_report.h"

namespace {

// Scores games, not pairs, so a game still waiting for its partner counts here though not in the
// Elo. For 8-6-6 it gives (8 + 3) / 20 = 0.55, printed as 55.0%. Without games it returns 0
// instead of dividing by zero.
double game_score(const match_stats_t* stats) {
  const int games = match_stats_games(stats);
  return games > 0 ? (stats->wins + 0.5 * stats->draws) / games : 0;
}

std::string pentanomial_text(const match_stats_t* stats) {
  std::string text;
  for (int i = 0; i < PairScoreNb; i++) {
    text += (i > 0 ? "-" : "") + std::to_string(stats->pairs[i]);
  }
  return text;
}

match_sprt_t sprt_of(const match_config_t* config, const match_stats_t* stats) {
  return match_stats_sprt(stats, config->elo0, config->elo1, config->alpha, config->beta);
}

}  // namespace

void match_report_count(match_tally_t* tally, const match_outcome_t* outcome) {
  tally->ends[outcome->end]++;
  const int e = outcome->culprit;
  // A culprit of -1 must leave here, before it could index the two-element arrays below.
  if (e < 0) return;
  // A fallen flag and a missing answer share one counter per engine; the tally of endings above
  // still keeps them apart.
  if (outcome->end == EndFlag || outcome->end == EndNoAnswer) tally->time_losses[e]++;
  if (outcome->end == EndCrash) tally->crashes[e]++;
  if (outcome->end == EndIllegalMove) tally->illegal_moves[e]++;
}

void match_report_game(FILE* out, const match_config_t* config, const std::string names[2],
                       const match_outcome_t* outcome, const match_stats_t* stats) {
  // Index into names of the engine playing White; 1 - white is then Black.
  const int white = outcome->first_is_white ? 0 : 1;
  // The result text is from White's side but W-D-L from the first engine's, so a 0-1 with the
  // second engine as White adds a win.
  fprintf(out, "game %d/%d: %s - %s %s (%s) | W-D-L %d-%d-%d, score %.1f%%\n", outcome->index + 1,
          config->games, names[white].c_str(), names[1 - white].c_str(),
          match_game_result_text(outcome->result), outcome->comment.c_str(), stats->wins,
          stats->draws, stats->losses, 100 * game_score(stats));
}

void match_report_status(FILE* out, const match_config_t* config, const match_stats_t* stats) {
  // Built from complete pairs, while the W-D-L beside it counts single games: until the first pair
  // is complete the line shows Elo +0.0 +/- 0.0 and LOS 50.0%.
  const match_elo_t elo = match_stats_elo(stats);
  fprintf(out, "status: %d games, W-D-L %d-%d-%d, pentanomial %s, Elo %+.1f +/- %.1f, LOS %.1f%%",
          match_stats_games(stats), stats->wins, stats->draws, stats->losses,
          pentanomial_text(stats).c_str(), elo.elo, elo.error, 100 * elo.los);
  if (config->sprt) {
    const match_sprt_t sprt = sprt_of(config, stats);
    fprintf(out, ", LLR %.2f (%.2f, %.2f)", sprt.llr, sprt.lower, sprt.upper);
  }
  fputc('\n', out);
}

void match_report_summary(FILE* out, const match_config_t* config, const std::string names[2],
                          const match_stats_t* stats, const match_tally_t* tally) {
  const match_elo_t elo = match_stats_elo(stats);
  fprintf(out, "%s vs %s: W-D-L %d-%d-%d in %d games, score %.1f%%\n", names[0].c_str(),
          names[1].c_str(), stats->wins, stats->draws, stats->losses, match_stats_games(stats),
          100 * game_score(stats));
  fprintf(out, "pentanomial 0-0.5-1-1.5-2 points: %s in %d pair%s", pentanomial_text(stats).c_str(),
          elo.pairs, elo.pairs == 1 ? "" : "s");
  // These games are in W-D-L but not in the pentanomial counts: 21 games with 10 pairs complete
  // leave one, printed as "(1 game without its pair)".
  if (!stats->unpaired.empty()) {
    const size_t alone = stats->unpaired.size();
    fprintf(out, " (%zu game%s without %s pair)", alone, alone == 1 ? "" : "s",
            alone == 1 ? "its" : "their");
  }
  fputc('\n', out);
  fprintf(out, "Elo: %+.1f +/- %.1f (95%% interval %+.1f to %+.1f), LOS %.1f%%\n", elo.elo,
          elo.error, elo.low, elo.high, 100 * elo.los);
  for (int e = 0; e < 2; e++) {
    fprintf(out, "%s: time losses %d, crashes %d, illegal moves %d\n", names[e].c_str(),
            tally->time_losses[e], tally->crashes[e], tally->illegal_moves[e]);
  }
  // Indexed by end code, so the order must follow the End enumeration.
  static const char* const EndName[EndNb] = {
      "none",           "checkmate", "stalemate",       "repetition",
      "fifty moves",    "material",  "illegal move",    "crash",
      "flag",           "no answer", "adjudicated win", "adjudicated draw",
      "maximum length", "tablebase", "resignation",     "stopped"};
  fprintf(out, "endings:");
  const char* separator = " ";
  // Stopped games lie outside the loop's range, and endings that did not occur are skipped.
  for (int end = EndCheckmate; end < EndStopped; end++) {
    if (tally->ends[end] == 0) continue;
    fprintf(out, "%s%s %d", separator, EndName[end], tally->ends[end]);
    separator = ", ";
  }
  fputc('\n', out);
  if (config->sprt) {
    const match_sprt_t sprt = sprt_of(config, stats);
    // Indexed by the decision, in the order SprtContinue, SprtAcceptH0, SprtAcceptH1.
    static const char* const Decision[] = {"continue", "H0 accepted", "H1 accepted"};
    fprintf(out,
            "SPRT: elo0 %.1f elo1 %.1f alpha %.3f beta %.3f: LLR %.3f, bounds %.3f %.3f: %s%s\n",
            sprt.elo0, sprt.elo1, sprt.alpha, sprt.beta, sprt.llr, sprt.lower, sprt.upper,
            Decision[sprt.decision],
            sprt.one_score ? " (every pair has had the same score: no decision yet)" : "");
  }
}
