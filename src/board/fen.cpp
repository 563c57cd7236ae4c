#include "board/fen.h"

#include <cstdio>
#include <cstring>

#include "base/system.h"

#include "board/move_do.h"

namespace {

[[noreturn]] void bad_fen(int pos) { my_fatal("board_from_fen(): bad FEN (pos=%d)\n", pos); }

// Where the text reader stopped: the index of the offending character, or, for a castling
// right whose king or rook is missing, that letter (the position is then illegal).
struct fen_fault_t {
  int pos;
  char castle_letter;
};

bool fen_error(fen_fault_t* fault, int pos) {
  fault->pos = pos;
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

// The rook square of each right in standard chess, by castle_index.
const int StandardRook[4] = {SquareH1, SquareA1, SquareH8, SquareA8};

int first_rank(int side) { return side == SideWhite ? Rank1 : Rank8; }

// The king of `side` on its first rank, or NoSquare.
int first_rank_king(const board_t* board, int side) {
  for (int file = FileA; file <= FileH; file++) {
    const int sq = square_make(file, first_rank(side));
    if (board->square[sq] == PieceWK + side) return sq;
  }
  return NoSquare;
}

// The squares that the castle of right `index` needs empty, nearest to the king first, and
// those that its king passes, from the king's side. The king goes to the g (c) file and the
// rook to the f (d) file: every square from the leftmost to the rightmost of the four
// must be empty but for the king and the rook.
void castle_paths(board_t* board, int index, int king) {
  const int rook = board->castle_rook[index];
  const bool queenside = index % 2 == 1;
  const int king_to = square_make(queenside ? FileC : FileG, square_rank(king));
  const int rook_to = queenside ? king_to + 1 : king_to - 1;
  int low = king < rook ? king : rook;
  int high = king < rook ? rook : king;
  if (king_to < low) low = king_to;
  if (rook_to < low) low = rook_to;
  if (king_to > high) high = king_to;
  if (rook_to > high) high = rook_to;
  uint8_t* empty = board->castle_empty[index];
  for (int distance = 1; distance < 8; distance++) {
    const int below = king - distance;
    const int above = king + distance;
    if (below >= low && below != rook) *empty++ = static_cast<uint8_t>(below);
    if (above <= high && above != rook) *empty++ = static_cast<uint8_t>(above);
  }
  *empty = NoSquare;
  uint8_t* pass = board->castle_pass[index];
  const int step = king_to > king ? 1 : -1;
  for (int sq = king; sq != king_to; sq += step) {
    if (sq != king) *pass++ = static_cast<uint8_t>(sq);
  }
  *pass = NoSquare;
}

// The Chess960 castling field, from its first character: '-', or one letter per right in
// any order, White's in upper case. K, Q, k and q take the outermost rook on that side of
// the king and are ignored without one, as in standard chess; a file letter names the
// rook's file, and a missing king or rook is then a fault. `*pos` ends on the character
// after the field.
bool read_castling_960(board_t* board, const char* fen, int* pos, fen_fault_t* fault) {
  bool file_letters = false;
  bool kqkq_letters = false;
  if (fen[*pos] == '-') {
    (*pos)++;
  } else {
    for (; fen[*pos] != ' ' && fen[*pos] != '\0'; (*pos)++) {
      const char c = fen[*pos];
      const bool upper = c >= 'A' && c <= 'Z';
      const char lower = upper ? static_cast<char>(c - 'A' + 'a') : c;
      const bool file_letter = lower >= 'a' && lower <= 'h';
      if (!file_letter && lower != 'k' && lower != 'q') return fen_error(fault, *pos);
      const int side = upper ? SideWhite : SideBlack;
      const int king = first_rank_king(board, side);
      int rook;
      bool queenside;
      if (file_letter) {
        file_letters = true;
        rook = square_make(FileA + (lower - 'a'), first_rank(side));
        if (king == NoSquare || board->square[rook] != PieceWR + side) {
          fault->pos = -1;
          fault->castle_letter = c;
          return false;
        }
        queenside = square_file(rook) < square_file(king);
      } else {
        kqkq_letters = true;
        queenside = lower == 'q';
        rook = king == NoSquare ? NoSquare : board_outer_rook(board, side, king, queenside);
        if (rook == NoSquare) continue;
      }
      const int index = castle_index(side, queenside);
      if ((board->castle_rights & (1 << index)) != 0) return fen_error(fault, *pos);
      board->castle_rights |= 1 << index;
      board->castle_rook[index] = rook;
    }
  }
  board->castle_notation = file_letters && !kqkq_letters ? CastleNotationFiles : CastleNotationKQkq;
  // Kings on the e file and rooks in the corners: the standard tables, and the same board
  // as the standard reader's (rights not held keep the standard rook squares).
  for (int index = 0; index < 4; index++) {
    if ((board->castle_rights & (1 << index)) == 0) continue;
    const int side = index / 2;
    const int king = side == SideWhite ? SquareE1 : SquareE8;
    if (first_rank_king(board, side) != king || board->castle_rook[index] != StandardRook[index]) {
      board->castle_custom = true;
    }
  }
  if (!board->castle_custom) {
    for (int index = 0; index < 4; index++)
      castle_paths(board, index, index < 2 ? SquareE1 : SquareE8);
    return true;
  }
  // A right is lost as soon as anything moves from or to its king's or its rook's square.
  for (int sq = 0; sq < SquareNb; sq++) board->castle_mask[sq] = RightAll;
  for (int index = 0; index < 4; index++) {
    const int right = 1 << index;
    if ((board->castle_rights & right) == 0) continue;
    const int side = index / 2;
    const int side_rights = side == SideWhite ? RightWhiteKingside | RightWhiteQueenside
                                              : RightBlackKingside | RightBlackQueenside;
    const int king = first_rank_king(board, side);
    board->castle_mask[board->castle_rook[index]] &= ~right;
    board->castle_mask[king] &= ~side_rights;
    castle_paths(board, index, king);
  }
  return true;
}

// The illegal-position message of a castling letter whose king or rook is missing.
[[noreturn]] void bad_castle(const board_t* board, char letter) {
  const bool white = letter >= 'A' && letter <= 'Z';
  const int side = white ? SideWhite : SideBlack;
  const char* colour = white ? "white" : "black";
  const char rank = side == SideWhite ? '1' : '8';
  if (first_rank_king(board, side) == NoSquare) {
    my_fatal(
        "board_from_fen(): illegal position: castling right %c without the %s king on "
        "rank %c\n",
        letter, colour, rank);
  }
  const char file = white ? static_cast<char>(letter - 'A' + 'a') : letter;
  my_fatal("board_from_fen(): illegal position: castling right %c without a %s rook on %c%c\n",
           letter, colour, file, rank);
}

}  // namespace

// The text part of the reader: every field but the lists, counters, sums and keys. False
// at the first character that does not fit, with its index in `fault`.
static bool read_fen_text(board_t* board, const char* fen, bool chess960, fen_fault_t* fault) {
  for (int sq = 0; sq < SquareNb; sq++) board->square[sq] = PieceBorder;
  for (int i = 0; i < 64; i++) board->square[SquareFrom64[i]] = PieceEmpty;
  board->turn = SideNone;
  board->castle_rights = RightNone;
  for (int index = 0; index < 4; index++) board->castle_rook[index] = StandardRook[index];
  board->castle_notation = CastleNotationKQkq;
  board->castle_custom = false;
  for (int sq = 0; sq < SquareNb; sq++)
    board->castle_mask[sq] = static_cast<uint8_t>(CastleMask[sq]);
  std::memset(board->castle_empty, 0, sizeof board->castle_empty);
  std::memset(board->castle_pass, 0, sizeof board->castle_pass);
  if (!chess960) {
    for (int index = 0; index < 4; index++)
      castle_paths(board, index, index < 2 ? SquareE1 : SquareE8);
  }
  board->ep_square = NoSquare;
  board->halfmove_clock = 0;
  fault->castle_letter = '\0';

  int pos = 0;

  // Placement, rank 8 down to rank 1, each rank from file a.
  for (int rank = Rank8; rank >= Rank1; rank--) {
    int file = FileA;
    while (file <= FileH) {
      const char c = fen[pos];
      if (c >= '1' && c <= '8') {
        const int run = c - '0';
        if (file + run > FileH + 1) return fen_error(fault, pos);
        file += run;
      } else {
        const int piece = piece_from_char(c);
        if (piece == PieceEmpty) return fen_error(fault, pos);
        board->square[square_make(file, rank)] = piece;
        file++;
      }
      pos++;
    }
    if (fen[pos] != (rank > Rank1 ? '/' : ' ')) return fen_error(fault, pos);
    pos++;
  }

  // Side to move.
  if (fen[pos] == 'w') {
    board->turn = SideWhite;
  } else if (fen[pos] == 'b') {
    board->turn = SideBlack;
  } else {
    return fen_error(fault, pos);
  }
  pos++;
  if (fen[pos] != ' ') return fen_error(fault, pos);
  pos++;

  // Castling rights: '-' or the letters K, Q, k, q in this order, each optional; for
  // Chess960 also file letters, and kings and rooks on other files.
  if (chess960) {
    if (!read_castling_960(board, fen, &pos, fault)) return false;
  } else if (fen[pos] == '-') {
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
  if (fen[pos] != ' ') return fen_error(fault, pos);
  pos++;

  // En passant: kept only when a pawn of the side to move can capture there.
  if (fen[pos] == '-') {
    pos++;
  } else {
    if (fen[pos] < 'a' || fen[pos] > 'h') return fen_error(fault, pos);
    const int file = FileA + (fen[pos] - 'a');
    pos++;
    if (fen[pos] != (board->turn == SideWhite ? '6' : '3')) return fen_error(fault, pos);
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

void board_from_fen(board_t* board, const char* fen, bool chess960) {
  fen_fault_t fault;
  if (!read_fen_text(board, fen, chess960, &fault)) {
    if (fault.castle_letter != '\0') bad_castle(board, fault.castle_letter);
    bad_fen(fault.pos);
  }
  board_init_list(board);
}

bool board_from_fen_checked(board_t* board, const char* fen, int* error_pos, bool chess960) {
  fen_fault_t fault;
  if (!read_fen_text(board, fen, chess960, &fault)) {
    *error_pos = fault.castle_letter != '\0' ? -1 : fault.pos;
    return false;
  }
  *error_pos = -1;
  return board_init_list_checked(board);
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
  for (int index = 0; index < 4; index++) {
    if ((board->castle_rights & (1 << index)) == 0) continue;
    // As the rights were read: K, Q, k, q for an outermost rook (always so in standard
    // chess), else the rook's file, in upper case for White.
    const int side = index / 2;
    const bool queenside = index % 2 == 1;
    const int rook = board->castle_rook[index];
    if (board->castle_notation == CastleNotationKQkq &&
        rook == board_outer_rook(board, side, board_king(board, side), queenside)) {
      text[pos++] = "KQkq"[index];
    } else {
      const char file = static_cast<char>(square_file(rook) - FileA);
      text[pos++] = static_cast<char>((side == SideWhite ? 'A' : 'a') + file);
    }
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

namespace {

// The blank-separated field of `fen` that holds character `pos` (fields are numbered from
// 0, the placement), copied into `field`, and its number.
int fen_field(const char* fen, int pos, char* field, int size) {
  int number = 0;
  int start = 0;
  for (int i = 0; i < pos && fen[i] != '\0'; i++) {
    if (fen[i] == ' ') {
      number++;
      start = i + 1;
    }
  }
  int end = start;
  while (fen[end] != ' ' && fen[end] != '\0') end++;
  snprintf(field, size_t(size), "%.*s", end - start > 40 ? 40 : end - start, fen + start);
  return number;
}

// What is wrong with the placement field, when the text reader would stop in it: the
// number of ranks, a character that is no piece and no digit, a rank of other than eight
// squares. False when the field is well formed.
bool placement_refusal(const char* fen, char* reason, int size) {
  int length = 0;
  while (fen[length] != ' ' && fen[length] != '\0') length++;
  int ranks = 1;
  for (int i = 0; i < length; i++) ranks += fen[i] == '/';
  if (ranks != 8) {
    snprintf(reason, size_t(size), "the FEN has %d ranks, not 8", ranks);
    return true;
  }
  int start = 0;
  for (int rank = 8; rank >= 1; rank--) {
    int end = start;
    while (end < length && fen[end] != '/') end++;
    int squares = 0;
    for (int i = start; i < end; i++) {
      const char c = fen[i];
      if (c >= '1' && c <= '8') {
        squares += c - '0';
      } else if (piece_from_char(c) != PieceEmpty) {
        squares++;
      } else {
        snprintf(reason, size_t(size),
                 "rank %d of the FEN has '%c', which is neither a piece letter (PNBRQK for "
                 "White, pnbrqk for Black) nor a digit 1 to 8",
                 rank, c);
        return true;
      }
    }
    if (squares != 8) {
      snprintf(reason, size_t(size), "rank %d of the FEN (\"%.*s\") has %d squares, not 8", rank,
               end - start > 20 ? 20 : end - start, fen + start, squares);
      return true;
    }
    start = end + 1;
  }
  return false;
}

// What is wrong with a FEN text that the reader stopped at `pos` in, after its placement;
// `turn` is the side to move when the reader got that far.
void text_refusal(const char* fen, int pos, bool chess960, int turn, char* reason, int size) {
  char field[48];
  int number = fen_field(fen, pos, field, sizeof field);
  bool missing = field[0] == '\0';
  if (fen[pos] == '\0') {
    // The text ends early: the field after the last one given is missing.
    number = 0;
    for (int i = 0; i < pos; i++) number += fen[i] != ' ' && (i == 0 || fen[i - 1] == ' ');
    missing = true;
  }
  if (number <= 1) {
    if (missing) {
      snprintf(reason, size_t(size), "the side to move (w or b) is missing");
    } else {
      snprintf(reason, size_t(size), "the side to move is \"%s\", not w or b", field);
    }
  } else if (number == 2) {
    if (missing) {
      snprintf(reason, size_t(size), "the castling field is missing (- when no side may castle)");
    } else if (chess960) {
      snprintf(reason, size_t(size),
               "the castling field \"%s\" is not -, or K, Q, k, q and rook files, each right "
               "once",
               field);
    } else {
      snprintf(reason, size_t(size),
               "the castling field \"%s\" is not -, or K, Q, k, q in this order", field);
    }
  } else if (missing) {
    snprintf(reason, size_t(size), "the en-passant field is missing (- when there is none)");
  } else {
    snprintf(reason, size_t(size), "the en-passant field \"%s\" is not - or a square on rank %c",
             field, turn == SideWhite ? '6' : '3');
  }
}

// What makes a position that the text reader took unacceptable.
void position_refusal(const board_t* board, char* reason, int size) {
  static const char* const Name[2] = {"White", "Black"};
  int kings[2] = {0, 0};
  int pawns[2] = {0, 0};
  int men[2] = {0, 0};
  int count[12] = {0};
  for (int i = 0; i < 64; i++) {
    const int sq = SquareFrom64[i];
    const int piece = board->square[sq];
    if (piece == PieceEmpty) continue;
    const int side = piece_colour(piece);
    men[side]++;
    count[PieceTo12[piece]]++;
    if (piece_is_king(piece)) kings[side]++;
    if (piece_is_pawn(piece)) {
      pawns[side]++;
      if (SquareIsPromote[sq]) {
        snprintf(reason, size_t(size),
                 "a %s pawn stands on %c%c, and pawns never stand on rank 1 or 8",
                 side == SideWhite ? "white" : "black", 'a' + square_file(sq) - FileA,
                 '1' + square_rank(sq) - Rank1);
        return;
      }
    }
  }
  for (int side = SideWhite; side <= SideBlack; side++) {
    if (kings[side] != 1) {
      if (kings[side] == 0) {
        snprintf(reason, size_t(size), "%s has no king", Name[side]);
      } else {
        snprintf(reason, size_t(size), "%s has %d kings, not one", Name[side], kings[side]);
      }
      return;
    }
  }
  for (int side = SideWhite; side <= SideBlack; side++) {
    if (pawns[side] > 8) {
      snprintf(reason, size_t(size), "%s has %d pawns, more than 8", Name[side], pawns[side]);
      return;
    }
    if (men[side] > 16) {
      snprintf(reason, size_t(size), "%s has %d men, more than 16", Name[side], men[side]);
      return;
    }
    // Every piece beyond the initial set came from a promotion, which cost a pawn.
    const int extra[4][2] = {
        {WhiteKnight12, 2}, {WhiteBishop12, 2}, {WhiteRook12, 2}, {WhiteQueen12, 1}};
    int promoted = 0;
    for (const auto& e : extra) {
      if (count[e[0] + side] > e[1]) promoted += count[e[0] + side] - e[1];
    }
    if (promoted > 8 - pawns[side]) {
      snprintf(reason, size_t(size),
               "%s has %d pieces beyond its initial set but only %d pawns missing to have "
               "promoted them",
               Name[side], promoted, 8 - pawns[side]);
      return;
    }
  }
  // The lists are built: the check tests can run.
  const int me = board->turn;
  const int my_king = board_king(board, me);
  const int your_king = board_king(board, me ^ 1);
  const int file_gap = square_file(my_king) - square_file(your_king);
  const int rank_gap = square_rank(my_king) - square_rank(your_king);
  if (file_gap >= -1 && file_gap <= 1 && rank_gap >= -1 && rank_gap <= 1) {
    snprintf(reason, size_t(size), "the kings stand next to each other");
  } else if (board_attackers(board, me, your_king) != 0) {
    snprintf(reason, size_t(size), "%s is in check, but it is %s's turn to move", Name[me ^ 1],
             Name[me]);
  } else {
    snprintf(reason, size_t(size), "%s is in check from more than two men at once", Name[me]);
  }
}

}  // namespace

bool fen_refusal(const char* fen, bool chess960, char* reason, int size) {
  static board_t board;  // a scratch board: the one being set up must not change
  const char* p = fen;
  while (*p == ' ') p++;
  if (*p == '\0') {
    snprintf(reason, size_t(size), "the FEN is empty");
    return true;
  }
  fen_fault_t fault;
  if (!read_fen_text(&board, fen, chess960, &fault)) {
    if (fault.castle_letter != '\0') {
      const char letter = fault.castle_letter;
      const bool white = letter >= 'A' && letter <= 'Z';
      const int side = white ? SideWhite : SideBlack;
      const char rank = white ? '1' : '8';
      if (first_rank_king(&board, side) == NoSquare) {
        snprintf(reason, size_t(size), "castling right %c needs the %s king on rank %c", letter,
                 white ? "white" : "black", rank);
      } else {
        snprintf(reason, size_t(size), "castling right %c needs a %s rook on %c%c", letter,
                 white ? "white" : "black", white ? char(letter - 'A' + 'a') : letter, rank);
      }
    } else if (!placement_refusal(fen, reason, size)) {
      text_refusal(fen, fault.pos, chess960, board.turn, reason, size);
    }
    return true;
  }
  if (board_init_list_checked(&board)) return false;
  position_refusal(&board, reason, size);
  return true;
}
