/*
 * Makes a UCI engine play itself from random openings and appends the quiet positions, with their
 * scores and game results, to a file of fixed-size records. datagen_run starts one thread per
 * slot; each runs its own engine and repeats play_game and append_game. The slots share a
 * datagen_t, whose lock guards the file, the counters and the error text. DatagenStop, set by a
 * signal or a failing slot, ends them all. A game's positions are held back until its result is
 * known, so an unfinished game writes nothing. datagen_pack and datagen_unpack share one byte
 * layout and must change together.
 */
#include "tools/datagen.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "base/score.h"
#include "board/move.h"
#include "board/piece.h"
#include "board/square.h"
#include "movegen/attack.h"
#include "movegen/list.h"
#include "movegen/move_gen.h"
#include "tools/match_game.h"
#include "tools/tool.h"
#include "tools/uci_client.h"

namespace {

// Limits in microseconds: 10 seconds for the handshake and for each readyok, 5 seconds for a send.
const int64_t HandshakeTimeoutUs = 10000000;
const int64_t SendTimeoutUs = 5000000;
const int64_t MoveTimeoutUs = 60000000;  // a budgeted search that takes this long is hung

// Global because a signal handler receives no pointer to the run's data.
std::atomic<bool> DatagenStop(false);

// Only sets the flag, since little else is allowed inside a signal handler; the slots and the
// engine reads look at it.
void datagen_on_signal(int) { DatagenStop.store(true); }

// The splitmix64 generator: the state moves by a fixed step and the mixing is done on a copy.
// Neighbouring start values therefore still give very different numbers, which run_slot needs, as
// its games start from consecutive states.
uint64_t splitmix(uint64_t* state) {
  uint64_t z = (*state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Everything the game slots share.
struct datagen_t {
  const datagen_config_t* config;
  FILE* out;
  std::mutex lock;                   // the file and the counters
  std::atomic<long long> next_game;  // index of the next game to start
  // Holds the number of records already in the file when the run starts; it shifts the random
  // streams.
  long long first_game;              // games of earlier runs, so a resumed run draws new ones
  long long games_done;
  long long positions_done;
  // Tells an engine failure from a stop by signal, since both set DatagenStop.
  std::atomic<bool> failed;
  std::string error;
};

// The last "info" line's score, from the mover's side; mates as large values.
bool read_score(const std::string& line, int* score, bool* mate) {
  const char* p = strstr(line.c_str(), " score ");
  // A line without a score leaves the outputs alone, so the score of an earlier line stays valid.
  if (p == nullptr) return false;
  int value;
  if (sscanf(p, " score cp %d", &value) == 1) {
    *score = value;
    *mate = false;
    return true;
  }
  // Mate in 3 becomes ScoreMate - 3 and being mated in 2 becomes -ScoreMate + 2, so a nearer mate
  // has the larger absolute value.
  if (sscanf(p, " score mate %d", &value) == 1) {
    *score = value > 0 ? ScoreMate - value : -ScoreMate - value;
    *mate = true;
    return true;
  }
  return false;
}

bool in_check(const board_t* board) {
  // turn ^ 1 is the opponent: the test is whether it attacks the king of the side to move.
  return square_attacked(board, board->turn ^ 1, board_king(board, board->turn));
}

bool engine_start(uci_client_t* client, const datagen_config_t* config, std::string* error) {
  // The engine is a program with its arguments, separated by blanks.
  std::vector<std::string> argv;
  std::istringstream words(config->engine);
  for (std::string word; words >> word;) argv.push_back(word);
  // An empty command never reaches uci_client_start, so its message has to be set here.
  if (argv.empty() || !uci_client_start(client, argv, "", nullptr, "engine", error)) {
    if (argv.empty()) *error = "no engine to start";
    return false;
  }
  // The engine's own book is off because play_game needs a score for every move and treats a
  // bestmove without one as a failure.
  std::vector<std::pair<std::string, std::string>> options = {
      {"OwnBook", "false"}, {"Hash", std::to_string(config->hash_mb)}};
  // The user's options follow the built-in ones in the list, so a name may appear twice, the
  // user's value last.
  for (const auto& option : config->options) options.push_back(option);
  return uci_client_handshake(client, options, HandshakeTimeoutUs, error);
}

// Random legal plies from the start position; false when a line ends the game early.
bool random_opening(match_game_t* game, int plies, uint64_t* rng) {
  match_game_start(game, "");
  for (int i = 0; i < plies; i++) {
    list_t list;
    gen_legal_moves(&list, &game->board);
    // Also keeps the remainder below from dividing by zero.
    if (list.count == 0) return false;
    const int move = list.moves[splitmix(rng) % static_cast<uint64_t>(list.count)];
    match_game_play(game, move, "");
  }
  // The loop notices only a lack of moves; this catches mate, stalemate and the other endings by
  // rule in the final position.
  return match_game_rules_end(game) == EndNone;
}

// Result of a finished game for White: DatagenWin, DatagenDraw or DatagenLoss.
int white_result(int end, const board_t* board, int adjudicated_winner) {
  // At checkmate the side to move is the one that lost.
  if (end == EndCheckmate) return board->turn == SideWhite ? DatagenLoss : DatagenWin;
  if (end == EndAdjudicateWin) return adjudicated_winner == SideWhite ? DatagenWin : DatagenLoss;
  // Covers every other ending, including adjudicated draws and games cut at the maximum length.
  return DatagenDraw;
}

// After GameRedraw the slot tries again with the same generator; GameFailed ends the whole run.
enum { GameDone, GameRedraw, GameFailed };

// Plays one game from its random opening; the kept positions go to `kept` with their
// results filled in. GameRedraw for an opening that the first search finds one-sided.
int play_game(datagen_t* gen, uci_client_t* client, uint64_t* rng, match_game_t* game,
              std::vector<datagen_position_t>* kept) {
  const datagen_config_t* config = gen->config;
  kept->clear();
  if (!random_opening(game, config->random_plies, rng)) return GameRedraw;
  std::string line;
  // The wait for readyok makes sure the engine has dealt with the new game before the first search
  // is sent.
  if (!uci_client_send(client, "ucinewgame", uci_now_us() + SendTimeoutUs) ||
      !uci_client_send(client, "isready", uci_now_us() + SendTimeoutUs) ||
      uci_client_wait_for(client, "readyok", &line, uci_now_us() + HandshakeTimeoutUs,
                          &DatagenStop) != UciLine) {
    // A stop request also ends the wait this way, so run_slot checks DatagenStop before it blames
    // the engine.
    return GameFailed;
  }
  char go[64];
  // The nodes limit wins if both are set; datagen_parse_args keeps one of the two at 0.
  if (config->nodes > 0) snprintf(go, sizeof go, "go nodes %lld", config->nodes);
  else snprintf(go, sizeof go, "go depth %d", config->depth);

  // One score per searched move; the random opening moves have none.
  std::vector<int> white_scores;
  int end = EndNone;
  int winner = -1;
  while (true) {
    // The rules are checked before the length limit, so a mate on the last allowed ply still
    // counts as a mate.
    end = match_game_rules_end(game);
    if (end != EndNone) break;
    const int plies = static_cast<int>(game->moves.size());
    if (plies >= config->max_plies) {
      end = EndMaxLength;
      break;
    }
    // One deadline covers the whole search, so an engine that keeps printing info lines cannot
    // extend it.
    const int64_t deadline = uci_now_us() + MoveTimeoutUs;
    if (!uci_client_send(client, match_game_position(game), uci_now_us() + SendTimeoutUs) ||
        !uci_client_send(client, go, deadline)) {
      return GameFailed;
    }
    // Reset for each move, so that a score from the previous search is never reused.
    int score = 0;
    bool mate = false, known = false;
    int got;
    while ((got = uci_client_read_line(client, &line, deadline, &DatagenStop)) == UciLine) {
      // "info string" is free text and could contain the word score by chance.
      if (line.compare(0, 5, "info ") == 0 && line.compare(0, 12, "info string ") != 0) {
        if (read_score(line, &score, &mate)) known = true;
      }
      if (line.compare(0, 9, "bestmove ") == 0) break;
    }
    if (got != UciLine || !known) return GameFailed;
    // Skips the 9 characters of "bestmove " and cuts at the next blank: "bestmove e2e4 ponder
    // e7e5" gives "e2e4". With no blank the rest of the line is taken.
    std::string text = line.substr(9);
    text = text.substr(0, text.find(' '));
    const int move = match_game_find_move(game, text);
    if (move == NoMove) return GameFailed;
    board_t* board = &game->board;
    // Only the first search can reject the opening. Nothing has been kept yet, so the game can be
    // dropped without trace.
    if (white_scores.empty() && std::abs(score) > config->max_opening_score) return GameRedraw;

    // Promotions, en passant and captures are noisy. En passant needs its own test because its
    // target square is empty, and a castle is left out of the capture test whatever stands on its
    // target.
    const bool noisy = move_is_promote(move) || move_is_en_passant(move) ||
                       (!move_is_castle(move) && board->square[move_to(move)] != PieceEmpty);
    // The move is not played yet, so the board is still the position the score belongs to.
    // DatagenDraw only fills the field until the game ends.
    if (!mate && std::abs(score) <= config->score_limit && !noisy && !in_check(board)) {
      datagen_position_t position;
      datagen_position_from_board(board, score, DatagenDraw, &position);
      // Two plies make one move number: with first number 1, plies 8 and 9 both give 5.
      position.move_number = game->first_move_number + plies / 2;
      kept->push_back(position);
    }
    // The engine scores for the side to move. The sign is fixed before the move is played, because
    // that changes the turn.
    const int white_score = board->turn == SideWhite ? score : -score;
    white_scores.push_back(white_score);
    match_game_play(game, move, "");

    // Adjudication on the last scores, all from White's view.
    const int n = static_cast<int>(white_scores.size());
    // A win needs a full window of searched moves. With the defaults, six scores in a row of at
    // least 1000 decide for White, and six of at most -1000 for Black; one score outside the limit
    // keeps the game going.
    if (n >= config->win_plies) {
      int low = INT_MAX, high = INT_MIN;
      for (int i = n - config->win_plies; i < n; i++) {
        low = std::min(low, white_scores[i]);
        high = std::max(high, white_scores[i]);
      }
      if (low >= config->win_score) winner = SideWhite;
      if (high <= -config->win_score) winner = SideBlack;
      if (winner >= 0) {
        end = EndAdjudicateWin;
        break;
      }
    }
    // plies was taken before the move, so plies + 1 is the length now. The defaults ask for 80
    // plies and twelve scores within 10 of zero.
    if (plies + 1 >= config->draw_ply && n >= config->draw_plies) {
      bool drawn = true;
      for (int i = n - config->draw_plies; i < n; i++)
        if (std::abs(white_scores[i]) > config->draw_score) drawn = false;
      if (drawn) {
        end = EndAdjudicateDraw;
        break;
      }
    }
  }
  const int result = white_result(end, &game->board, winner);
  // Turns White's result into that of the side to move. Subtracting from DatagenWin swaps win and
  // loss and keeps a draw, which relies on loss, draw and win being evenly spaced from 0.
  for (datagen_position_t& position : *kept)
    position.result = position.turn == SideWhite ? result : DatagenWin - result;
  return GameDone;
}

void append_game(datagen_t* gen, const std::vector<datagen_position_t>& kept) {
  // Held for the whole game, so the records of one game stay together in the file and the counters
  // agree with it.
  std::lock_guard<std::mutex> hold(gen->lock);
  for (const datagen_position_t& position : kept) {
    uint8_t record[DatagenRecordSize];
    datagen_pack(&position, record);
    fwrite(record, 1, sizeof record, gen->out);
  }
  // Hands each finished game to the system at once, so a killed run does not lose it from the
  // buffer.
  fflush(gen->out);
  gen->games_done++;
  gen->positions_done += static_cast<long long>(kept.size());
}

bool enough(datagen_t* gen) {
  const datagen_config_t* config = gen->config;
  std::lock_guard<std::mutex> hold(gen->lock);
  // A target of 0 means no limit. The test runs between games, so the last games can carry the
  // total past the target.
  return config->positions > 0 && gen->positions_done >= config->positions;
}

void run_slot(datagen_t* gen) {
  const datagen_config_t* config = gen->config;
  uci_client_t client;
  // Set before the start because uci_client_stop is also called when the start fails.
  client.pid = -1;
  std::string error;
  if (!engine_start(&client, config, &error)) {
    std::lock_guard<std::mutex> hold(gen->lock);
    gen->error = error;
    gen->failed.store(true);
    // One failing slot stops the others as well.
    DatagenStop.store(true);
    uci_client_stop(&client);
    return;
  }
  std::unique_ptr<match_game_t> game(new match_game_t);  // a board is 35 kB
  std::vector<datagen_position_t> kept;
  while (!DatagenStop.load() && !enough(gen)) {
    // Each slot draws a number no other slot gets. The limit below counts the games of this run,
    // not those already in the file.
    const long long index = gen->next_game.fetch_add(1);
    if (config->games > 0 && index >= config->games) break;
    // Each game draws its openings from its own stream: with one slot a seed repeats
    // the run, with several it gives the same games in another order.
    uint64_t rng = config->seed * 0x100000001B3ULL + static_cast<uint64_t>(gen->first_game + index);
    int outcome;
    // The generator goes on from where it was, so a redraw gives a new opening.
    while ((outcome = play_game(gen, &client, &rng, game.get(), &kept)) == GameRedraw) {
      if (DatagenStop.load()) break;
    }
    // Must come before the failure test: a stop request makes play_game return GameFailed although
    // the engine is fine. The game in hand is dropped.
    if (DatagenStop.load()) break;
    if (outcome == GameFailed) {
      std::lock_guard<std::mutex> hold(gen->lock);
      gen->error = "the engine stopped answering";
      gen->failed.store(true);
      DatagenStop.store(true);
      break;
    }
    append_game(gen, kept);
  }
  uci_client_stop(&client);
}

std::string clock_text(double seconds) {
  // Fractions are cut off: 3725.9 seconds give 1:02:05.
  const long long s = static_cast<long long>(seconds);
  char text[32];
  snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  return text;
}

}  // namespace

void datagen_position_from_board(const board_t* board, int score, int result,
                                 datagen_position_t* position) {
  for (int sq = 0; sq < 64; sq++) {
    // Translates the 0 to 63 index into the board's own numbering. Pieces become 0 to 11 and empty
    // squares -1, which datagen_pack relies on.
    const int piece = board->square[SquareFrom64[sq]];
    position->piece[sq] = static_cast<int8_t>(piece == PieceEmpty ? -1 : PieceTo12[piece]);
  }
  position->turn = board->turn;
  position->score = score;
  position->result = result;
  position->halfmove_clock = board->halfmove_clock;
  position->move_number = 1;  // the caller's game knows it; a board does not
}

void datagen_pack(const datagen_position_t* position, uint8_t record[DatagenRecordSize]) {
  // Clears the record because the piece codes are added with |=, and byte 31 must stay 0 for
  // datagen_unpack to accept it.
  memset(record, 0, DatagenRecordSize);
  uint64_t occupied = 0;
  int men = 0;
  for (int sq = 0; sq < 64; sq++) {
    if (position->piece[sq] < 0) continue;
    occupied |= uint64_t(1) << sq;
    // Each piece takes four bits, in square order, the first of a pair in the low half: men 0 and
    // 1 share byte 8 and man 2 starts byte 9. The 16 bytes hold at most 32 men; one more would run
    // into the score.
    record[8 + men / 2] |= static_cast<uint8_t>(position->piece[sq] << (4 * (men % 2)));
    men++;
  }
  // Written byte by byte, lowest first, so the file does not depend on the machine's byte order.
  for (int i = 0; i < 8; i++) record[i] = static_cast<uint8_t>(occupied >> (8 * i));
  // The limits are symmetrical, so a stored score can be negated without leaving 16 bits.
  const int score = position->score < -32767  ? -32767
                    : position->score > 32767 ? 32767
                                              : position->score;
  const uint16_t s = static_cast<uint16_t>(static_cast<int16_t>(score));
  record[24] = static_cast<uint8_t>(s);
  record[25] = static_cast<uint8_t>(s >> 8);
  record[26] = static_cast<uint8_t>(position->result);
  record[27] = static_cast<uint8_t>(position->turn);
  // Larger clocks are stored as 255 instead of wrapping round; the move number is capped at 65535
  // likewise.
  record[28] =
      static_cast<uint8_t>(position->halfmove_clock > 255 ? 255 : position->halfmove_clock);
  const int number = position->move_number > 65535 ? 65535 : position->move_number;
  record[29] = static_cast<uint8_t>(number);
  record[30] = static_cast<uint8_t>(number >> 8);
}

bool datagen_unpack(const uint8_t record[DatagenRecordSize], datagen_position_t* position) {
  uint64_t occupied = 0;
  for (int i = 0; i < 8; i++) occupied |= uint64_t(record[i]) << (8 * i);
  // The count is checked before any piece is read, since more than 32 men would take the loop past
  // the piece bytes.
  if (__builtin_popcountll(occupied) > 32 || record[26] > DatagenWin || record[27] > 1 ||
      record[31] != 0) {
    return false;
  }
  int men = 0;
  for (int sq = 0; sq < 64; sq++) {
    position->piece[sq] = -1;
    if ((occupied >> sq & 1) == 0) continue;
    const int p = (record[8 + men / 2] >> (4 * (men % 2))) & 15;
    // Four bits can hold 12 to 15, which are no pieces. A failure here leaves the position partly
    // filled.
    if (p >= 12) return false;
    position->piece[sq] = static_cast<int8_t>(p);
    men++;
  }
  // The cast to 16 bits brings back the sign: bytes FE FF give -2.
  position->score = static_cast<int16_t>(record[24] | (record[25] << 8));
  position->result = record[26];
  position->turn = record[27];
  position->halfmove_clock = record[28];
  position->move_number = record[29] | (record[30] << 8);
  return true;
}

void datagen_default_config(datagen_config_t* config) {
  config->out.clear();
  char self[4096];
  // readlink adds no terminator, so one byte is kept free for it. If the link cannot be read, the
  // engine is looked for in the current folder.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string folder = ".";
  if (n > 0) {
    self[n] = '\0';
    folder = self;
    folder = folder.substr(0, folder.rfind('/'));
  }
  config->engine = folder + "/quillfin";
  config->options.clear();
  config->nodes = 5000;
  config->depth = 0;
  config->threads = 1;
  // Zero means no limit: with neither games nor positions given, the run goes on until it is
  // stopped.
  config->games = 0;
  config->positions = 0;
  config->seed = 1;
  config->random_plies = 8;
  config->max_opening_score = 300;
  config->score_limit = 3000;
  config->win_score = 1000;
  config->win_plies = 6;
  config->draw_ply = 80;
  config->draw_score = 10;
  config->draw_plies = 12;
  config->max_plies = 400;
  config->hash_mb = 16;
  config->progress_seconds = 10;
}

bool datagen_parse_args(int argc, char** argv, datagen_config_t* config) {
  datagen_default_config(config);
  for (int i = 0; i < argc; i++) {
    // `arg` keeps the option's name after ++i. A bad number therefore matches no later branch and
    // ends in the final return false.
    const char* arg = argv[i];
    const bool has_value = i + 1 < argc;
    long long v;
    if (strcmp(arg, "--out") == 0 && has_value) {
      config->out = argv[++i];
    } else if (strcmp(arg, "--engine") == 0 && has_value) {
      config->engine = argv[++i];
    } else if (strcmp(arg, "--option") == 0 && has_value) {
      const std::string pair = argv[++i];
      const size_t eq = pair.find('=');
      // The name must not be empty, but the value may be, and it may contain further = signs
      // because only the first one splits.
      if (eq == std::string::npos || eq == 0) return false;
      config->options.emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
    } else if (strcmp(arg, "--nodes") == 0 && has_value &&
               tool_read_long(argv[++i], 1, 1LL << 40, &v)) {
      config->nodes = v;
      // Nodes and depth exclude each other; the later one on the command line wins.
      config->depth = 0;
    } else if (strcmp(arg, "--depth") == 0 && has_value && tool_read_long(argv[++i], 1, 100, &v)) {
      config->depth = static_cast<int>(v);
      config->nodes = 0;
    } else if (strcmp(arg, "--threads") == 0 && has_value &&
               tool_read_long(argv[++i], 1, 256, &v)) {
      config->threads = static_cast<int>(v);
    } else if (strcmp(arg, "--games") == 0 && has_value &&
               tool_read_long(argv[++i], 1, LLONG_MAX, &v)) {
      config->games = v;
    } else if (strcmp(arg, "--positions") == 0 && has_value &&
               tool_read_long(argv[++i], 1, LLONG_MAX, &v)) {
      config->positions = v;
    } else if (strcmp(arg, "--seed") == 0 && has_value &&
               tool_read_long(argv[++i], 0, LLONG_MAX, &v)) {
      config->seed = static_cast<uint64_t>(v);
    } else if (strcmp(arg, "--random-plies") == 0 && has_value &&
               tool_read_long(argv[++i], 0, 40, &v)) {
      config->random_plies = static_cast<int>(v);
    } else if (strcmp(arg, "--max-opening-score") == 0 && has_value &&
               tool_read_long(argv[++i], 0, ScoreMate, &v)) {
      config->max_opening_score = static_cast<int>(v);
    } else if (strcmp(arg, "--score-limit") == 0 && has_value &&
               tool_read_long(argv[++i], 0, 32767, &v)) {
      config->score_limit = static_cast<int>(v);
    } else if (strcmp(arg, "--max-plies") == 0 && has_value &&
               tool_read_long(argv[++i], 1, 2000, &v)) {
      config->max_plies = static_cast<int>(v);
    } else if (strcmp(arg, "--hash") == 0 && has_value && tool_read_long(argv[++i], 1, 4096, &v)) {
      config->hash_mb = static_cast<int>(v);
    } else if (strcmp(arg, "--progress") == 0 && has_value &&
               tool_read_long(argv[++i], 1, 3600, &v)) {
      config->progress_seconds = static_cast<int>(v);
    } else {
      return false;
    }
  }
  return !config->out.empty();
}

int datagen_run(const datagen_config_t* config) {
  datagen_t gen;
  gen.config = config;
  // Append mode keeps earlier records, and after the trim below writes go to the new end of the
  // file.
  gen.out = fopen(config->out.c_str(), "ab");
  if (gen.out == nullptr) {
    fprintf(stderr, "datagen: cannot open %s: %s\n", config->out.c_str(), strerror(errno));
    return 1;
  }
  // A file cut short by a killed run loses its partial record, so that appending keeps
  // every record whole.
  struct stat info;
  long long existing = 0;
  if (fstat(fileno(gen.out), &info) == 0) {
    // The division drops a partial record, so the product below is the length of the whole ones.
    existing = static_cast<long long>(info.st_size) / DatagenRecordSize;
    if (info.st_size % DatagenRecordSize != 0 &&
        truncate(config->out.c_str(), existing * DatagenRecordSize) != 0) {
      fprintf(stderr, "datagen: cannot trim %s: %s\n", config->out.c_str(), strerror(errno));
      fclose(gen.out);
      return 1;
    }
  }
  gen.next_game.store(0);
  gen.first_game = existing;
  gen.games_done = 0;
  gen.positions_done = 0;
  gen.failed.store(false);
  // Cleared before the handlers are installed and the slots start, so a signal after that is not
  // lost.
  DatagenStop.store(false);
  signal(SIGINT, datagen_on_signal);
  signal(SIGTERM, datagen_on_signal);
  // Writing to an engine that has died would otherwise kill this process; now the write fails with
  // an error instead.
  signal(SIGPIPE, SIG_IGN);

  std::vector<std::thread> slots;
  // The slots use `gen` on this stack frame, so they must all be joined before the function
  // returns.
  for (int i = 0; i < config->threads; i++) slots.emplace_back(run_slot, &gen);
  const auto start = std::chrono::steady_clock::now();
  auto last = start;
  std::atomic<int> running(config->threads);
  // Joining blocks, so a separate thread does it while this one prints the progress.
  std::thread watcher([&]() {
    for (std::thread& slot : slots) slot.join();
    running.store(0);
  });
  while (running.load() > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto now = std::chrono::steady_clock::now();
    // The short sleep notices the end soon, and the second test lets a last line through at once
    // when the slots finish during it.
    if (now - last < std::chrono::seconds(config->progress_seconds) && running.load() > 0) continue;
    last = now;
    const double elapsed = std::chrono::duration<double>(now - start).count();
    long long games, positions;
    {
      // The counters are copied under the lock and printed outside it, so slow output does not
      // hold up the slots.
      std::lock_guard<std::mutex> hold(gen.lock);
      games = gen.games_done;
      positions = gen.positions_done;
    }
    const double rate = elapsed > 0 ? positions / elapsed : 0;
    std::string left = "?";
    // A position target is preferred for the estimate: 6000 to go at 100 a second give 0:01:00.
    // The last games can pass the target, hence the limit at 0.
    if (config->positions > 0 && rate > 0) {
      left = clock_text(std::max(0.0, (config->positions - positions) / rate));
    } else if (config->games > 0 && games > 0) {
      left = clock_text(std::max(0.0, (config->games - games) * elapsed / games));
    }
    printf(
        "datagen: games %lld positions %lld (%lld in file) %.1f positions/s elapsed %s left %s\n",
        games, positions, existing + positions, rate, clock_text(elapsed).c_str(), left.c_str());
    fflush(stdout);
  }
  // The file can be closed only now, when no slot can write to it any more.
  watcher.join();
  fclose(gen.out);
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  // A stop by signal is not a failure and returns 0. Games written before a failure stay in the
  // file.
  if (gen.failed.load()) {
    fprintf(stderr, "datagen: %s\n", gen.error.c_str());
    return 1;
  }
  return 0;
}

int tool_datagen(int argc, char** argv) {
  datagen_config_t config;
  if (!datagen_parse_args(argc, argv, &config)) return ToolBadUsage;
  // The slots keep a pointer to this local config; it stays valid because datagen_run joins them
  // before returning.
  return datagen_run(&config);
}
