#include "tools/match.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "tb/tb.h"
#include "tools/match_engine.h"
#include "tools/match_game.h"
#include "tools/match_log.h"
#include "tools/match_openings.h"
#include "tools/match_play.h"
#include "tools/match_report.h"
#include "tools/match_state.h"
#include "tools/match_stats.h"

namespace {

// Raised by SIGINT or SIGTERM, and when the SPRT decides: no new game starts, and the
// running ones end at once without being counted or written.
std::atomic<bool> MatchStop(false);
volatile sig_atomic_t MatchSignal = 0;

void match_on_signal(int signal_number) {
  MatchSignal = signal_number;
  MatchStop.store(true);
}

// Everything the games share; the counters are guarded by `lock`.
struct match_t {
  const match_config_t* config;
  std::vector<match_opening_t> openings;
  match_play_t play;
  match_log_t log;
  std::mutex lock;
  std::vector<int> to_play;  // game indices not finished yet, in order
  size_t next;               // the next of them to start
  match_stats_t stats;       // from the first engine's side
  match_tally_t tally;
  bool sprt_decided;
  FILE* pgn;
  FILE* state;
};

bool file_exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

bool sprt_decides(const match_t* match) {
  const match_config_t* config = match->config;
  return config->sprt &&
         match_stats_sprt(&match->stats, config->elo0, config->elo1, config->alpha, config->beta)
                 .decision != SprtContinue;
}

// Counts a finished game; true when it completed a pair. Called under lock.
bool count_game(match_t* match, int index, int result, bool first_is_white) {
  const bool first_won = result == (first_is_white ? ResultWhite : ResultBlack);
  const int pairs = match_stats_pairs(&match->stats);
  match_stats_add_game(&match->stats, index, result == ResultDraw ? 1 : first_won ? 2 : 0);
  return match_stats_pairs(&match->stats) > pairs;
}

// Counts a finished game, prints it, and writes it to the PGN and the state file; called
// under lock.
void record_game(match_t* match, const match_outcome_t* outcome) {
  const match_config_t* config = match->config;
  const bool paired = count_game(match, outcome->index, outcome->result, outcome->first_is_white);
  match_report_count(&match->tally, outcome);
  match_report_game(stdout, config, match->play.names, outcome, &match->stats);
  const int pairs = match_stats_pairs(&match->stats);
  if (paired && pairs % config->report == 0) match_report_status(stdout, config, &match->stats);
  long long pgn_size = -1;
  if (match->pgn != nullptr) {
    fputs(outcome->pgn.c_str(), match->pgn);
    fflush(match->pgn);
    pgn_size = ftell(match->pgn);
  }
  if (match->state != nullptr) {
    const match_state_game_t game = {outcome->index, outcome->result, outcome->end,
                                     outcome->culprit, pgn_size};
    match_state_add(match->state, &game);
  }
  if (!match->sprt_decided && sprt_decides(match)) {
    match->sprt_decided = true;
    MatchStop.store(true);
  }
  fflush(stdout);
}

void run_games(match_t* match) {
  while (true) {
    int index;
    {
      std::lock_guard<std::mutex> hold(match->lock);
      if (MatchStop.load() || match->next >= match->to_play.size()) return;
      index = match->to_play[match->next++];
    }
    match_outcome_t outcome;
    match_play_game(&match->play, index, &outcome);
    if (outcome.end == EndStopped) return;
    std::lock_guard<std::mutex> hold(match->lock);
    // Once the test has decided, a game that ends later does not change its verdict:
    // like the games stopped in their course, it is neither counted nor written.
    if (match->sprt_decided || MatchSignal != 0) return;
    record_game(match, &outcome);
  }
}

// Takes up the games of a state file: counts them, and cuts the PGN back to the size
// after the last of them (a game written after its state line was lost is dropped).
// False with `error` set when the state does not fit the match.
bool resume(match_t* match, const match_state_t* state, std::vector<bool>* done,
            std::string* error) {
  const match_config_t* config = match->config;
  long long pgn_size = 0;
  for (const match_state_game_t& game : state->games) {
    if (game.index < 0 || game.index >= config->games || (*done)[game.index] ||
        game.result < ResultWhite || game.result > ResultDraw || game.end <= EndNone ||
        game.end >= EndStopped || game.culprit < -1 || game.culprit > 1) {
      *error =
          config->state + ": a game that this match cannot have: " + std::to_string(game.index + 1);
      return false;
    }
    (*done)[game.index] = true;
    count_game(match, game.index, game.result, game.index % 2 == 0);
    match_outcome_t outcome;
    outcome.end = game.end;
    outcome.culprit = game.culprit;
    match_report_count(&match->tally, &outcome);
    pgn_size = game.pgn_size;
  }
  if (!config->pgn.empty() && file_exists(config->pgn) && pgn_size >= 0 &&
      truncate(config->pgn.c_str(), pgn_size) != 0) {
    *error = "cannot cut " + config->pgn + " back to its finished games: " + strerror(errno);
    return false;
  }
  return true;
}

// Opens the state file (a new one, or the one of the match being resumed), the PGN and
// the log, and works out the games still to play.
bool open_files(match_t* match, std::string* error) {
  const match_config_t* config = match->config;
  match_state_t state;
  state.args = config->args;
  state.seed = config->seed;
  std::vector<bool> done(static_cast<size_t>(config->games), false);
  const bool resuming = !config->state.empty() && file_exists(config->state);
  if (resuming) {
    match_state_t saved;
    if (!match_state_read(config->state.c_str(), &saved, error)) return false;
    if (saved.args != config->args) {
      *error = config->state + " holds a match with other arguments: resume it with " +
               "--resume " + config->state + " alone, or remove it";
      return false;
    }
    if (!resume(match, &saved, &done, error)) return false;
    state = saved;
    printf("match: resumed from %s: %zu games done\n", config->state.c_str(), saved.games.size());
  } else if (!config->pgn.empty() && file_exists(config->pgn)) {
    *error = config->pgn + " exists and no state says which games it holds: remove it, or " +
             "write to another file";
    return false;
  }
  for (int i = 0; i < config->games; i++) {
    if (!done[static_cast<size_t>(i)]) match->to_play.push_back(i);
  }
  if (!config->state.empty()) {
    match->state = match_state_write(config->state.c_str(), &state);
    if (match->state == nullptr) {
      *error = "cannot write " + config->state + ": " + strerror(errno);
      return false;
    }
  }
  if (!config->pgn.empty()) {
    match->pgn = fopen(config->pgn.c_str(), "a");
    if (match->pgn == nullptr) {
      *error = "cannot write " + config->pgn + ": " + strerror(errno);
      return false;
    }
  }
  if (!config->log.empty() && !match_log_open(&match->log, config->log.c_str())) {
    *error = "cannot write " + config->log + ": " + strerror(errno);
    return false;
  }
  return true;
}

void close_files(match_t* match) {
  if (match->pgn != nullptr) fclose(match->pgn);
  if (match->state != nullptr) fclose(match->state);
  match_log_close(&match->log);
  match->pgn = match->state = nullptr;
}

std::string today() {
  char text[16];
  const time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  strftime(text, sizeof text, "%Y.%m.%d", &local);
  return text;
}

}  // namespace

