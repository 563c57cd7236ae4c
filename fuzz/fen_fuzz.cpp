// The FEN reader and everything a position feeds. The input's first line is a FEN (read
// with Chess960 castling, and castles written as the king taking its rook, when the line
// starts with '*'); the rest is read as move texts and raw 16-bit move values to try on
// the position.
//
// Every FEN the reader accepts must give a board that keeps its invariants; its FEN text
// reads back to the same board; the legal-move generator agrees with the pseudo-legal
// generators filtered by a make-and-test reference, over a perft of depth 2; every move's
// text converts back to the move; making and unmaking restores the board; the check test,
// the exchange evaluation of every capture and the evaluation give sane answers; and no
// move text or stored move value outside the legal list passes the gates that let moves
// in from outside the engine (GUI, transposition table, killers).
#include <cstdint>
#include <cstring>

#include "board/move.h"
#include "board/move_do.h"
#include "board/piece.h"
#include "eval/eval.h"
#include "fuzz_support.h"
#include "movegen/list.h"
#include "movegen/move_gen.h"
#include "movegen/move_legal.h"
#include "movegen/see.h"

namespace {

// An exchange may end with a king taken (10000) on top of the material won before it.
enum { FenSize = 512, SeeBound = 2 * ValueKing };

bool list_has(const list_t* list, int move) {
  for (int i = 0; i < list->count; i++) {
    if (list->moves[i] == move) return true;
  }
  return false;
}

// The pseudo-legal moves the generators produce: the evasions in check, otherwise every
// move, the en-passant captures and the castles.
void pseudo_moves(list_t* list, board_t* board) {
  attack_t attack;
  attack_set(&attack, board);
  if (attack_is_check(&attack)) {
    gen_evasions(list, board, &attack, false, false);
  } else {
    list_clear(list);
    add_moves(list, board);
    add_ep_captures(list, board);
    add_castle_moves(list, board);
  }
}

// Reference legality: make the move and look at the mover's king.
bool legal_by_making(board_t* board, int move) {
  const int me = board->turn;
  undo_t undo;
  move_do(board, move, &undo);
  const bool legal = !square_attacked(board, me ^ 1, board_king(board, me));
  move_undo(board, move, &undo);
  return legal;
}

// The legal list equals the pseudo-legal moves that the reference keeps, each once, and
// agrees with pseudo_is_legal.
void check_legal_list(board_t* board, const list_t* legal) {
  list_t pseudo;
  pseudo_moves(&pseudo, board);
  int kept = 0;
  for (int i = 0; i < pseudo.count; i++) {
    const int move = pseudo.moves[i];
    const bool reference = legal_by_making(board, move);
    FUZZ_CHECK(pseudo_is_legal(move, board) == reference);
    FUZZ_CHECK(list_has(legal, move) == reference);
    if (reference) kept++;
  }
  FUZZ_CHECK(kept == legal->count);
}

void check_eval(const board_t* board) {
  const int value = eval(board);
  FUZZ_CHECK(value >= -EvalMax && value <= EvalMax);
}

// Checks of one position and of every legal move in it; `depth` 2 walks the children too.
void check_position(board_t* board, int depth) {
  FUZZ_CHECK(board_is_ok(board));
  check_eval(board);
  list_t legal;
  gen_legal_moves(&legal, board);
  check_legal_list(board, &legal);
  if (depth <= 1) return;

  static board_t saved;
  saved = *board;
  const int me = board->turn;
  for (int i = 0; i < legal.count; i++) {
    const int move = legal.moves[i];
    char text[MoveStringSize];
    FUZZ_CHECK(move_to_string(move, text, sizeof text));
    FUZZ_CHECK(move_from_text(text, board) == move);
    FUZZ_CHECK(move_is_legal(move, board));
    FUZZ_CHECK(move_pseudo_ok(move, board));
    if (move_is_capture(move, board)) {
      const int value = see_move(move, board);
      FUZZ_CHECK(value >= -SeeBound && value <= SeeBound);
    }
    const bool gives_check = move_is_check(move, board);

    undo_t undo;
    move_do(board, move, &undo);
    FUZZ_CHECK(!square_attacked(board, me ^ 1, board_king(board, me)));
    FUZZ_CHECK(board_is_check(board) == gives_check);
    check_position(board, depth - 1);
    move_undo(board, move, &undo);
    FUZZ_CHECK(board_equal(board, &saved));
  }

  if (!board_is_check(board)) {
    undo_t undo;
    null_move_make(board, &undo);
    FUZZ_CHECK(board_is_ok(board));
    null_move_unmake(board, &undo);
    FUZZ_CHECK(board_equal(board, &saved));
  }
}

// Move texts and stored move values from the input: whatever passes the gates that let
// moves in from outside must be a move of the position.
void check_foreign_moves(board_t* board, const char* text, const uint8_t* raw, size_t raw_size) {
  list_t legal;
  gen_legal_moves(&legal, board);
  const char* token = text;
  for (int n = 0; *token != '\0' && n < 64; n++) {
    while (*token == ' ') token++;
    if (*token == '\0') break;
    const int length = move_text_length(token);
    const int move = move_from_text(token, board);
    if (move_is_legal(move, board)) FUZZ_CHECK(list_has(&legal, move));
    token += length;
  }
  for (size_t i = 0; i + 1 < raw_size && i < 128; i += 2) {
    // Stored moves come from the generators of some position (a transposition-table slot
    // may belong to another position with the same index, a killer to a sibling), so
    // they are well formed: only promotions carry a promotion piece.
    int move = raw[i] << 8 | raw[i + 1];
    if (!move_is_promote(move)) move &= ~0x3000;
    const bool legal_move = list_has(&legal, move);
    FUZZ_CHECK(move_is_legal(move, board) == legal_move);
    if (move_pseudo_ok(move, board)) FUZZ_CHECK(move_is_pseudo_debug(move, board));
    if (quiet_pseudo_ok(move, board)) {
      FUZZ_CHECK(move_is_pseudo_debug(move, board));
      FUZZ_CHECK(!move_is_capture(move, board));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_engine_tables();

  // First line: the FEN (an embedded NUL ends it early, as it would in the engine).
  char fen[FenSize];
  size_t length = 0;
  while (length < size && length < FenSize - 1 && data[length] != '\n') {
    fen[length] = char(data[length]);
    length++;
  }
  fen[length] = '\0';
  const uint8_t* rest = data + length + (length < size ? 1 : 0);
  const size_t rest_size = size - size_t(rest - data);

  const bool chess960 = fen[0] == '*';
  const char* text = chess960 ? fen + 1 : fen;
  static board_t board;
  int error_pos = 12345;
  if (!board_from_fen_checked(&board, text, &error_pos, chess960)) {
    FUZZ_CHECK(error_pos >= -1 && error_pos <= int(std::strlen(text)));
    return 0;
  }
  FUZZ_CHECK(error_pos == -1);
  move_text_set_chess960(chess960, &board);

  // The FEN that the board writes reads back to the same board.
  char written[128];
  FUZZ_CHECK(board_to_fen(&board, written, sizeof written));
  static board_t again;
  FUZZ_CHECK(board_from_fen_checked(&again, written, &error_pos, chess960));
  FUZZ_CHECK(board_equal(&board, &again));

  check_position(&board, 2);

  // The rest of the input: a line of move texts, then raw move values.
  char moves[FenSize];
  size_t n = 0;
  while (n < rest_size && n < FenSize - 1 && rest[n] != '\n') {
    moves[n] = char(rest[n]);
    n++;
  }
  moves[n] = '\0';
  const size_t raw_start = n + (n < rest_size ? 1 : 0);
  check_foreign_moves(&board, moves, rest + raw_start, rest_size - raw_start);
  return 0;
}
