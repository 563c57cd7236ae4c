#include "shell/loop.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/output.h"
#include "base/system.h"
#include "board/fen.h"
#include "board/move.h"
#include "board/move_do.h"
#include "book/book.h"
#include "eval/material.h"
#include "eval/pawn.h"
#include "eval/pst.h"
#include "eval/score.h"
#include "movegen/move_legal.h"
#include "search/report.h"
#include "search/search.h"
#include "search/sort.h"
#include "search/threads.h"
#include "search/trans.h"
#include "shell/bestmove.h"
#include "shell/go.h"
#include "shell/message.h"
#include "shell/setoption.h"
#include "tb/tb.h"

namespace {

void loop_uci() {
  send("id name Quillfin 1.0 QZ");
  send("id author Orlavin, and Tessaly");
  setoption_announce();
  send("uciok");
}

// "setoption name <name> value <value>": the name runs up to the blank before "value ",
// the value is the whole rest of the line. A button is pressed by its name alone (a value
// after it is ignored).
void loop_setoption(char* line) {
  char quoted[QuoteSize];
  char* name = strstr(line, "name ");
  if (name == nullptr) {
    message_send("setoption without \"name \" is ignored: setoption name <name> value <value>");
    return;
  }
  char* value = strstr(line, "value ");
  if (value != nullptr && name < value) {
    value[-1] = '\0';
    value += 6;
  } else {
    value = nullptr;
  }
  name += 5;

  const uci_option_t* row = option_find(name);
  if (row == nullptr) {
    message_send("unknown option %s is ignored", message_quote(name, quoted));
    return;
  }
  if (value == nullptr && row->type != OptionButton) {
    message_send("option %s needs a value: setoption name %s value <value>", row->name, row->name);
    return;
  }
  setoption_note(row, value != nullptr ? value : "");
  setoption_apply(name, value != nullptr ? value : "");
}

// The words for a command that the engine's state does not let it carry out now.
void loop_ignored(const char* command) {
  message_send("\"%s\" is ignored while %s", command,
               Searching ? "a search runs" : "the best move waits for \"stop\" or \"ponderhit\"");
}

// Word `index` (from 0) of the FEN, cut to `size` - 1 characters, or an empty text.
void fen_word(const char* fen, int index, char* field, int size) {
  const char* p = fen;
  for (int word = 0; word < index; word++) {
    while (*p == ' ') p++;
    while (*p != ' ' && *p != '\0') p++;
  }
  while (*p == ' ') p++;
  int length = 0;
  while (p[length] != ' ' && p[length] != '\0') length++;
  snprintf(field, size_t(size), "%.*s", length > size - 1 ? size - 1 : length, p);
}

void fen_castling_field(const char* fen, char* field, int size) { fen_word(fen, 2, field, size); }

// Says what the reader of an accepted FEN dropped: castling letters K, Q, k, q whose king
// and rook are not on their squares, and a half-move clock beyond what the engine keeps.
void position_tell_changed(const char* fen, const board_t* board, bool chess960) {
  char field[24];
  fen_castling_field(fen, field, sizeof field);
  char dropped[8] = "";
  int dropped_rights = 0;
  int count = 0;
  for (const char* c = field; *c != '\0' && count < 4; c++) {
    const char* letter = strchr("KQkq", *c);
    if (letter == nullptr) continue;
    const int right = 1 << int(letter - "KQkq");
    if ((board->castle_rights & right) != 0) continue;
    dropped[count++] = *c;
    dropped[count] = '\0';
    dropped_rights |= right;
  }
  if (count > 0) {
    // Kings and rooks elsewhere than in the standard start may be a Chess960 position.
    static board_t chess960_board;
    int error_pos;
    const bool counts_in_chess960 =
        !chess960 && board_from_fen_checked(&chess960_board, fen, &error_pos, true) &&
        (chess960_board.castle_rights & dropped_rights) == dropped_rights;
    message_send("castling %s %s %s ignored: %s%s", count > 1 ? "rights" : "right", dropped,
                 count > 1 ? "are" : "is",
                 count > 1 ? "their kings or rooks are not on their squares"
                           : "its king or rook is not on its square",
                 counts_in_chess960 ? " (with UCI_Chess960 set to true they count)" : "");
  }
  char clock[24];
  fen_word(fen, 4, clock, sizeof clock);
  if (clock[0] >= '0' && clock[0] <= '9' && board->halfmove_clock == HalfmoveClockMax &&
      strtol(clock, nullptr, 10) != HalfmoveClockMax) {
    message_send("half-move clock %s is read as %d, the most the engine keeps", clock,
                 HalfmoveClockMax);
  }
}

// Says in a user's words what is wrong with a FEN that board_from_fen will end the engine
// on: answering for another position than the GUI's would be worse than ending.
void position_tell_refusal(const char* fen, bool chess960) {
  char reason[512];
  if (!fen_refusal(fen, chess960, reason, sizeof reason)) return;
  char field[24];
  fen_castling_field(fen, field, sizeof field);
  char other[512];
  if (!chess960 && strspn(field, "KQkq-") != strlen(field) &&
      !fen_refusal(fen, true, other, sizeof other)) {
    // Castling rights named by the rooks' files: a Chess960 position.
    message_send("position refused: castling field \"%s\" needs UCI_Chess960 set to true", field);
    return;
  }
  message_send("position refused: %s", reason);
}

// Says why the move list ends at `token`, which is not a legal move on `board`.
void position_tell_dropped(const char* token, int length, int move, const board_t* board) {
  char text[16];
  snprintf(text, sizeof text, "%.*s", length > 8 ? 8 : length, token);
  if (move == NoMove) {
    message_send(
        "move \"%s%s\" is not a move in coordinates (such as e2e4 or e7e8q); moves "
        "from it on are ignored",
        text, length > 8 ? "..." : "");
    return;
  }
  // A castle written the other way than UCI_Chess960 asks for.
  const char* hint = "";
  const int from = move_from(move);
  const int to = move_to(move);
  const int piece = board->square[from];
  if (piece == PieceWK + board->turn && square_rank(from) == square_rank(to)) {
    const int gap = square_file(to) - square_file(from);
    if (move_text_is_chess960() && (gap == 2 || gap == -2)) {
      hint = " (castling is written as king takes rook with UCI_Chess960 on)";
    } else if (!move_text_is_chess960() && board->square[to] == PieceWR + board->turn) {
      hint = " (castling is written as the king's two-square step with UCI_Chess960 off)";
    }
  }
  message_send("move %s is not legal here%s; moves from it on are ignored", text, hint);
}

// Plays the blank-separated move tokens of `list` on the board, up to the first token that
// is not a legal move here: a token of other than 4 or 5 characters, text that names no
// move, or a move that is not legal. That token and everything after it are dropped, so
// the board keeps the position reached by the moves before it.
void position_play(board_t* board, const char* list) {
  const char* token = list;
  while (*token == ' ') token++;
  while (*token != '\0') {
    int length = move_text_length(token);
    int move = length == 4 || length == 5 ? move_from_text(token, board) : NoMove;
    if (!move_is_legal(move, board)) {
      position_tell_dropped(token, length, move, board);
      return;
    }
    move_do_game(board, move);
    token += length;
    while (*token == ' ') token++;
  }
}

}  // namespace

