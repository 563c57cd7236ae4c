#include "tools/match_play.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "board/move.h"
#include "tb/tb.h"
#include "tools/match_engine.h"
#include "tools/match_game.h"
#include "tools/uci_client.h"

namespace {

enum {
  ScoreMate = 100000,  // adjudication value of a mate score, less its distance
};

const char* const SideName[2] = {"White", "Black"};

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

// The run of the last `count` scores, all known; false when too short.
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

// The clocks of a game: each side's time left and its moves played, for the sides whose
// engine plays on a clock.
struct clocks_t {
  const match_limit_t* limit[2];  // by side
  int64_t left_us[2];
  int moves[2];
};

// The go command of the side to move. A side without a clock sends the mover's figures
// for it, so that a clock engine never sees a missing field.
std::string go_command(const clocks_t* clocks, int side) {
  const match_limit_t* own = clocks->limit[side];
  char text[200];
  switch (own->kind) {
    case LimitNodes:
      snprintf(text, sizeof text, "go nodes %lld", own->nodes);
      return text;
    case LimitDepth:
      snprintf(text, sizeof text, "go depth %d", own->depth);
      return text;
    case LimitMoveTime:
      snprintf(text, sizeof text, "go movetime %" PRId64, own->base_us / 1000);
      return text;
    default:
      break;
  }
  int64_t time_ms[2], increment_ms[2];
  for (int s = 0; s < 2; s++) {
    const int from = clocks->limit[s]->kind == LimitClock ? s : side;
    time_ms[s] = clocks->left_us[from] / 1000;
    increment_ms[s] = clocks->limit[from]->increment_us / 1000;
  }
  snprintf(text, sizeof text,
           "go wtime %" PRId64 " btime %" PRId64 " winc %" PRId64 " binc %" PRId64, time_ms[0],
           time_ms[1], increment_ms[0], increment_ms[1]);
  std::string go = text;
  if (own->moves > 0)
    go += " movestogo " + std::to_string(own->moves - clocks->moves[side] % own->moves);
  return go;
}

// The tables' verdict on the position now: EndNone, or EndTablebase with `winner` set
// (-1 for a draw). Probed only where the library answers for the game itself: no castling
// right and a half-move clock of 0, which every capture into the tables' range gives.
int tablebase_end(const match_play_t* play, const board_t* board, int* winner) {
  if (play->tablebase_men == 0 || board->total_count > play->tablebase_men ||
      board->castle_rights != 0 || board->halfmove_clock != 0) {
    return EndNone;
  }
  const int outcome = tb_probe_outcome(board);
  if (outcome == TbFailed) return EndNone;
  *winner = outcome == TbWin ? board->turn : outcome == TbLoss ? colour_opp(board->turn) : -1;
  return EndTablebase;
}

// The adjudications after a move of `side` (the game's `plies` before it): the endgame
// tables, a resignation (by both engines' scores, or by the mover's own), a draw. EndNone
// when the game goes on; `winner` is set for a win.
int adjudicate(const match_play_t* play, const match_game_t* game,
               const std::vector<engine_score_t>& scores, const std::vector<engine_score_t>& own,
               int side, int plies, int* winner) {
  const match_config_t* config = play->config;
  int end = tablebase_end(play, &game->board, winner);
  if (end != EndNone) return end;
  int low, high;
  if (config->resign_moves > 0 && config->resign_two_sided &&
      last_scores(scores, 2 * config->resign_moves, &low, &high)) {
    if (low >= config->resign_score) *winner = SideWhite;
    if (high <= -config->resign_score) *winner = SideBlack;
    if (*winner >= 0) return EndAdjudicateWin;
  }
  if (config->resign_moves > 0 && !config->resign_two_sided &&
      last_scores(own, config->resign_moves, &low, &high) && high <= -config->resign_score) {
    *winner = colour_opp(side);
    return EndResign;
  }
  const int move_number = game->first_move_number + plies / 2;
  if (config->draw_moves > 0 && move_number >= config->draw_move_number &&
      last_scores(scores, 2 * config->draw_moves, &low, &high) && low >= -config->draw_score &&
      high <= config->draw_score) {
    return EndAdjudicateDraw;
  }
  return EndNone;
}

// Fills the outcome of a game that ended by `end`: its result, the closing comment (kept
// from the game for an engine's fault), the culprit, and the PGN text with its tags.
void finish_outcome(const match_play_t* play, const match_game_t* game,
                    const match_opening_t& opening, const int engine[2], int end, int loser,
                    int winner, std::string comment, match_outcome_t* outcome) {
  const match_config_t* config = play->config;
  const int index = outcome->index;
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
    case EndResign:
      comment = std::string(SideName[colour_opp(winner)]) + " resigns";
      break;
    case EndTablebase:
      comment = winner >= 0 ? std::string(SideName[winner]) + " wins by the endgame tables"
                            : "Draw by the endgame tables";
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
  match_log_line(play->log, "match", LogNote,
                 "game " + std::to_string(index + 1) + " ends " + match_game_result_text(result) +
                     ": " + comment);

  // The PGN form: "[MOVES/]BASE[+INC]" in seconds for a clock, "-" for anything else.
  std::string time_control[2];
  for (int side = 0; side < 2; side++) {
    const match_limit_t* limit = &config->engines[engine[side]].limit;
    time_control[side] = limit->kind == LimitClock ? match_args_limit_text(limit) : "-";
  }
  std::vector<std::pair<std::string, std::string>> tags = {
      {"Event", "quillfin-tool match"},
      {"Site", "?"},
      {"Date", play->date},
      {"Round", std::to_string(index + 1)},
      {"White", play->names[engine[SideWhite]]},
      {"Black", play->names[engine[SideBlack]]},
      {"Result", match_game_result_text(result)},
  };
  if (config->chess960) tags.push_back({"Variant", "fischerandom"});
  tags.insert(tags.end(), opening.tags.begin(), opening.tags.end());
  if (time_control[0] == time_control[1]) {
    tags.push_back({"TimeControl", time_control[0]});
  } else {
    tags.push_back({"WhiteTimeControl", time_control[0]});
    tags.push_back({"BlackTimeControl", time_control[1]});
  }
  tags.push_back({"Termination", match_game_termination(end)});
  outcome->pgn = match_game_pgn(game, tags, comment, result);
}

}  // namespace

