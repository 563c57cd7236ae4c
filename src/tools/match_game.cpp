/*
 * Keeps the record of one game and turns it into the texts others need: UCI moves and positions,
 * SAN and PGN. A game is started first, then each move text is looked up among the legal moves,
 * played, and followed by a test for an end under the rules. Moves, SAN texts and notes grow
 * together, one entry for each move, while the position keys hold one more for the starting
 * position. The repetition test and the PGN writer rely on this.
 */
#include "tools/match_game.h"

#include <cstdlib>
#include <cstring>

#include "board/fen.h"
#include "board/move.h"
#include "board/move_do.h"
#include "board/piece.h"
#include "movegen/attack.h"
#include "movegen/list.h"
#include "movegen/move_gen.h"

namespace {

enum { PgnLineWidth = 79 };

char kind_letter(int kind) {
  switch (kind) {
    case KindKnight:
      return 'N';
    case KindBishop:
      return 'B';
    case KindRook:
      return 'R';
    case KindQueen:
      return 'Q';
    default:
      return 'K';
  }
}

void append_square(std::string* text, int square) {
  *text += static_cast<char>('a' + square_file(square) - FileA);
  *text += static_cast<char>('1' + square_rank(square) - Rank1);
}

// The full-move number of a FEN text (its sixth field), 1 when it has none or a bad one.
int fen_move_number(const std::string& fen) {
  size_t pos = 0;
  for (int field = 0; field < 5; field++) {
    pos = fen.find(' ', pos);
    if (pos == std::string::npos) return 1;
    while (pos < fen.size() && fen[pos] == ' ') pos++;
  }
  // With "... w - - 0 23" five fields are skipped and 23 is read. atoi gives 0 for text that is no
  // number, which then becomes 1.
  const int number = atoi(fen.c_str() + pos);
  return number >= 1 ? number : 1;
}

// Appends a word to PGN move text, breaking lines before they grow too wide.
void append_word(std::string* text, size_t* line_start, const std::string& word) {
  if (text->size() > *line_start) {
    // The 1 is the blank before the word: after 75 characters a word of 3 still fits in 79, one of
    // 4 starts a new line. A word too wide for any line is left whole.
    if (text->size() - *line_start + 1 + word.size() > PgnLineWidth) {
      *text += '\n';
      *line_start = text->size();
    } else {
      *text += ' ';
    }
  }
  *text += word;
}

}  // namespace

bool match_game_start(match_game_t* game, const std::string& fen, bool chess960) {
  int error_pos;
  if (!board_from_fen_checked(&game->board, fen.empty() ? StartFen : fen.c_str(), &error_pos,
                              chess960)) {
    return false;
  }
  game->fen = fen;
  game->chess960 = chess960;
  // Kept with the game because the texts of earlier castling moves are written again for every
  // position command.
  for (int i = 0; i < 4; i++) game->castle_rook[i] = game->board.castle_rook[i];
  game->first_move_number = fen.empty() ? 1 : fen_move_number(fen);
  game->moves.clear();
  game->sans.clear();
  game->notes.clear();
  // The starting position counts towards a repetition, so its key goes in before any move.
  game->keys.assign(1, game->board.key);
  return true;
}

std::string match_game_move_text(const match_game_t* game, int move) {
  // The game's own text, not the engine's global setting: the games of a match run in
  // threads of their own, each with its own castling squares.
  std::string text;
  append_square(&text, move_from(move));
  int to = move_to(move);
  // Chess960 castling is written as the king moving to its own rook's square, e1h1 with the rook
  // on h1, instead of e1g1.
  if (game->chess960 && move_is_castle(move)) to = game->castle_rook[castle_index_of(to)];
  append_square(&text, to);
  if (move_is_promote(move)) text += "nbrq"[(move >> 12) & 3];
  return text;
}

int match_game_find_move(match_game_t* game, const std::string& text) {
  list_t list;
  gen_legal_moves(&list, &game->board);
  for (int i = 0; i < list.count; i++) {
    // Comparing with the texts of the legal moves, instead of parsing, makes malformed and illegal
    // text end alike in NoMove.
    if (text == match_game_move_text(game, list.moves[i])) return list.moves[i];
  }
  return NoMove;
}