void loop_position(char* line) {
  board_t* board = &SearchInput.position;
  char* fen = strstr(line, "fen ");
  char* moves = strstr(line, "moves ");
  // Chess960 castling rights in the FEN and king-takes-rook castles in the move texts,
  // here and in the engine's answers about this position.
  const bool chess960 = option_get_bool("UCI_Chess960");
  if (fen != nullptr) {
    // The FEN text ends at the blank before "moves ", or at the end of the line.
    if (moves != nullptr && moves > line) moves[-1] = '\0';
    position_tell_refusal(fen + 4, chess960);
    board_from_fen(board, fen + 4, chess960);
    position_tell_changed(fen + 4, board, chess960);
  } else {
    board_from_fen(board, StartFen, chess960);  // "startpos" or any other word
  }
  move_text_set_chess960(chess960, board);
  if (moves != nullptr) position_play(board, moves + 6);
}

void init() {
  Init = true;
  // The book ("BookFile", when "OwnBook" is true) and the weights are read here only: a
  // value set later does not reach the engine.
  if (option_get_bool("OwnBook")) book_open(option_get("BookFile"));
  trans_allocate(option_get_int("Hash"));  // transposition table, cleared
  setoption_hand_down_weights();           // the five evaluation weights, for the tables below
  pawn_init();                             // pawn weight, passed-pawn bonuses, pawn table
  material_init();                         // material weight, material table
  pst_build();                             // piece-square tables from their three weights
  score_init();                            // activity, king-safety, passed-pawn weights, units
}

