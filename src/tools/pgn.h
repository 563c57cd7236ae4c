// Reading games from PGN text: the tokenizer, the game reader (tag pairs, move numbers,
// SAN moves, comments, variations, NAGs, results, games set up from a FEN tag) and the
// resolution of SAN moves against the engine's own legal move generator.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "board/board.h"

enum {
  PgnTokenEnd,             // end of the input
  PgnTokenSymbol,          // move, move number, result, tag name
  PgnTokenString,          // "..." with its escapes resolved
  PgnTokenPeriod,          // one or more '.'
  PgnTokenNag,             // $n, or a free-standing "!", "?", "!?" ...
  PgnTokenTagOpen,         // [
  PgnTokenTagClose,        // ]
  PgnTokenVariationOpen,   // (
  PgnTokenVariationClose,  // )
  PgnTokenBad,             // text that no token can hold; `problem` says why
};

struct pgn_token_t {
  int kind;
  std::string text;     // the token's characters (for a string: its contents)
  int line;             // line on which the token starts
  const char* problem;  // for PgnTokenBad: what is wrong ("unterminated string" ...)
};

// A PGN source read through its own buffer, counting lines.
struct pgn_reader_t {
  FILE* file;
  bool owns_file;
  std::string name;  // file name used in messages
  std::vector<unsigned char> buffer;
  int buffer_pos;
  int buffer_size;
  int line;
  bool line_start;  // the next character begins a line (a '%' there escapes the line)
  bool has_pushed;  // one token handed back by the game reader
  pgn_token_t pushed;
  bool chess960;  // FEN tags are read with Chess960 castling rights (off when opened)
};

// One game as read: its tags, the positions it went through and the moves played.
struct pgn_game_t {
  int line;                                               // line of the game's first token
  std::vector<std::pair<std::string, std::string>> tags;  // in file order
  std::string fen;              // the FEN tag, empty for the standard start
  std::string result;           // "1-0", "0-1", "1/2-1/2", "*", or empty when the game had none
  std::vector<uint16_t> moves;  // engine moves, in the order played
  std::vector<uint64_t> keys;   // key of the position before each move
  // Set when the game is bad: where, what, and the offending token.
  int error_line;
  std::string error;
  std::string error_token;
};

enum {
  PgnGameNone,  // no more games
  PgnGameOk,
  PgnGameBad,  // the game was read to its end but cannot be used; see its error fields
};

// Opens a PGN file; false (with errno set) when it cannot be opened.
bool pgn_open(pgn_reader_t* reader, const char* path);
// Reads from an already open stream, which stays the caller's; `name` is used in messages.
void pgn_attach(pgn_reader_t* reader, FILE* file, const char* name);
void pgn_close(pgn_reader_t* reader);

// The next token; comments, '%' escape lines and whitespace are skipped.
void pgn_next_token(pgn_reader_t* reader, pgn_token_t* token);

// Reads the next game. A bad game is read to its end (its result, or the tags of the next
// game) so that reading goes on with the game after it.
int pgn_read_game(pgn_reader_t* reader, pgn_game_t* game);

// True for the four game results.
bool pgn_is_result(const char* text);

// A SAN move taken apart, before it is matched with the legal moves.
struct san_t {
  int castle;     // 0, or the king's destination file part: FileG or FileC
  int piece;      // colourless kind: KindKnight .. KindKing, or 0 for a pawn
  int from_file;  // file part 4-11 of a disambiguation, or 0
  int from_rank;  // rank part 4-11 of a disambiguation, or 0
  int to;         // destination square (0 for castling)
  int promote;    // colourless kind of a promotion, or 0
};

enum {
  SanOk,
  SanMalformed,  // not a SAN move at all
  SanIllegal,    // no legal move fits
  SanAmbiguous,  // more than one legal move fits
};

// Takes a SAN text apart; check and mate marks and "!", "?" suffixes are ignored, and
// "=Q" and "Q", "O-O" and "0-0" are both read. False when the text is no SAN move.
bool san_parse(const char* text, san_t* san);
// The legal move of the board that the SAN text names, in `*move`; SanOk or the reason.
int san_to_move(const char* text, board_t* board, int* move);
// Text of the SAN result codes, for messages.
const char* san_error_text(int code);

// True when board_from_fen accepts the FEN text; checked without ending the
// process, so that a game with a bad FEN tag can be skipped.
bool pgn_fen_is_ok(const char* fen);