int match_run(const match_config_t* config) {
  std::unique_ptr<match_t> match(new match_t);
  match->config = config;
  match->next = 0;
  match->stats = match_stats_t();
  match->tally = match_tally_t();
  match->sprt_decided = false;
  match->pgn = match->state = nullptr;
  match->log.file = nullptr;
  MatchStop.store(false);
  MatchSignal = 0;

  // A write to an engine that has died must fail with EPIPE, not end the runner.
  struct sigaction ignore, old_pipe, old_int, old_term, on_signal;
  memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old_pipe);
  auto failed = [&](const std::string& error) {
    fprintf(stderr, "match: %s\n", error.c_str());
    close_files(match.get());
    sigaction(SIGPIPE, &old_pipe, nullptr);
    return 1;
  };

  std::string error;
  int skipped = 0;
  if (!match_openings_load(config, &match->openings, &skipped, &error)) return failed(error);
  if (skipped > 0) {
    fprintf(stderr, "match: %s: %d openings that cannot be read are left out\n",
            config->openings.c_str(), skipped);
  }
  match_play_t* play = &match->play;
  play->config = config;
  play->openings = &match->openings;
  play->date = today();
  play->log = &match->log;
  play->stop = &MatchStop;
  play->tablebase_men = 0;
  if (!config->tb_path.empty()) {
    tb_set_path(config->tb_path.c_str());
    play->tablebase_men = tb_largest();
    if (play->tablebase_men == 0) return failed("no Syzygy tables in " + config->tb_path);
  }
  if (!open_files(match.get(), &error)) return failed(error);
  if (!match_engine_check(config, &match->log, play->names, &error)) return failed(error);

  // Ctrl-C ends the match cleanly: the engines live in their own process groups and do
  // not see it, so the runner stops them and still reports the finished games.
  memset(&on_signal, 0, sizeof on_signal);
  on_signal.sa_handler = match_on_signal;
  sigaction(SIGINT, &on_signal, &old_int);
  sigaction(SIGTERM, &on_signal, &old_term);

  const std::string limits[2] = {match_args_limit_text(&config->engines[0].limit),
                                 match_args_limit_text(&config->engines[1].limit)};
  printf("match: %s vs %s, %d games, %zu openings%s, %s\n", play->names[0].c_str(),
         play->names[1].c_str(), config->games, match->openings.size(),
         config->chess960 ? " (Chess960)" : "",
         limits[0] == limits[1] ? limits[0].c_str() : (limits[0] + " vs " + limits[1]).c_str());
  if (config->random_order && !config->seed_given) {
    printf("match: openings in the order of seed %llu\n",
           static_cast<unsigned long long>(config->seed));
  }
  fflush(stdout);

  if (sprt_decides(match.get())) match->sprt_decided = true;  // decided before the stop
  if (!match->sprt_decided) {
    const int workers = std::min<int>(config->concurrency, static_cast<int>(match->to_play.size()));
    std::vector<std::thread> threads;
    for (int i = 1; i < workers; i++) threads.emplace_back(run_games, match.get());
    run_games(match.get());
    for (std::thread& thread : threads) thread.join();
  }

  const int signal_number = MatchSignal;
  if (signal_number != 0) {
    printf("match interrupted after %d games (the games in progress are dropped)",
           match_stats_games(&match->stats));
    if (!config->state.empty())
      printf("; go on with: quillfin-tool match --resume %s", config->state.c_str());
    printf("\n");
  } else if (match->sprt_decided && match_stats_games(&match->stats) < config->games) {
    printf("match: the test has decided after %d games (the games in progress are dropped)\n",
           match_stats_games(&match->stats));
  }
  match_report_summary(stdout, config, play->names, &match->stats, &match->tally);
  fflush(stdout);
  close_files(match.get());
  sigaction(SIGTERM, &old_term, nullptr);
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGPIPE, &old_pipe, nullptr);
  return signal_number != 0 ? 128 + signal_number : 0;
}