void match_game_play(match_game_t* game, int move, const std::string& note) {
  // The SAN must be made before the move is played, since it reads the moving piece and its rivals
  // from the old position; the key is taken afterwards. Legality is not tested here, so the move
  // should come from match_game_find_move.
  game->sans.push_back(match_game_san(&game->board, move));
  game->notes.push_back(note);
  game->moves.push_back(static_cast<uint16_t>(move));
  move_do_game(&game->board, move);
  game->keys.push_back(game->board.key);
}

int match_game_rules_end(match_game_t* game) {
  board_t* board = &game->board;
  list_t list;
  gen_legal_moves(&list, board);
  // Tested first, so a mate delivered on the hundredth half-move is a win and not a draw.
  if (list.count == 0) return board_is_check(board) ? EndCheckmate : EndStalemate;

  // A repetition needs the same side to move and no irreversible move in between: look
  // back every second position within the half-move clock.
  int seen = 1;
  const int last = static_cast<int>(game->keys.size()) - 1;
  // Knights going out and back twice from the start give last = 8 and a clock of 8; keys 4 and 0
  // match, so seen reaches 3. The test against 0 is needed because a FEN may start with a clock
  // larger than the number of moves recorded.
  for (int i = last - 2; i >= 0 && i >= last - board->halfmove_clock; i -= 2) {
    if (game->keys[i] == board->key && ++seen >= 3) return EndRepetition;
  }
  if (board->halfmove_clock >= 100) return EndFiftyMoves;
  if (match_game_insufficient(board)) return EndMaterial;
  return EndNone;
}

bool match_game_insufficient(const board_t* board) {
  const int* count = board->type_count;
  if (count[WhitePawn12] + count[BlackPawn12] + count[WhiteRook12] + count[BlackRook12] +
          count[WhiteQueen12] + count[BlackQueen12] !=
      0) {
    return false;
  }
  const int knights = count[WhiteKnight12] + count[BlackKnight12];
  const int bishops = count[WhiteBishop12] + count[BlackBishop12];
  if (knights + bishops <= 1) return true;
  // A knight with any second minor piece, on either side, plays on, even two knights against a
  // bare king.
  if (knights != 0) return false;
  // Bishops only: dead when they all stand on squares of one colour.
  int colours = 0;
  for (int side = SideWhite; side <= SideBlack; side++) {
    for (int i = 0; i < board->piece_count[side]; i++) {
      const int square = board->piece_list[side][i];
      // Only kings and bishops can be left here; the king is excluded by its own test, whatever
      // bits its code shares with the bishop.
      if ((board->square[square] & KindBishop) == 0 || piece_is_king(board->square[square])) {
        continue;
      }
      // Sets bit 0 or bit 1 by the parity of file plus rank, so 3 means bishops on both colours.
      colours |= 1 << ((square_file(square) + square_rank(square)) & 1);
    }
  }
  return colours != 3;
}

// Expects a legal move for the side to move. The board is changed for the check test and restored
// before returning.
std::string match_game_san(board_t* board, int move) {
  std::string text;
  const int from = move_from(move);
  const int to = move_to(move);
  const int piece = board->square[from];
  if (move_is_castle(move)) {
    text = square_file(to) == FileG ? "O-O" : "O-O-O";
  } else if (piece_is_pawn(piece)) {
    if (move_is_capture(move, board)) {
      text += static_cast<char>('a' + square_file(from) - FileA);
      text += 'x';
    }
    append_square(&text, to);
    if (move_is_promote(move)) {
      text += '=';
      text += kind_letter(move_promote_kind(move));
    }
  } else {
    text += kind_letter(piece & ~ColourMask);
    // The least that tells the move apart from the same piece kind's moves to `to`:
    // the file if it is enough, else the rank, else both.
    list_t list;
    // Legal moves, so a pinned piece that could not really go to the square causes no clash.
    gen_legal_moves(&list, board);
    bool clash = false, same_file = false, same_rank = false;
    for (int i = 0; i < list.count; i++) {
      const int other = list.moves[i];
      const int other_from = move_from(other);
      if (other == move || move_to(other) != to || board->square[other_from] != piece) continue;
      clash = true;
      if (square_file(other_from) == square_file(from)) same_file = true;
      if (square_rank(other_from) == square_rank(from)) same_rank = true;
    }
    if (clash) {
      std::string square;
      append_square(&square, from);
      // Rooks on a1 and h1 going to d1 give "Rad1"; rooks on a1 and a5 going to a3 share the file
      // and give "R1a3". Knights on b1 and f3 share neither, and the file is used: "Nbd2".
      if (!same_file) {
        text += square[0];
      } else if (!same_rank) {
        text += square[1];
      } else {
        text += square;
      }
    }
    if (move_is_capture(move, board)) text += 'x';
    append_square(&text, to);
  }

  undo_t undo;
  move_do(board, move, &undo);
  if (board_is_check(board)) {
    list_t replies;
    gen_legal_moves(&replies, board);
    // A check without a legal reply is mate, which can only be seen with the move made.
    text += replies.count == 0 ? '#' : '+';
  }
  move_undo(board, move, &undo);
  return text;
}