bool loop_read_line(FILE* file, char* line) {
  bool cut;
  if (!my_file_read_line(file, line, LineSize, &cut)) return false;
  if (cut) {
    // The line goes on: its next character is waiting (it is not the newline).
    int next = getc(file);
    size_t length = strlen(line);
    if (next != ' ' && length > 0 && line[length - 1] != ' ') {
      // The last word is split by the limit: keep only the words before it.
      char* blank = strrchr(line, ' ');
      if (blank != nullptr) {
        blank[1] = '\0';
      } else {
        line[0] = '\0';
      }
    }
    while (next != '\n' && next != EOF) next = getc(file);
    if (next == EOF && ferror(file)) {
      my_fatal("my_file_read_line(): fgets(): %s\n", strerror(errno));
    }
  }
  // Clients that write CRLF line ends: the carriage return is not part of the command.
  size_t length = strlen(line);
  if (length > 0 && line[length - 1] == '\r') line[length - 1] = '\0';
  return true;
}

void loop_command(char* line) {
  if (text_starts_with(line, "debug ")) {
    // debug mode has no effect
  } else if (text_starts_with(line, "go ") || text_equal(line, "go")) {
    if (!Searching && !Delay) {
      if (!Init) init();
      tb_set_path(option_get("SyzygyPath"));  // opened when the path has changed
      parse_go(line);                         // limits, the search, then bestmove at once or held
    } else {
      loop_ignored("go");
    }
  } else if (text_equal(line, "isready")) {
    if (!Searching && !Delay) {
      if (!Init) init();
      tb_set_path(option_get("SyzygyPath"));
    }
    send("readyok");
  } else if (text_equal(line, "ponderhit")) {
    // The search goes on under its limits, or the held best move is sent now.
    if (Searching) {
      SearchLimits.until_stopped = false;
      Infinite = false;
    } else if (Delay) {
      send_best_move();
      Delay = false;
    }
  } else if (text_starts_with(line, "position ")) {
    if (!Searching && !Delay) {
      if (!Init) init();
      loop_position(line);
    } else {
      loop_ignored("position");
    }
  } else if (text_equal(line, "quit")) {
    threads_stop();  // no helper searches on while the process ends
    exit(0);
  } else if (text_starts_with(line, "setoption ")) {
    if (!Searching && !Delay) {
      loop_setoption(line);
    } else {
      loop_ignored("setoption");
    }
  } else if (text_equal(line, "stop")) {
    if (Searching) {
      SearchInfo.stop_requested = true;  // the search ends at its next control check
      Infinite = false;
    } else if (Delay) {
      send_best_move();
      Delay = false;
    }
  } else if (text_equal(line, "uci")) {
    loop_uci();
  } else if (text_equal(line, "ucinewgame")) {
    if (Searching || Delay) {
      loop_ignored("ucinewgame");
    } else if (Init) {
      trans_clear();  // before the first "isready" there is nothing to clear
    }
  } else if (line[strspn(line, " ")] != '\0') {
    char quoted[QuoteSize];
    message_send("unknown command %s", message_quote(line, quoted));
  }
}

void loop_step() {
  char line[LineSize];
  if (!loop_read_line(stdin, line)) {
    // End of input ends a search as "stop" does, so that a script piping "go" into the
    // engine gets its "bestmove"; the engine exits once no search runs.
    if (Searching) {
      SearchInfo.stop_requested = true;
      Infinite = false;
      return;
    }
    if (Delay) {
      send_best_move();
      Delay = false;
    }
    exit(0);
  }
  loop_command(line);
}

void loop_serve_input() {
  while (!SearchInfo.stop_requested && input_available()) loop_step();
}
