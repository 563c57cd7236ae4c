#include "board/fen.h"

#include <cstdio>

#include "base/system.h"

namespace {

[[noreturn]] void bad_fen(int pos) { my_fatal("board_from_fen(): bad FEN (pos=%d)\n", pos); }

// Records the index of the offending character for the checked reader.
bool fen_error(int* error_pos, int pos) {
  *error_pos = pos;
  return false;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A castling letter sets its right only when its king and rook stand on their squares.
struct castle_letter_t {
  char letter;
  int right;
  int king_square;
  int king;
  int rook_square;
  int rook;
};

const castle_letter_t CastleLetters[4] = {
    {'K', RightWhiteKingside, SquareE1, PieceWK, SquareH1, PieceWR},
    {'Q', RightWhiteQueenside, SquareE1, PieceWK, SquareA1, PieceWR},
    {'k', RightBlackKingside, SquareE8, PieceBK, SquareH8, PieceBR},
    {'q', RightBlackQueenside, SquareE8, PieceBK, SquareA8, PieceBR},
};

}  // namespace

// The text part of the reader: every field but the lists, counters, sums and keys. False
// at the first character that does not fit, with its index in `error_pos`.
static bool read_fen_text(board_t* board, const char* fen, int* error_pos) {
  for (int sq = 0; sq < SquareNb; sq++) board->square[sq] = PieceBorder;
  for (int i = 0; i < 64; i++) board->square[SquareFrom64[i]] = PieceEmpty;
  board->turn = SideNone;
  board->castle_rights = RightNone;
  board->ep_square = NoSquare;
  board->halfmove_clock = 0;

  int pos = 0;

  // Placement, rank 8 down to rank 1, each rank from file a.
  for (int rank = Rank8; rank >= Rank1; rank--) {
    int file = FileA;
    while (file <= FileH) {
      const char c = fen[pos];
      if (c >= '1' && c <= '8') {
        const int run = c - '0';
        if (file + run > FileH + 1) return fen_error(error_pos, pos);
        file += run;
      } else {
        const int piece = piece_from_char(c);
        if (piece == PieceEmpty) return fen_error(error_pos, pos);
        board->square[square_make(file, rank)] = piece;
        file++;
      }
      pos++;
    }
    if (fen[pos] != (rank > Rank1 ? '/' : ' ')) return fen_error(error_pos, pos);
    pos++;
  }

  // Side to move.
  if (fen[pos] == 'w') {
    board->turn = SideWhite;
  } else if (fen[pos] == 'b') {
    board->turn = SideBlack;
  } else {
    return fen_error(error_pos, pos);
  }
  pos++;
  if (fen[pos] != ' ') return fen_error(error_pos, pos);
  pos++;

  // Castling rights: '-' or the letters K, Q, k, q in this order, each optional.
  if (fen[pos] == '-') {
    pos++;
  } else {
    for (const castle_letter_t& c : CastleLetters) {
      if (fen[pos] != c.letter) continue;
      if (board->square[c.king_square] == c.king && board->square[c.rook_square] == c.rook) {
        board->castle_rights |= c.right;
      }
      pos++;
    }
  }
  if (fen[pos] != ' ') return fen_error(error_pos, pos);
  pos++;

  // En passant: kept only when a pawn of the side to move can capture there.
  if (fen[pos] == '-') {
    pos++;
  } else {
    if (fen[pos] < 'a' || fen[pos] > 'h') return fen_error(error_pos, pos);
    const int file = FileA + (fen[pos] - 'a');
    pos++;
    if (fen[pos] != (board->turn == SideWhite ? '6' : '3')) return fen_error(error_pos, pos);
    const int ep = square_make(file, Rank1 + (fen[pos] - '1'));
    pos++;
    const int pawn = ep ^ 16;
    const int mine = PawnMake[board->turn];
    if (board->square[ep] == PieceEmpty && board->square[pawn] == PawnMake[board->turn ^ 1] &&
        (board->square[pawn - 1] == mine || board->square[pawn + 1] == mine)) {
      board->ep_square = ep;
    }
  }

  // Half-move clock, when present; read with an overflow check and bounded so that the
  // key stack keeps room for game moves and the search. The rest is ignored.
  if (fen[pos] == ' ' && is_digit(fen[pos + 1])) {
    pos++;
    int clock = 0;
    for (; is_digit(fen[pos]); pos++) {
      if (clock <= HalfmoveClockMax) clock = clock * 10 + (fen[pos] - '0');
    }
    board->halfmove_clock = clock > HalfmoveClockMax ? HalfmoveClockMax : clock;
  }

  return true;
}

void board_from_fen(board_t* board, const char* fen) {
  int error_pos;
  if (!read_fen_text(board, fen, &error_pos)) bad_fen(error_pos);
  board_init_list(board);
}

bool board_from_fen_checked(board_t* board, const char* fen, int* error_pos) {
  *error_pos = -1;
  return read_fen_text(board, fen, error_pos) && board_init_list_checked(board);
}

bool board_to_fen(const board_t* board, char* fen, int size) {
  char text[128];
  int pos = 0;
  for (int rank = Rank8; rank >= Rank1; rank--) {
    int empty = 0;
    for (int file = FileA; file <= FileH; file++) {
      const int piece = board->square[square_make(file, rank)];
      if (piece == PieceEmpty) {
        empty++;
        continue;
      }
      if (empty > 0) text[pos++] = static_cast<char>('0' + empty);
      empty = 0;
      text[pos++] = piece_to_char(piece);
    }
    if (empty > 0) text[pos++] = static_cast<char>('0' + empty);
    text[pos++] = rank > Rank1 ? '/' : ' ';
  }
  text[pos++] = board->turn == SideWhite ? 'w' : 'b';
  text[pos++] = ' ';
  if (board->castle_rights == RightNone) text[pos++] = '-';
  for (const castle_letter_t& c : CastleLetters) {
    if ((board->castle_rights & c.right) != 0) text[pos++] = c.letter;
  }
  text[pos++] = ' ';
  if (board->ep_square == NoSquare) {
    text[pos++] = '-';
  } else {
    text[pos++] = static_cast<char>('a' + square_file(board->ep_square) - FileA);
    text[pos++] = static_cast<char>('1' + square_rank(board->ep_square) - Rank1);
  }
  pos += std::snprintf(text + pos, sizeof text - pos, " %d 1", board->halfmove_clock);
  if (pos + 1 > size) return false;
  for (int i = 0; i <= pos; i++) fen[i] = text[i];
  return true;
}
