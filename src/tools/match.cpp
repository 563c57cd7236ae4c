#include "tools/match.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>

#include "board/move.h"
#include "tools/match_game.h"
#include "tools/match_stats.h"
#include "tools/pgn.h"
#include "tools/tool.h"
#include "tools/uci_client.h"

namespace {

enum {
  GamesMax = 1000000,
  ConcurrencyMax = 256,
  HandshakeTimeoutUs = 10000000,  // "uciok" and "readyok" must come within this
  SendTimeoutUs = 5000000,        // an engine that reads nothing for this long is dead
  ScoreMate = 100000,             // adjudication value of a mate score, less its distance
};

// Raised by SIGINT or SIGTERM, and when the SPRT decides: no new game starts, and the
// running ones end at once without being counted.
std::atomic<bool> MatchStop(false);
volatile sig_atomic_t MatchInterrupted = 0;

void match_on_signal(int) {
  MatchInterrupted = 1;
  MatchStop.store(true);
}

struct opening_t {
  std::string fen;  // empty for the standard start
  std::vector<uint16_t> moves;
  std::vector<std::pair<std::string, std::string>> tags;  // ECO, Opening, Variation
};

// What a finished game leaves for the report.
struct game_outcome_t {
  int index;
  bool first_is_white;
  int result;  // ResultWhite, ResultBlack, ResultDraw, or ResultNone when stopped
  int end;
  int culprit;          // engine (0 or 1) whose fault ended the game, -1 when none
  std::string comment;  // the closing comment: how the game ended, in words
  std::string pgn;
};

// Everything the games share; the counters are guarded by `lock`.
struct match_t {
  const match_config_t* config;
  std::vector<opening_t> openings;
  std::vector<int> order;    // openings in the order they are played
  std::string names[2];      // the players' names in the PGN and the report
  std::string time_control;  // the PGN TimeControl tag
  std::string date;          // the PGN Date tag
  std::mutex lock;
  int next_game;
  int finished;
  match_stats_t stats;  // from the first engine's side
  int time_losses[2], crashes[2], illegal_moves[2];
  int ends[EndNb];
  bool sprt_decided;
  FILE* pgn;
};

// ---------------------------------------------------------------------------------------
// Arguments

bool read_long(const char* text, long long low, long long high, long long* value) {
  if (*text == '\0') return false;
  char* end = nullptr;
  errno = 0;
  const long long v = strtoll(text, &end, 10);
  if (errno != 0 || *end != '\0' || v < low || v > high) return false;
  *value = v;
  return true;
}

bool read_int(const char* text, int low, int high, int* value) {
  long long v;
  if (!read_long(text, low, high, &v)) return false;
  *value = static_cast<int>(v);
  return true;
}

bool read_double(const char* text, double low, double high, double* value) {
  if (*text == '\0') return false;
  char* end = nullptr;
  const double v = strtod(text, &end);
  if (*end != '\0' || !(v >= low && v <= high)) return false;
  *value = v;
  return true;
}

// Seconds as "BASE" or "BASE+INC", both decimal numbers.
bool read_time_control(const char* text, int64_t* base_us, int64_t* increment_us) {
  std::string base = text, increment = "0";
  const size_t plus = base.find('+');
  if (plus != std::string::npos) {
    increment = base.substr(plus + 1);
    base.erase(plus);
  }
  double base_s, increment_s;
  if (!read_double(base.c_str(), 0.001, 1e6, &base_s)) return false;
  if (!read_double(increment.c_str(), 0, 1e6, &increment_s)) return false;
  *base_us = static_cast<int64_t>(std::llround(base_s * 1e6));
  *increment_us = static_cast<int64_t>(std::llround(increment_s * 1e6));
  return true;
}

}  // namespace