void match_play_game(const match_play_t* play, int index, match_outcome_t* outcome) {
  const match_config_t* config = play->config;
  const std::vector<match_opening_t>& openings = *play->openings;
  const match_opening_t& opening = openings[(index / 2) % static_cast<int>(openings.size())];
  outcome->index = index;
  outcome->first_is_white = index % 2 == 0;
  outcome->result = ResultNone;
  outcome->end = EndNone;
  outcome->culprit = -1;
  outcome->comment.clear();
  outcome->pgn.clear();
  // engine[side]: which engine plays White and which Black
  const int engine[2] = {outcome->first_is_white ? 0 : 1, outcome->first_is_white ? 1 : 0};

  std::unique_ptr<match_game_t> game(new match_game_t);  // a board is 35 kB
  // A Chess960 game always names its first position, the standard one included.
  const std::string fen = opening.fen.empty() && config->chess960 ? StartFen : opening.fen;
  if (!match_game_start(game.get(), fen, config->chess960)) {
    match_game_start(game.get(), "");  // checked when the openings were read
  }
  for (const uint16_t move : opening.moves) match_game_play(game.get(), move, "");

  int end = EndNone;
  int loser = -1;  // side that lost by its own fault
  int winner = -1;
  std::string comment;
  uci_client_t client[2];  // by side
  for (int side = 0; side < 2; side++) client[side].pid = -1;
  match_log_line(play->log, "match", LogNote,
                 "game " + std::to_string(index + 1) + ": " + play->names[engine[0]] + " - " +
                     play->names[engine[1]]);
  for (int side = 0; side < 2 && end == EndNone; side++) {
    std::string error;
    if (!match_engine_ready(&client[side], &config->engines[engine[side]], play->log,
                            play->names[engine[side]], &error)) {
      end = EndCrash;
      loser = side;
      comment = std::string(SideName[side]) + "'s engine fails to start: " + error;
    }
  }

  clocks_t clocks;
  for (int side = 0; side < 2; side++) {
    clocks.limit[side] = &config->engines[engine[side]].limit;
    clocks.left_us[side] = clocks.limit[side]->base_us;
    clocks.moves[side] = 0;
  }
  std::vector<engine_score_t> scores;  // White's side, one per engine move
  std::vector<engine_score_t> own[2];  // each side's scores from its own side
  if (end == EndNone) end = tablebase_end(play, &game->board, &winner);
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
    const match_limit_t* limit = clocks.limit[side];
    const std::string go = go_command(&clocks, side);
    const bool sent =
        uci_client_send(mover, match_game_position(game.get()), uci_now_us() + EngineSendTimeoutUs);
    const int64_t start = uci_now_us();
    const int64_t deadline =
        limit->kind == LimitClock      ? start + clocks.left_us[side] + config->margin_us
        : limit->kind == LimitMoveTime ? start + limit->base_us + config->margin_us
                                       : start + config->move_timeout_us;
    engine_score_t score = {false, 0, 0, false, 0};
    std::string line;
    int got = sent && uci_client_send(mover, go, deadline) ? UciLine : UciClosed;
    while (got == UciLine) {
      got = uci_client_read_line(mover, &line, deadline, play->stop);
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
      if (!mover->last_error.empty()) comment += " (it said: \"" + mover->last_error + "\")";
      break;
    }
    if (limit->kind == LimitClock) {
      clocks.left_us[side] -= elapsed;
      // An overrun within the margin is forgiven: the clock stands at 0, and the next
      // move has the increment alone.
      if (clocks.left_us[side] < 0 && clocks.left_us[side] + config->margin_us >= 0) {
        clocks.left_us[side] = 0;
      }
      if (got == UciTimeout || clocks.left_us[side] < 0) {
        end = EndFlag;
        loser = side;
        comment = std::string(SideName[side]) + " loses on time";
        break;
      }
      clocks.left_us[side] += limit->increment_us;
      clocks.moves[side]++;
      if (limit->moves > 0 && clocks.moves[side] % limit->moves == 0) {
        clocks.left_us[side] += limit->base_us;
      }
    } else if (got == UciTimeout && limit->kind == LimitMoveTime) {
      end = EndFlag;
      loser = side;
      comment = std::string(SideName[side]) + " overruns its move time";
      break;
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
    own[side].push_back(score);
    if (side == SideBlack && score.known) score.value = -score.value;
    scores.push_back(score);

    end = adjudicate(play, game.get(), scores, own[side], side, plies, &winner);
  }
  for (int side = 0; side < 2; side++) uci_client_stop(&client[side]);

  finish_outcome(play, game.get(), opening, engine, end, loser, winner, comment, outcome);
}
