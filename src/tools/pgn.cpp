// PGN reading: characters to tokens, tokens to games, SAN text to engine moves.

#include "tools/pgn.h"

#include <cstring>

#include "board/fen.h"
#include "board/move.h"
#include "board/move_do.h"
#include "board/piece.h"
#include "board/square.h"
#include "movegen/list.h"
#include "movegen/move_gen.h"

namespace {

enum {
  ReaderBufferSize = 1 << 16,
  // Longer symbols and strings are consumed whole but kept only up to these lengths.
  SymbolKeep = 255,
  StringKeep = 4095,
  // Far beyond any real game; a file past these limits is damaged, and keeping all of it
  // would only exhaust memory.
  GameMaxPlies = 20000,
  GameMaxTags = 1000,
};

// ---------------------------------------------------------------------------------------
// Characters

int reader_peek(pgn_reader_t* reader) {
  if (reader->buffer_pos >= reader->buffer_size) {
    if (reader->file == nullptr) return EOF;
    size_t got = fread(reader->buffer.data(), 1, reader->buffer.size(), reader->file);
    reader->buffer_pos = 0;
    reader->buffer_size = static_cast<int>(got);
    if (got == 0) return EOF;
  }
  return reader->buffer[reader->buffer_pos];
}

int reader_get(pgn_reader_t* reader) {
  int c = reader_peek(reader);
  if (c == EOF) return EOF;
  reader->buffer_pos++;
  reader->line_start = c == '\n';
  if (c == '\n') reader->line++;
  return c;
}

void reader_skip_line(pgn_reader_t* reader) {
  int c;
  do {
    c = reader_get(reader);
  } while (c != EOF && c != '\n');
}

bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
// Characters that continue a symbol: SAN moves ("exd8=Q+", "O-O-O#"), results ("1/2-1/2"),
// and "!", "?" suffixes written straight after a move.
bool is_symbol_char(int c) {
  return is_letter(c) || is_digit(c) || (c != 0 && strchr("_+#=:-/!?", c) != nullptr);
}

void token_set(pgn_token_t* token, int kind, const char* text) {
  token->kind = kind;
  token->text = text;
}

// A bad token keeps the characters read so far as its text.
void token_bad(pgn_token_t* token, const char* problem) {
  token->kind = PgnTokenBad;
  token->problem = problem;
}

// ---------------------------------------------------------------------------------------
// Games

// Collects the first error of a game; later ones are consequences of it.
void game_error(pgn_game_t* game, int line, const char* error, const std::string& token) {
  if (!game->error.empty()) return;
  game->error_line = line;
  game->error = error;
  game->error_token = token;
}

void reader_next(pgn_reader_t* reader, pgn_token_t* token) {
  if (reader->has_pushed) {
    *token = reader->pushed;
    reader->has_pushed = false;
    return;
  }
  pgn_next_token(reader, token);
}

void reader_push(pgn_reader_t* reader, const pgn_token_t& token) {
  reader->pushed = token;
  reader->has_pushed = true;
}

// Reads one tag pair after its '['. On an error the rest of the tag is skipped up to its
// ']', without passing the end of the line: a tag never spans lines, and what follows a
// broken tag may be the next tag or the move text.
// A token that does not belong where it stands in a tag.
void tag_error(pgn_game_t* game, const pgn_token_t& token) {
  if (token.kind == PgnTokenBad) {
    game_error(game, token.line, token.problem, token.text);
  } else {
    game_error(game, token.line, "bad tag", token.text);
  }
}

void read_tag(pgn_reader_t* reader, pgn_game_t* game, int open_line, int* fen_line) {
  pgn_token_t name, value, close;
  reader_next(reader, &name);
  if (name.kind == PgnTokenSymbol) {
    reader_next(reader, &value);
    if (value.kind == PgnTokenString) {
      reader_next(reader, &close);
      if (close.kind == PgnTokenTagClose) {
        if (name.text == "FEN") {
          game->fen = value.text;
          *fen_line = open_line;
        }
        if (game->tags.size() >= GameMaxTags) {
          game_error(game, open_line, "too many tags", name.text);
        } else {
          game->tags.emplace_back(name.text, value.text);
        }
        return;
      }
      tag_error(game, close);
      reader_push(reader, close);
    } else {
      tag_error(game, value);
      reader_push(reader, value);
    }
  } else {
    tag_error(game, name);
    reader_push(reader, name);
  }
  for (;;) {
    pgn_token_t token;
    reader_next(reader, &token);
    if (token.kind == PgnTokenTagClose) return;
    if (token.kind == PgnTokenEnd || token.kind == PgnTokenTagOpen || token.line != open_line) {
      reader_push(reader, token);
      return;
    }
  }
}

// Skips a variation after its '(', nested ones included; false when the input ends or
// the next game's tags begin before it is closed.
bool skip_variation(pgn_reader_t* reader, pgn_game_t* game) {
  int depth = 1;
  for (;;) {
    pgn_token_t token;
    reader_next(reader, &token);
    switch (token.kind) {
      case PgnTokenVariationOpen:
        depth++;
        break;
      case PgnTokenVariationClose:
        if (--depth == 0) return true;
        break;
      case PgnTokenBad:
        game_error(game, token.line, token.problem, token.text);
        break;
      case PgnTokenEnd:
      case PgnTokenTagOpen:
        reader_push(reader, token);
        return false;
      default:
        break;
    }
  }
}

bool is_move_number(const std::string& text) {
  for (char c : text) {
    if (!is_digit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// FEN check: the rules of board_from_fen and board_init_list, on a plain 8 x 8 array.

// The placement as FEN letters: at[rank 0-7][file 0-7], 0 for an empty square.
struct fen_board_t {
  char at[8][8];
};

// The letter on a square, 0 when empty, '#' off the board.
char fen_piece(const fen_board_t* b, int file, int rank) {
  if (file < 0 || file > 7 || rank < 0 || rank > 7) return '#';
  return b->at[rank][file];
}

bool is_white_letter(char c) { return c >= 'A' && c <= 'Z'; }

// Number of men of the side whose letters are upper case when `white` that attack the
// square (file, rank).
int fen_attackers(const fen_board_t* b, bool white, int file, int rank) {
  static const int KnightSteps[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2},
                                        {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
  static const int LineSteps[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1},
                                      {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
  auto own = [white](char c) {
    return c != 0 && c != '#' && is_white_letter(c) == white;
  };
  auto kind = [](char c) { return static_cast<char>(c | 0x20); };  // lower case
  int count = 0;
  int pawn_rank = white ? rank - 1 : rank + 1;  // a pawn attacks forward
  for (int df = -1; df <= 1; df += 2) {
    char c = fen_piece(b, file + df, pawn_rank);
    if (own(c) && kind(c) == 'p') count++;
  }
  for (const auto& step : KnightSteps) {
    char c = fen_piece(b, file + step[0], rank + step[1]);
    if (own(c) && kind(c) == 'n') count++;
  }
  for (int d = 0; d < 8; d++) {
    bool straight = d < 4;
    int f = file + LineSteps[d][0];
    int r = rank + LineSteps[d][1];
    for (int distance = 1;; distance++, f += LineSteps[d][0], r += LineSteps[d][1]) {
      char c = fen_piece(b, f, r);
      if (c == 0) continue;
      if (own(c)) {
        char k = kind(c);
        if (k == 'q' || (straight ? k == 'r' : k == 'b') || (k == 'k' && distance == 1)) {
          count++;
        }
      }
      break;
    }
  }
  return count;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Reader

void pgn_attach(pgn_reader_t* reader, FILE* file, const char* name) {
  reader->file = file;
  reader->owns_file = false;
  reader->name = name;
  reader->buffer.assign(ReaderBufferSize, 0);
  reader->buffer_pos = 0;
  reader->buffer_size = 0;
  reader->line = 1;
  reader->line_start = true;
  reader->has_pushed = false;
  // A byte-order mark at the start of a file is no text.
  if (reader_peek(reader) == 0xEF) {
    const unsigned char* b = reader->buffer.data() + reader->buffer_pos;
    if (reader->buffer_size - reader->buffer_pos >= 3 && b[1] == 0xBB && b[2] == 0xBF) {
      reader->buffer_pos += 3;
    }
  }
}

bool pgn_open(pgn_reader_t* reader, const char* path) {
  FILE* file = fopen(path, "rb");
  if (file == nullptr) return false;
  pgn_attach(reader, file, path);
  reader->owns_file = true;
  return true;
}

void pgn_close(pgn_reader_t* reader) {
  if (reader->owns_file && reader->file != nullptr) fclose(reader->file);
  reader->file = nullptr;
  reader->owns_file = false;
}

void pgn_next_token(pgn_reader_t* reader, pgn_token_t* token) {
  token->text.clear();
  token->problem = nullptr;
  for (;;) {
    bool at_line_start = reader->line_start;
    int c = reader_peek(reader);
    token->line = reader->line;
    if (c == EOF) {
      token_set(token, PgnTokenEnd, "");
      return;
    }
    if (c == '%' && at_line_start) {
      reader_skip_line(reader);
      continue;
    }
    if (c <= ' ' || c == 127) {
      reader_get(reader);
      continue;
    }
    reader_get(reader);
    switch (c) {
      case '{': {
        int d;
        do {
          d = reader_get(reader);
        } while (d != EOF && d != '}');
        if (d == EOF) {
          token->text = "{";
          token_bad(token, "unterminated comment");
          return;
        }
        continue;
      }
      case ';':
        reader_skip_line(reader);
        continue;
      case '<': {  // reserved for extensions; skipped like a comment
        int d;
        do {
          d = reader_get(reader);
        } while (d != EOF && d != '>');
        continue;
      }
      case '[':
        token_set(token, PgnTokenTagOpen, "[");
        return;
      case ']':
        token_set(token, PgnTokenTagClose, "]");
        return;
      case '(':
        token_set(token, PgnTokenVariationOpen, "(");
        return;
      case ')':
        token_set(token, PgnTokenVariationClose, ")");
        return;
      case '.':
        while (reader_peek(reader) == '.') reader_get(reader);
        token_set(token, PgnTokenPeriod, ".");
        return;
      case '*':
        token_set(token, PgnTokenSymbol, "*");
        return;
      case '$': {
        token->text = "$";
        while (is_digit(reader_peek(reader))) {
          int d = reader_get(reader);
          if (token->text.size() < SymbolKeep) token->text += static_cast<char>(d);
        }
        token->kind = PgnTokenNag;
        if (token->text.size() == 1) token_bad(token, "bad NAG");
        return;
      }
      case '!':
      case '?':
        token->text = static_cast<char>(c);
        while (reader_peek(reader) == '!' || reader_peek(reader) == '?') {
          int d = reader_get(reader);
          if (token->text.size() < SymbolKeep) token->text += static_cast<char>(d);
        }
        token->kind = PgnTokenNag;
        return;
      case '"': {
        for (;;) {
          int d = reader_peek(reader);
          if (d == EOF || d == '\n' || d == '\r') {
            token->text.insert(0, 1, '"');
            token_bad(token, "unterminated string");
            return;
          }
          reader_get(reader);
          if (d == '"') break;
          if (d == '\\') {
            int e = reader_peek(reader);
            if (e == '"' || e == '\\') d = reader_get(reader);
          }
          if (token->text.size() < StringKeep) token->text += static_cast<char>(d);
        }
        token->kind = PgnTokenString;
        return;
      }
      default:
        break;
    }
    if (is_letter(c) || is_digit(c)) {
      token->text = static_cast<char>(c);
      while (is_symbol_char(reader_peek(reader))) {
        int d = reader_get(reader);
        if (token->text.size() < SymbolKeep) token->text += static_cast<char>(d);
      }
      token->kind = PgnTokenSymbol;
      return;
    }
    token->text = static_cast<char>(c);
    token_bad(token, "unexpected character");
    return;
  }
}

bool pgn_is_result(const char* text) {
  return strcmp(text, "1-0") == 0 || strcmp(text, "0-1") == 0 ||
         strcmp(text, "1/2-1/2") == 0 || strcmp(text, "*") == 0;
}

int pgn_read_game(pgn_reader_t* reader, pgn_game_t* game) {
  game->line = 0;
  game->tags.clear();
  game->fen.clear();
  game->result.clear();
  game->moves.clear();
  game->keys.clear();
  game->error_line = 0;
  game->error.clear();
  game->error_token.clear();

  static board_t board;  // 35 kB: kept off the stack
  bool any = false;        // the game has begun
  bool in_moves = false;   // its move text has begun
  bool playable = false;   // the board holds the game's current position
  int fen_line = 0;

  // The tags are complete: set up the start position of the move text.
  auto start_moves = [&]() {
    in_moves = true;
    if (!game->error.empty()) return;
    if (game->fen.empty()) {
      board_from_fen(&board, StartFen);
    } else if (pgn_fen_is_ok(game->fen.c_str())) {
      board_from_fen(&board, game->fen.c_str());
    } else {
      game_error(game, fen_line, "bad FEN", game->fen);
      return;
    }
    playable = true;
  };

  for (;;) {
    pgn_token_t token;
    reader_next(reader, &token);
    if (token.kind == PgnTokenEnd) break;
    if (token.kind == PgnTokenTagOpen && in_moves) {  // the next game, after no result
      reader_push(reader, token);
      break;
    }
    if (!any) {
      any = true;
      game->line = token.line;
    }
    if (token.kind == PgnTokenTagOpen) {
      read_tag(reader, game, token.line, &fen_line);
      continue;
    }
    if (!in_moves) start_moves();
    switch (token.kind) {
      case PgnTokenSymbol: {
        if (pgn_is_result(token.text.c_str())) {
          game->result = token.text;
          goto done;
        }
        if (is_move_number(token.text)) break;
        if (!playable || !game->error.empty()) break;
        if (game->moves.size() >= GameMaxPlies) {
          game_error(game, token.line, "game too long", token.text);
          break;
        }
        int move = NoMove;
        int code = san_to_move(token.text.c_str(), &board, &move);
        if (code != SanOk) {
          game_error(game, token.line, san_error_text(code), token.text);
          break;
        }
        game->keys.push_back(board.key);
        game->moves.push_back(static_cast<uint16_t>(move));
        move_do_game(&board, move);
        break;
      }
      case PgnTokenPeriod:
      case PgnTokenNag:
        break;
      case PgnTokenVariationOpen:
        if (!skip_variation(reader, game)) {
          game_error(game, token.line, "unterminated variation", "(");
          goto done;
        }
        break;
      case PgnTokenVariationClose:
        game_error(game, token.line, "unmatched parenthesis", ")");
        break;
      case PgnTokenBad:
        game_error(game, token.line, token.problem, token.text);
        break;
      default:  // a string or a ']' outside a tag
        game_error(game, token.line, "unexpected token", token.text);
        break;
    }
  }
done:
  if (!any) return PgnGameNone;
  if (!in_moves) start_moves();  // a game of tags only still has its FEN checked
  return game->error.empty() ? PgnGameOk : PgnGameBad;
}

// ---------------------------------------------------------------------------------------
// SAN

bool san_parse(const char* text, san_t* san) {
  san->castle = 0;
  san->piece = 0;
  san->from_file = 0;
  san->from_rank = 0;
  san->to = NoSquare;
  san->promote = 0;

  char s[32];
  size_t length = strlen(text);
  if (length >= sizeof(s)) return false;
  memcpy(s, text, length + 1);
  while (length > 0 && strchr("+#!?", s[length - 1]) != nullptr) s[--length] = '\0';
  if (length == 0) return false;

  if (strcmp(s, "O-O") == 0 || strcmp(s, "0-0") == 0) {
    san->castle = FileG;
    return true;
  }
  if (strcmp(s, "O-O-O") == 0 || strcmp(s, "0-0-0") == 0) {
    san->castle = FileC;
    return true;
  }

  size_t begin = 0;
  switch (s[0]) {
    case 'N': san->piece = KindKnight; break;
    case 'B': san->piece = KindBishop; break;
    case 'R': san->piece = KindRook; break;
    case 'Q': san->piece = KindQueen; break;
    case 'K': san->piece = KindKing; break;
    default: break;
  }
  if (san->piece != 0) begin = 1;
  size_t end = length;

  // Promotion: "e8=Q" or "e8Q" (a letter straight after the rank digit).
  if (end >= begin + 3 && is_letter(s[end - 1])) {
    switch (s[end - 1]) {
      case 'N': case 'n': san->promote = KindKnight; break;
      case 'B': case 'b': san->promote = KindBishop; break;
      case 'R': case 'r': san->promote = KindRook; break;
      case 'Q': case 'q': san->promote = KindQueen; break;
      default: return false;
    }
    if (san->piece != 0) return false;
    end -= s[end - 2] == '=' ? 2 : 1;
  }
  if (end < begin + 2) return false;
  char file = s[end - 2];
  char rank = s[end - 1];
  if (file < 'a' || file > 'h' || rank < '1' || rank > '8') return false;
  san->to = square_make(FileA + (file - 'a'), Rank1 + (rank - '1'));
  end -= 2;
  if (san->promote != 0 && rank != '1' && rank != '8') return false;

  // What stands between the piece letter and the destination: a capture or long-notation
  // mark, and the file, rank or square of the moving man.
  if (end > begin && (s[end - 1] == 'x' || s[end - 1] == ':' || s[end - 1] == '-')) end--;
  if (end - begin > 2) return false;
  for (size_t i = begin; i < end; i++) {
    char c = s[i];
    if (c >= 'a' && c <= 'h' && san->from_file == 0 && san->from_rank == 0) {
      san->from_file = FileA + (c - 'a');
    } else if (c >= '1' && c <= '8' && san->from_rank == 0) {
      san->from_rank = Rank1 + (c - '1');
    } else {
      return false;
    }
  }
  return true;
}

int san_to_move(const char* text, board_t* board, int* move) {
  *move = NoMove;
  san_t san;
  if (!san_parse(text, &san)) return SanMalformed;

  list_t list;
  gen_legal_moves(&list, board);
  int found = NoMove;
  int count = 0;
  for (int i = 0; i < list.count; i++) {
    int m = list.moves[i];
    int from = move_from(m);
    int to = move_to(m);
    if (san.castle != 0) {
      if (!move_is_castle(m) || square_file(to) != san.castle) continue;
    } else {
      int piece = board->square[from];
      int kind = piece_is_pawn(piece) ? 0 : (piece & ~ColourMask);
      if (kind != san.piece || to != san.to) continue;
      if (san.from_file != 0 && square_file(from) != san.from_file) continue;
      if (san.from_rank != 0 && square_rank(from) != san.from_rank) continue;
      int promote = move_is_promote(m) ? move_promote_kind(m) : 0;
      if (promote != san.promote) continue;
    }
    found = m;
    count++;
  }
  if (count == 0) return SanIllegal;
  if (count > 1) return SanAmbiguous;
  *move = found;
  return SanOk;
}

const char* san_error_text(int code) {
  switch (code) {
    case SanOk: return "ok";
    case SanMalformed: return "malformed move";
    case SanIllegal: return "illegal move";
    case SanAmbiguous: return "ambiguous move";
    default: return "bad move";
  }
}

// ---------------------------------------------------------------------------------------
// FEN check

bool pgn_fen_is_ok(const char* fen) {
  fen_board_t b;
  memset(&b, 0, sizeof(b));
  size_t pos = 0;
  int kings[2] = {0, 0};
  int pawns[2] = {0, 0};
  int men[2] = {0, 0};
  int king_file[2] = {0, 0};
  int king_rank[2] = {0, 0};

  for (int rank = 7; rank >= 0; rank--) {
    int file = 0;
    while (file < 8) {
      char c = fen[pos];
      if (c >= '1' && c <= '8') {
        file += c - '0';
        if (file > 8) return false;
      } else if (c != '\0' && strchr("PpNnBbRrQqKk", c) != nullptr) {
        int side = is_white_letter(c) ? 0 : 1;
        char kind = static_cast<char>(c | 0x20);
        b.at[rank][file] = c;
        men[side]++;
        if (kind == 'k') {
          kings[side]++;
          king_file[side] = file;
          king_rank[side] = rank;
        }
        if (kind == 'p') {
          pawns[side]++;
          if (rank == 0 || rank == 7) return false;
        }
        file++;
      } else {
        return false;
      }
      pos++;
    }
    if (fen[pos] != (rank > 0 ? '/' : ' ')) return false;
    pos++;
  }

  int turn;
  if (fen[pos] == 'w') {
    turn = 0;
  } else if (fen[pos] == 'b') {
    turn = 1;
  } else {
    return false;
  }
  pos++;
  if (fen[pos++] != ' ') return false;

  if (fen[pos] == '-') {
    pos++;
  } else {
    const char* order = "KQkq";
    int next = 0;
    int letters = 0;
    while (fen[pos] != ' ') {
      const char* at = fen[pos] != '\0' ? strchr(order + next, fen[pos]) : nullptr;
      if (at == nullptr) return false;
      next = static_cast<int>(at - order) + 1;
      letters++;
      pos++;
    }
    if (letters == 0) return false;
  }
  if (fen[pos++] != ' ') return false;

  if (fen[pos] == '-') {
    pos++;
  } else {
    if (fen[pos] < 'a' || fen[pos] > 'h') return false;
    pos++;
    if (fen[pos] != (turn == 0 ? '6' : '3')) return false;
    pos++;
  }
  if (fen[pos] != '\0' && fen[pos] != ' ') return false;

  for (int side = 0; side < 2; side++) {
    if (kings[side] != 1 || pawns[side] > 8 || men[side] > 16) return false;
  }
  // Men beyond a side's first set must come from promotions, one pawn each.
  for (int side = 0; side < 2; side++) {
    const char* kinds = side == 0 ? "NBRQ" : "nbrq";
    const int first_set[4] = {2, 2, 2, 1};
    int promoted = 0;
    for (int k = 0; k < 4; k++) {
      int n = 0;
      for (int rank = 0; rank < 8; rank++) {
        for (int file = 0; file < 8; file++) n += b.at[rank][file] == kinds[k];
      }
      if (n > first_set[k]) promoted += n - first_set[k];
    }
    if (promoted > 8 - pawns[side]) return false;
  }
  // The side not to move must not be in check, and the side to move may be checked by
  // two men at most (no real game reaches more).
  int opp = turn ^ 1;
  if (fen_attackers(&b, turn == 0, king_file[opp], king_rank[opp]) != 0) return false;
  if (fen_attackers(&b, opp == 0, king_file[turn], king_rank[turn]) > 2) return false;
  return true;
}