bool match_parse_args(int argc, char** argv, match_config_t* config) {
  config->engines[0] = match_engine_t();
  config->engines[1] = match_engine_t();
  config->limit = -1;
  config->base_us = config->increment_us = config->margin_us = 0;
  config->nodes = 0;
  config->depth = 0;
  config->move_timeout_us = 60000000;
  config->openings.clear();
  config->plies = -1;
  config->games = 2;
  config->concurrency = 1;
  config->pgn.clear();
  config->sprt = false;
  config->elo0 = config->elo1 = 0;
  config->alpha = config->beta = 0.05;
  config->shuffle = false;
  config->seed = 0;
  config->draw_move_number = config->draw_moves = config->draw_score = 0;
  config->win_moves = config->win_score = 0;
  config->max_moves = 0;

  int engines = 0;
  int limits = 0;
  for (int i = 0; i < argc; i++) {
    const std::string arg = argv[i];
    const int left = argc - i - 1;  // arguments after this one
    auto value = [&](int k) { return argv[i + k]; };
    if (arg == "--engine") {
      if (left < 1 || engines == 2) return false;
      match_engine_t* engine = &config->engines[engines++];
      engine->command = value(1);
      if (engine->command.empty()) return false;
      i++;
      // name=value settings up to the next option
      while (i + 1 < argc && strncmp(argv[i + 1], "--", 2) != 0) {
        const char* setting = argv[++i];
        const char* equals = strchr(setting, '=');
        if (equals == nullptr || equals == setting) return false;
        engine->options.emplace_back(std::string(setting, equals), std::string(equals + 1));
      }
    } else if (arg == "--tc") {
      if (left < 1 || !read_time_control(value(1), &config->base_us, &config->increment_us)) {
        return false;
      }
      config->limit = LimitClock;
      limits++;
      i++;
    } else if (arg == "--nodes") {
      if (left < 1 || !read_long(value(1), 1, 1000000000000LL, &config->nodes)) return false;
      config->limit = LimitNodes;
      limits++;
      i++;
    } else if (arg == "--depth") {
      if (left < 1 || !read_int(value(1), 1, 200, &config->depth)) return false;
      config->limit = LimitDepth;
      limits++;
      i++;
    } else if (arg == "--time-margin") {
      int ms;
      if (left < 1 || !read_int(value(1), 0, 1000000, &ms)) return false;
      config->margin_us = int64_t(ms) * 1000;
      i++;
    } else if (arg == "--move-timeout") {
      double seconds;
      if (left < 1 || !read_double(value(1), 0.001, 1e6, &seconds)) return false;
      config->move_timeout_us = static_cast<int64_t>(std::llround(seconds * 1e6));
      i++;
    } else if (arg == "--openings") {
      if (left < 1) return false;
      config->openings = value(1);
      i++;
    } else if (arg == "--plies") {
      if (left < 1 || !read_int(value(1), 0, 10000, &config->plies)) return false;
      i++;
    } else if (arg == "--games") {
      if (left < 1 || !read_int(value(1), 1, GamesMax, &config->games)) return false;
      i++;
    } else if (arg == "--concurrency") {
      if (left < 1 || !read_int(value(1), 1, ConcurrencyMax, &config->concurrency)) return false;
      i++;
    } else if (arg == "--pgn") {
      if (left < 1) return false;
      config->pgn = value(1);
      i++;
    } else if (arg == "--sprt") {
      if (left < 2 || !read_double(value(1), -2000, 2000, &config->elo0) ||
          !read_double(value(2), -2000, 2000, &config->elo1) || config->elo1 <= config->elo0) {
        return false;
      }
      config->sprt = true;
      i += 2;
    } else if (arg == "--alpha" || arg == "--beta") {
      double p;
      if (left < 1 || !read_double(value(1), 1e-9, 0.5, &p)) return false;
      (arg == "--alpha" ? config->alpha : config->beta) = p;
      i++;
    } else if (arg == "--seed") {
      long long seed;
      if (left < 1 || !read_long(value(1), 0, INT64_MAX, &seed)) return false;
      config->shuffle = true;
      config->seed = static_cast<uint64_t>(seed);
      i++;
    } else if (arg == "--adjudicate-draw") {
      if (left < 3 || !read_int(value(1), 1, 10000, &config->draw_move_number) ||
          !read_int(value(2), 1, 10000, &config->draw_moves) ||
          !read_int(value(3), 0, 100000, &config->draw_score)) {
        return false;
      }
      i += 3;
    } else if (arg == "--adjudicate-win") {
      if (left < 2 || !read_int(value(1), 1, 10000, &config->win_moves) ||
          !read_int(value(2), 1, 100000, &config->win_score)) {
        return false;
      }
      i += 2;
    } else if (arg == "--max-moves") {
      if (left < 1 || !read_int(value(1), 1, 100000, &config->max_moves)) return false;
      i++;
    } else {
      return false;
    }
  }
  return engines == 2 && limits == 1;
}

