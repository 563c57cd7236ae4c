#include "board/move.h"

const char NullMoveString[] = "null";

namespace {

// The castle text convention and, for Chess960, the rook square of each right.
bool TextChess960 = false;
int TextCastleRook[4] = {SquareH1, SquareA1, SquareH8, SquareA8};

bool square_to_text(int square, char* text) {
  text[0] = static_cast<char>('a' + square_file(square) - FileA);
  text[1] = static_cast<char>('1' + square_rank(square) - Rank1);
  return true;
}

// Square of a file letter and rank digit, or NoSquare.
int square_from_text(char file, char rank) {
  if (file < 'a' || file > 'h' || rank < '1' || rank > '8') return NoSquare;
  return square_make(FileA + (file - 'a'), Rank1 + (rank - '1'));
}

}  // namespace

void move_text_set_chess960(bool on, const board_t* board) {
  TextChess960 = on;
  for (int i = 0; i < 4; i++) TextCastleRook[i] = board->castle_rook[i];
}

bool move_text_is_chess960() { return TextChess960; }

bool move_is_capture(int move, const board_t* board) {
  // A Chess960 castle may land on its own rook's square: no capture.
  return move_is_en_passant(move) ||
         (board->square[move_to(move)] != PieceEmpty && !move_is_castle(move));
}

bool move_to_string(int move, char string[], int size) {
  if (size < MoveStringSize) return false;
  if (move == NullMove) {
    for (int i = 0; i < 5; i++) string[i] = NullMoveString[i];
    return true;
  }
  int to = move_to(move);
  if (TextChess960 && move_is_castle(move)) to = TextCastleRook[castle_index_of(to)];
  square_to_text(move_from(move), string);
  square_to_text(to, string + 2);
  int length = 4;
  if (move_is_promote(move)) string[length++] = "nbrq"[(move >> 12) & 3];
  string[length] = '\0';
  return true;
}

int move_text_length(const char* text) {
  int length = 0;
  while (text[length] != '\0' && text[length] != ' ') length++;
  return length;
}

int move_from_text(const char* text, const board_t* board) {
  // Look no further than the token: it ends at a blank or at the end of the text.
  const int length = move_text_length(text);
  if (length != 4 && length != 5) return NoMove;
  const int from = square_from_text(text[0], text[1]);
  const int to = square_from_text(text[2], text[3]);
  if (from == NoSquare || to == NoSquare) return NoMove;
  int move = move_make(from, to);
  const int piece = board->square[from];
  if (length == 5) {
    switch (text[4]) {
      case 'n':
        move |= MovePromoteKnight;
        break;
      case 'b':
        move |= MovePromoteBishop;
        break;
      case 'r':
        move |= MovePromoteRook;
        break;
      case 'q':
        move |= MovePromoteQueen;
        break;
      default:
        return NoMove;
    }
    // A promotion letter belongs only on a pawn's move to the last rank.
    if (!piece_is_pawn(piece) || !SquareIsPromote[to]) return NoMove;
    return move;
  }
  if (piece_is_pawn(piece) && to == board->ep_square) {
    move |= MoveKindEnPassant;
  } else if (TextChess960) {
    // The king taking its own rook of a castling right held: the castle to the c or g file.
    if (piece_is_king(piece) && board->square[to] == PieceWR + piece_colour(piece)) {
      const int side = piece_colour(piece);
      const bool queenside = square_file(to) < square_file(from);
      const int index = castle_index(side, queenside);
      if ((board->castle_rights & (1 << index)) != 0 && board->castle_rook[index] == to) {
        const int king_to = square_make(queenside ? FileC : FileG, square_rank(from));
        return move_make(from, king_to, MoveKindCastle);
      }
    }
  } else if (piece_is_king(piece) && (to - from == 2 || to - from == -2)) {
    move |= MoveKindCastle;
  }
  return move;
}