std::string match_game_position(const match_game_t* game) {
  std::string text = game->fen.empty() ? "position startpos" : "position fen " + game->fen;
  if (!game->moves.empty()) {
    text += " moves";
    for (const uint16_t move : game->moves) text += ' ' + match_game_move_text(game, move);
  }
  return text;
}

const char* match_game_result_text(int result) {
  switch (result) {
    case ResultWhite:
      return "1-0";
    case ResultBlack:
      return "0-1";
    case ResultDraw:
      return "1/2-1/2";
    default:
      return "*";
  }
}

const char* match_game_termination(int end) {
  switch (end) {
    case EndIllegalMove:
      return "rules infraction";
    case EndCrash:
      return "abandoned";
    case EndFlag:
    case EndNoAnswer:
      return "time forfeit";
    case EndAdjudicateWin:
    case EndAdjudicateDraw:
    case EndMaxLength:
    case EndTablebase:
    case EndResign:
      return "adjudication";
    case EndNone:
    case EndStopped:
      return "unterminated";
    // Mate, stalemate, repetition, the fifty-move rule and insufficient material end up here.
    default:
      return "normal";
  }
}

std::string match_game_pgn(const match_game_t* game,
                           const std::vector<std::pair<std::string, std::string>>& tags,
                           const std::string& closing_comment, int result) {
  std::string text;
  auto add_tag = [&text](const std::string& name, const std::string& value) {
    text += "[" + name + " \"";
    for (const char c : value) {
      // PGN tag values escape quotes and backslashes with a backslash.
      if (c == '"' || c == '\\') text += '\\';
      text += c;
    }
    text += "\"]\n";
  };
  for (const auto& tag : tags) add_tag(tag.first, tag.second);
  if (!game->fen.empty()) {
    add_tag("SetUp", "1");
    add_tag("FEN", game->fen);
  }
  add_tag("PlyCount", std::to_string(game->moves.size()));
  text += '\n';

  size_t line_start = text.size();
  // The side to move of the first position: the FEN's second field.
  const size_t blank = game->fen.find(' ');
  const bool black_first = blank != std::string::npos && game->fen.compare(blank + 1, 1, "b") == 0;
  for (size_t i = 0; i < game->moves.size(); i++) {
    // Black to move at number 23 makes the first move ply 1, written "23...", and the next ply 2,
    // written "24.". An empty FEN has no blank and so counts as White first.
    const size_t ply = i + (black_first ? 1 : 0);
    const int number = game->first_move_number + static_cast<int>(ply / 2);
    // A move number stays on the line of its move.
    std::string word = game->sans[i];
    if (ply % 2 == 0) {
      word = std::to_string(number) + ". " + word;
    } else if (i == 0 || !game->notes[i - 1].empty()) {
      word = std::to_string(number) + "... " + word;
    }
    append_word(&text, &line_start, word);
    if (!game->notes[i].empty()) append_word(&text, &line_start, "{" + game->notes[i] + "}");
  }
  if (!closing_comment.empty()) append_word(&text, &line_start, "{" + closing_comment + "}");
  append_word(&text, &line_start, match_game_result_text(result));
  text += "\n\n";
  return text;
}