namespace {

// ---------------------------------------------------------------------------------------
// Openings

// xorshift64*: the match's own random numbers, so that a seed gives the same order on
// every machine.
uint64_t random_next(uint64_t* state) {
  *state ^= *state >> 12;
  *state ^= *state << 25;
  *state ^= *state >> 27;
  return *state * 2685821657736338717ULL;
}

bool load_openings(match_t* match) {
  const match_config_t* config = match->config;
  if (config->openings.empty()) {
    match->openings.push_back(opening_t());
  } else {
    pgn_reader_t reader;
    if (!pgn_open(&reader, config->openings.c_str())) {
      fprintf(stderr, "match: cannot open %s: %s\n", config->openings.c_str(), strerror(errno));
      return false;
    }
    pgn_game_t game;
    int skipped = 0;
    while (true) {
      const int got = pgn_read_game(&reader, &game);
      if (got == PgnGameNone) break;
      if (got == PgnGameBad) {
        skipped++;
        continue;
      }
      opening_t opening;
      opening.fen = game.fen;
      opening.moves = game.moves;
      if (config->plies >= 0 && static_cast<int>(opening.moves.size()) > config->plies) {
        opening.moves.resize(static_cast<size_t>(config->plies));
      }
      for (const auto& tag : game.tags) {
        if (tag.first == "ECO" || tag.first == "Opening" || tag.first == "Variation") {
          opening.tags.push_back(tag);
        }
      }
      match->openings.push_back(opening);
    }
    pgn_close(&reader);
    if (skipped > 0) {
      fprintf(stderr, "match: %s: %d games that cannot be read are left out\n",
              config->openings.c_str(), skipped);
    }
    if (match->openings.empty()) {
      fprintf(stderr, "match: %s holds no opening\n", config->openings.c_str());
      return false;
    }
  }
  const int count = static_cast<int>(match->openings.size());
  match->order.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; i++) match->order[i] = i;
  if (config->shuffle) {
    uint64_t state = config->seed * 0x9E3779B97F4A7C15ULL + 1;  // never 0
    if (state == 0) state = 1;
    for (int i = count - 1; i > 0; i--) {
      const int j = static_cast<int>(random_next(&state) % static_cast<uint64_t>(i + 1));
      std::swap(match->order[i], match->order[j]);
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Engines

// Starts the engine and brings it to the point where it takes a game.
bool engine_ready(uci_client_t* client, const match_engine_t* engine, std::string* error) {
  if (!uci_client_start(client, engine->command)) {
    *error = std::string("cannot start: ") + strerror(errno);
    return false;
  }
  if (!uci_client_handshake(client, engine->options, HandshakeTimeoutUs, error)) return false;
  std::string line;
  if (!uci_client_send(client, "ucinewgame", uci_now_us() + SendTimeoutUs) ||
      !uci_client_send(client, "isready", uci_now_us() + SendTimeoutUs) ||
      uci_client_wait_for(client, "readyok", &line, uci_now_us() + HandshakeTimeoutUs) != UciLine) {
    *error = "no \"readyok\" after \"ucinewgame\"";
    return false;
  }
  return true;
}

// Starts each engine once before the match: a command that does not work ends the match
// before it begins, and the engines' names are learnt.
bool check_engines(match_t* match) {
  std::string ids[2];
  for (int e = 0; e < 2; e++) {
    const match_engine_t* engine = &match->config->engines[e];
    uci_client_t client;
    std::string error;
    const bool ok = engine_ready(&client, engine, &error);
    ids[e] = client.name;
    uci_client_stop(&client);
    if (!ok) {
      fprintf(stderr, "match: engine %d (%s): %s\n", e + 1, engine->command.c_str(), error.c_str());
      return false;
    }
  }
  for (int e = 0; e < 2; e++) match->names[e] = ids[e];
  if (ids[0] == ids[1]) {
    // The same program on both sides: the settings that differ tell the two apart.
    for (int e = 0; e < 2; e++) {
      const auto& own = match->config->engines[e].options;
      const auto& other = match->config->engines[1 - e].options;
      std::string settings;
      for (const auto& option : own) {
        if (std::find(other.begin(), other.end(), option) != other.end()) continue;
        settings += (settings.empty() ? "" : ", ") + option.first + "=" + option.second;
      }
      if (!settings.empty()) match->names[e] += " (" + settings + ")";
    }
    if (match->names[0] == match->names[1]) match->names[1] += " #2";
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// One game

struct engine_score_t {
  bool known;
  int value;  // from the mover's side; mates as +-(ScoreMate - distance)
  int depth;
  bool mate;
  int mate_in;
};

// Reads "depth" and "score cp|mate" of an "info" line into `score`.
void read_info(const std::string& line, engine_score_t* score) {
  char word[64];
  const char* p = line.c_str();
  int used = 0;
  while (sscanf(p, "%63s%n", word, &used) == 1) {
    p += used;
    if (strcmp(word, "depth") == 0) {
      int depth;
      if (sscanf(p, "%d%n", &depth, &used) == 1) {
        score->depth = depth;
        p += used;
      }
    } else if (strcmp(word, "score") == 0) {
      char kind[16];
      int value;
      if (sscanf(p, "%15s %d%n", kind, &value, &used) == 2) {
        p += used;
        if (strcmp(kind, "cp") == 0) {
          score->known = true;
          score->mate = false;
          score->value = value;
        } else if (strcmp(kind, "mate") == 0) {
          score->known = true;
          score->mate = true;
          score->mate_in = value;
          score->value = value > 0 ? ScoreMate - value : -ScoreMate - value;
        }
      }
    }
  }
}

// The move's comment: score from the mover's side in pawns, depth, and time used.
std::string move_note(const engine_score_t* score, int64_t elapsed_us) {
  char text[96];
  char value[32] = "";
  if (score->known && score->mate) {
    snprintf(value, sizeof value, "%sM%d/%d ", score->mate_in > 0 ? "+" : "-",
             std::abs(score->mate_in), score->depth);
  } else if (score->known) {
    snprintf(value, sizeof value, "%+.2f/%d ", score->value / 100.0, score->depth);
  }
  snprintf(text, sizeof text, "%s%.3fs", value, elapsed_us / 1e6);
  return text;
}

// The run of the last `count` scores (White's side), all known; false when too short.
bool last_scores(const std::vector<engine_score_t>& scores, int count, int* low, int* high) {
  if (count <= 0 || static_cast<int>(scores.size()) < count) return false;
  *low = ScoreMate + 1;
  *high = -ScoreMate - 1;
  for (size_t i = scores.size() - static_cast<size_t>(count); i < scores.size(); i++) {
    if (!scores[i].known) return false;
    if (scores[i].value < *low) *low = scores[i].value;
    if (scores[i].value > *high) *high = scores[i].value;
  }
  return true;
}

const char* const SideName[2] = {"White", "Black"};

std::string go_command(const match_config_t* config, const int64_t clock_us[2]) {
  char text[160];
  switch (config->limit) {
    case LimitNodes:
      snprintf(text, sizeof text, "go nodes %lld", config->nodes);
      break;
    case LimitDepth:
      snprintf(text, sizeof text, "go depth %d", config->depth);
      break;
    default:
      snprintf(text, sizeof text,
               "go wtime %" PRId64 " btime %" PRId64 " winc %" PRId64 " binc %" PRId64,
               clock_us[0] / 1000, clock_us[1] / 1000, config->increment_us / 1000,
               config->increment_us / 1000);
      break;
  }
  return text;
}

void play_game(match_t* match, int index, game_outcome_t* outcome) {
  const match_config_t* config = match->config;
  const opening_t& opening =
      match->openings[match->order[(index / 2) % static_cast<int>(match->order.size())]];
  outcome->index = index;
  outcome->first_is_white = index % 2 == 0;
  outcome->result = ResultNone;
  outcome->end = EndNone;
  outcome->culprit = -1;
  // engine[side]: which engine plays White and which Black
  const int engine[2] = {outcome->first_is_white ? 0 : 1, outcome->first_is_white ? 1 : 0};

  std::unique_ptr<match_game_t> game(new match_game_t);  // a board is 35 kB
  match_game_start(game.get(), opening.fen);
  for (const uint16_t move : opening.moves) match_game_play(game.get(), move, "");

  int end = EndNone;
  int loser = -1;  // side that lost by its own fault
  int winner = -1;
  std::string comment;
  uci_client_t client[2];  // by side
  for (int side = 0; side < 2; side++) client[side].pid = -1;
  for (int side = 0; side < 2 && end == EndNone; side++) {
    std::string error;
    if (!engine_ready(&client[side], &config->engines[engine[side]], &error)) {
      end = EndCrash;
      loser = side;
      comment = std::string(SideName[side]) + "'s engine fails to start: " + error;
    }
  }

  int64_t clock_us[2] = {config->base_us, config->base_us};
  std::vector<engine_score_t> scores;  // White's side, one per engine move
  while (end == EndNone) {
    end = match_game_rules_end(game.get());
    if (end != EndNone) break;
    const int side = game->board.turn;
    const int plies = static_cast<int>(game->moves.size());
    if (config->max_moves > 0 && plies >= 2 * config->max_moves) {
      end = EndMaxLength;
      break;
    }

    uci_client_t* mover = &client[side];
    const std::string go = go_command(config, clock_us);
    const bool sent =
        uci_client_send(mover, match_game_position(game.get()), uci_now_us() + SendTimeoutUs);
    const int64_t start = uci_now_us();
    const int64_t deadline = config->limit == LimitClock
                                 ? start + clock_us[side] + config->margin_us
                                 : start + config->move_timeout_us;
    engine_score_t score = {false, 0, 0, false, 0};
    std::string line;
    int got = sent && uci_client_send(mover, go, deadline) ? UciLine : UciClosed;
    while (got == UciLine) {
      got = uci_client_read_line(mover, &line, deadline, &MatchStop);
      if (got != UciLine) break;
      // "info string" is free text: a "score" in it is no score.
      if (line.compare(0, 5, "info ") == 0 && line.compare(0, 12, "info string ") != 0) {
        read_info(line, &score);
      }
      if (line.compare(0, 9, "bestmove ") == 0 || line == "bestmove") break;
    }
    const int64_t elapsed = uci_now_us() - start;
    if (got == UciStopped) {
      end = EndStopped;
      break;
    }
    if (got == UciClosed) {
      end = EndCrash;
      loser = side;
      comment = std::string(SideName[side]) + "'s engine exits or closes its pipes";
      break;
    }
    if (config->limit == LimitClock) {
      clock_us[side] -= elapsed;
      if (clock_us[side] < 0 && clock_us[side] + config->margin_us >= 0) clock_us[side] = 0;
      if (got == UciTimeout || clock_us[side] < 0) {
        end = EndFlag;
        loser = side;
        comment = std::string(SideName[side]) + " loses on time";
        break;
      }
      clock_us[side] += config->increment_us;
    } else if (got == UciTimeout) {
      end = EndNoAnswer;
      loser = side;
      char text[96];
      snprintf(text, sizeof text, "%s does not answer within %.3f s", SideName[side],
               config->move_timeout_us / 1e6);
      comment = text;
      break;
    }

    std::string text;
    if (line.size() > 9) {
      text = line.substr(9);
      text.erase(0, text.find_first_not_of(' '));
      text = text.substr(0, text.find(' '));
    }
    const int move = match_game_find_move(game.get(), text);
    if (move == NoMove) {
      end = EndIllegalMove;
      loser = side;
      comment = std::string(SideName[side]) + " plays an illegal move: \"" + text + "\"";
      break;
    }
    match_game_play(game.get(), move, move_note(&score, elapsed));
    if (side == SideBlack && score.known) score.value = -score.value;
    scores.push_back(score);

    int low, high;
    if (config->win_moves > 0 && last_scores(scores, 2 * config->win_moves, &low, &high)) {
      if (low >= config->win_score) winner = SideWhite;
      if (high <= -config->win_score) winner = SideBlack;
      if (winner >= 0) {
        end = EndAdjudicateWin;
        break;
      }
    }
    const int move_number = game->first_move_number + plies / 2;
    if (config->draw_moves > 0 && move_number >= config->draw_move_number &&
        last_scores(scores, 2 * config->draw_moves, &low, &high) && low >= -config->draw_score &&
        high <= config->draw_score) {
      end = EndAdjudicateDraw;
      break;
    }
  }
  for (int side = 0; side < 2; side++) uci_client_stop(&client[side]);

  const int to_move = game->board.turn;
  int result = ResultDraw;
  switch (end) {
    case EndCheckmate:
      winner = colour_opp(to_move);
      comment = std::string(SideName[winner]) + " mates";
      break;
    case EndStalemate:
      comment = "Draw by stalemate";
      break;
    case EndRepetition:
      comment = "Draw by threefold repetition";
      break;
    case EndFiftyMoves:
      comment = "Draw by the fifty-move rule";
      break;
    case EndMaterial:
      comment = "Draw by insufficient material";
      break;
    case EndAdjudicateDraw:
      comment = "Draw by adjudication: both engines see a level game";
      break;
    case EndMaxLength:
      comment = "Draw by adjudication: the game is too long";
      break;
    case EndAdjudicateWin:
      comment = std::string(SideName[winner]) + " wins by adjudication";
      break;
    case EndStopped:
      result = ResultNone;
      comment = "The match was stopped";
      break;
    default:  // an engine's fault
      winner = colour_opp(loser);
      outcome->culprit = engine[loser];
      break;
  }
  if (winner >= 0) result = winner == SideWhite ? ResultWhite : ResultBlack;
  outcome->result = result;
  outcome->end = end;
  outcome->comment = comment;

  std::vector<std::pair<std::string, std::string>> tags = {
      {"Event", "quillfin-tool match"},
      {"Site", "?"},
      {"Date", match->date},
      {"Round", std::to_string(index + 1)},
      {"White", match->names[engine[SideWhite]]},
      {"Black", match->names[engine[SideBlack]]},
      {"Result", match_game_result_text(result)},
  };
  tags.insert(tags.end(), opening.tags.begin(), opening.tags.end());
  tags.push_back({"TimeControl", match->time_control});
  tags.push_back({"Termination", match_game_termination(end)});
  outcome->pgn = match_game_pgn(game.get(), tags, comment, result);
}

// ---------------------------------------------------------------------------------------
// Report

void print_sprt(const match_t* match) {
  const match_config_t* config = match->config;
  const match_sprt_t sprt =
      match_stats_sprt(&match->stats, config->elo0, config->elo1, config->alpha, config->beta);
  static const char* const Decision[] = {"continue", "H0 accepted", "H1 accepted"};
  printf("SPRT: elo0 %.1f elo1 %.1f alpha %.3f beta %.3f: LLR %.3f, bounds %.3f %.3f: %s\n",
         sprt.elo0, sprt.elo1, sprt.alpha, sprt.beta, sprt.llr, sprt.lower, sprt.upper,
         Decision[sprt.decision]);
}

void print_elo(const match_stats_t* stats) {
  const match_elo_t elo = match_stats_elo(stats);
  printf("Elo: %+.1f +/- %.1f (95%% interval %+.1f to %+.1f, %d pairs), LOS %.1f%%\n", elo.elo,
         elo.error, elo.low, elo.high, elo.pairs, 100 * elo.los);
}

// Counts a finished game, prints its progress line and writes it out; called under lock.
void record_game(match_t* match, const game_outcome_t* outcome) {
  const match_config_t* config = match->config;
  match->finished++;
  match->ends[outcome->end]++;
  if (outcome->culprit >= 0) {
    if (outcome->end == EndFlag || outcome->end == EndNoAnswer)
      match->time_losses[outcome->culprit]++;
    if (outcome->end == EndCrash) match->crashes[outcome->culprit]++;
    if (outcome->end == EndIllegalMove) match->illegal_moves[outcome->culprit]++;
  }
  const bool first_won = outcome->result == (outcome->first_is_white ? ResultWhite : ResultBlack);
  match_stats_add_game(&match->stats, outcome->index,
                       outcome->result == ResultDraw ? 1
                       : first_won                   ? 2
                                                     : 0);
  const int white = outcome->first_is_white ? 0 : 1;
  printf("game %d/%d: %s - %s %s (%s) | W-D-L %d-%d-%d, score %.1f%%\n", outcome->index + 1,
         config->games, match->names[white].c_str(), match->names[1 - white].c_str(),
         match_game_result_text(outcome->result), outcome->comment.c_str(), match->stats.wins,
         match->stats.draws, match->stats.losses,
         100 * (match->stats.wins + 0.5 * match->stats.draws) / match_stats_games(&match->stats));
  if (match->pgn != nullptr) {
    fputs(outcome->pgn.c_str(), match->pgn);
    fflush(match->pgn);
  }
  if (config->sprt && !match->sprt_decided) {
    const match_sprt_t sprt =
        match_stats_sprt(&match->stats, config->elo0, config->elo1, config->alpha, config->beta);
    if (sprt.decision != SprtContinue) {
      match->sprt_decided = true;
      MatchStop.store(true);
    }
  }
  fflush(stdout);
}

void run_games(match_t* match) {
  while (true) {
    int index;
    {
      std::lock_guard<std::mutex> hold(match->lock);
      if (MatchStop.load() || match->next_game >= match->config->games) return;
      index = match->next_game++;
    }
    game_outcome_t outcome;
    play_game(match, index, &outcome);
    if (outcome.end == EndStopped) return;
    std::lock_guard<std::mutex> hold(match->lock);
    // Once the test has decided, a game that ends later does not change its verdict.
    if (match->sprt_decided) return;
    record_game(match, &outcome);
  }
}

void print_summary(const match_t* match) {
  const match_stats_t* stats = &match->stats;
  printf("%s vs %s: W-D-L %d-%d-%d in %d games, score %.1f%%\n", match->names[0].c_str(),
         match->names[1].c_str(), stats->wins, stats->draws, stats->losses,
         match_stats_games(stats),
         match_stats_games(stats) > 0
             ? 100 * (stats->wins + 0.5 * stats->draws) / match_stats_games(stats)
             : 0.0);
  print_elo(stats);
  for (int e = 0; e < 2; e++) {
    printf("%s: time losses %d, crashes %d, illegal moves %d\n", match->names[e].c_str(),
           match->time_losses[e], match->crashes[e], match->illegal_moves[e]);
  }
  static const char* const EndName[EndNb] = {
      "none",           "checkmate", "stalemate",       "repetition",
      "fifty moves",    "material",  "illegal move",    "crash",
      "flag",           "no answer", "adjudicated win", "adjudicated draw",
      "maximum length", "stopped"};
  printf("endings:");
  const char* separator = " ";
  for (int end = EndCheckmate; end < EndStopped; end++) {
    if (match->ends[end] == 0) continue;
    printf("%s%s %d", separator, EndName[end], match->ends[end]);
    separator = ", ";
  }
  printf("\n");
  if (match->config->sprt) print_sprt(match);
}

}  // namespace

int match_run(const match_config_t* config) {
  std::unique_ptr<match_t> match(new match_t);
  match->config = config;
  match->next_game = 0;
  match->finished = 0;
  match->stats = match_stats_t();
  for (int e = 0; e < 2; e++)
    match->time_losses[e] = match->crashes[e] = match->illegal_moves[e] = 0;
  for (int& count : match->ends) count = 0;
  match->sprt_decided = false;
  match->pgn = nullptr;
  MatchStop.store(false);
  MatchInterrupted = 0;

  if (config->limit == LimitClock) {
    char text[64];
    snprintf(text, sizeof text, "%g+%g", config->base_us / 1e6, config->increment_us / 1e6);
    match->time_control = text;
  } else {
    match->time_control = "-";
  }
  {
    char text[16];
    const time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    strftime(text, sizeof text, "%Y.%m.%d", &local);
    match->date = text;
  }

  // A write to an engine that has died must fail with EPIPE, not end the runner.
  struct sigaction ignore, old_pipe, old_int, old_term, on_signal;
  memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old_pipe);
  if (!load_openings(match.get()) || !check_engines(match.get())) {
    sigaction(SIGPIPE, &old_pipe, nullptr);
    return 1;
  }
  if (!config->pgn.empty()) {
    match->pgn = fopen(config->pgn.c_str(), "a");
    if (match->pgn == nullptr) {
      fprintf(stderr, "match: cannot write %s: %s\n", config->pgn.c_str(), strerror(errno));
      sigaction(SIGPIPE, &old_pipe, nullptr);
      return 1;
    }
  }
  // Ctrl-C ends the match cleanly: the engines live in their own process groups and do
  // not see it, so the runner stops them and still reports the finished games.
  memset(&on_signal, 0, sizeof on_signal);
  on_signal.sa_handler = match_on_signal;
  sigaction(SIGINT, &on_signal, &old_int);
  sigaction(SIGTERM, &on_signal, &old_term);

  printf("match: %s vs %s, %d games, %zu openings, %s\n", match->names[0].c_str(),
         match->names[1].c_str(), config->games, match->openings.size(),
         config->limit == LimitClock   ? ("clock " + match->time_control + " s").c_str()
         : config->limit == LimitNodes ? ("nodes " + std::to_string(config->nodes)).c_str()
                                       : ("depth " + std::to_string(config->depth)).c_str());
  fflush(stdout);

  const int workers = config->concurrency < config->games ? config->concurrency : config->games;
  std::vector<std::thread> threads;
  for (int i = 1; i < workers; i++) threads.emplace_back(run_games, match.get());
  run_games(match.get());
  for (std::thread& thread : threads) thread.join();

  if (MatchInterrupted) printf("match interrupted after %d games\n", match->finished);
  print_summary(match.get());
  fflush(stdout);
  if (match->pgn != nullptr) fclose(match->pgn);
  sigaction(SIGTERM, &old_term, nullptr);
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGPIPE, &old_pipe, nullptr);
  return 0;
}

int tool_match(int argc, char** argv) {
  std::unique_ptr<match_config_t> config(new match_config_t);
  if (!match_parse_args(argc, argv, config.get())) return ToolBadUsage;
  return match_run(config.get());
}