int tool_match(int argc, char** argv) {
  if (match_args_wants_help(argc, argv)) {
    match_args_help(stdout);
    return 0;
  }
  std::unique_ptr<match_config_t> config(new match_config_t);
  std::string error;
  auto bad = [&error]() {
    fprintf(stderr, "match: %s\n(quillfin-tool match --help lists every flag)\n", error.c_str());
    return 2;
  };
  if (!match_args_parse(argc, argv, config.get(), &error)) return bad();
  if (config->state.empty() && !config->pgn.empty()) config->state = config->pgn + ".state";
  // --resume STATE alone: the match's own arguments come from the state file.
  const bool alone = argc == 2 && strcmp(argv[0], "--resume") == 0;
  if (alone) {
    match_state_t saved;
    if (!match_state_read(config->state.c_str(), &saved, &error)) {
      fprintf(stderr, "match: %s\n", error.c_str());
      return 1;
    }
    std::vector<char*> args;
    for (std::string& arg : saved.args) args.push_back(&arg[0]);
    const std::string state = config->state;
    if (!match_args_parse(static_cast<int>(args.size()), args.data(), config.get(), &error)) {
      return bad();
    }
    config->state = state;
    config->seed = saved.seed;
    config->seed_given = true;
  } else {
    // --resume and its file are no argument of the match itself.
    std::vector<std::string> own;
    bool resume_asked = false;
    for (size_t i = 0; i < config->args.size(); i++) {
      if (config->args[i] == "--resume") {
        resume_asked = true;
        i++;
        continue;
      }
      own.push_back(config->args[i]);
    }
    config->args = own;
    if (resume_asked && !file_exists(config->state)) {
      fprintf(stderr, "match: cannot read %s: %s\n", config->state.c_str(), strerror(ENOENT));
      return 1;
    }
    if (!config->state.empty() && file_exists(config->state)) {
      match_state_t saved;
      if (!match_state_read(config->state.c_str(), &saved, &error)) {
        fprintf(stderr, "match: %s\n", error.c_str());
        return 1;
      }
      config->seed = saved.seed;
      if (saved.args == config->args) config->seed_given = true;
    } else if (config->random_order && !config->seed_given) {
      config->seed = static_cast<uint64_t>(time(nullptr)) ^ (static_cast<uint64_t>(getpid()) << 32);
    }
  }
  return match_run(config.get());
}
