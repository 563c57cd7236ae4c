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

// The kind of an upper-case piece letter of the notation (N, B, R, Q, K), 0 for any
// other character: the board's own letters, without the pawn.
int san_piece_kind(char c) {
  const int piece = piece_from_char(c);
  if (piece == PieceEmpty || piece_is_pawn(piece)) return 0;
  return piece & ~ColourMask;
}

bool is_move_number(const std::string& text) {
  for (char c : text) {
    if (!is_digit(static_cast<unsigned char>(c))) return false;
  }
  return true;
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
  reader->chess960 = false;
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
  return strcmp(text, "1-0") == 0 || strcmp(text, "0-1") == 0 || strcmp(text, "1/2-1/2") == 0 ||
         strcmp(text, "*") == 0;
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

  static board_t board;   // 35 kB: kept off the stack
  bool any = false;       // the game has begun
  bool in_moves = false;  // its move text has begun
  bool playable = false;  // the board holds the game's current position
  int fen_line = 0;
  int fen_error_pos = 0;

  // The tags are complete: set up the start position of the move text.
  auto start_moves = [&]() {
    in_moves = true;
    if (!game->error.empty()) return;
    if (game->fen.empty()) {
      board_from_fen(&board, StartFen);
    } else if (!board_from_fen_checked(&board, game->fen.c_str(), &fen_error_pos,
                                       reader->chess960)) {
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
  if (s[0] >= 'A' && s[0] <= 'Z') san->piece = san_piece_kind(s[0]);
  if (san->piece != 0) begin = 1;
  size_t end = length;

  // Promotion: "e8=Q" or "e8Q" (a letter straight after the rank digit).
  if (end >= begin + 3 && is_letter(s[end - 1])) {
    const char letter = s[end - 1];
    san->promote =
        san_piece_kind(letter >= 'a' && letter <= 'z' ? char(letter - 'a' + 'A') : letter);
    if (san->promote == 0 || san->promote == KindKing) return false;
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
    case SanOk:
      return "ok";
    case SanMalformed:
      return "malformed move";
    case SanIllegal:
      return "illegal move";
    case SanAmbiguous:
      return "ambiguous move";
    default:
      return "bad move";
  }
}

// ---------------------------------------------------------------------------------------
// FEN check

bool pgn_fen_is_ok(const char* fen) {
  static board_t scratch;  // kept off the stack
  int error_pos;
  return board_from_fen_checked(&scratch, fen, &error_pos);
}
