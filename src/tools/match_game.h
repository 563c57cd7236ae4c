// One game of the match runner: the moves played from the opening's position, the rules
// that end a game by themselves (mate, stalemate, threefold repetition, the fifty-move
// rule, insufficient material), SAN text of the moves, and the game written as PGN.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "board/board.h"

// How a game ended. The first five follow from the position alone.
enum {
  EndNone,
  EndCheckmate,
  EndStalemate,
  EndRepetition,      // the same position the third time
  EndFiftyMoves,      // a hundred plies without a capture or a pawn move
  EndMaterial,        // neither side can ever mate
  EndIllegalMove,     // the side to move answered a move that is not legal (or no move)
  EndCrash,           // its engine exited, closed its pipes or failed to start
  EndFlag,            // its clock went below zero
  EndNoAnswer,        // no answer within the move timeout of a game without a clock
  EndAdjudicateWin,   // both engines agreed on a winning score long enough
  EndAdjudicateDraw,  // both engines agreed on a drawn score long enough
  EndMaxLength,       // the game reached the longest length allowed
  EndTablebase,       // the endgame tables hold the position
  EndResign,          // the loser's own score was hopeless long enough
  EndStopped,         // the match was stopped while the game ran; it is not counted
  EndNb,
};

enum { ResultNone, ResultWhite, ResultBlack, ResultDraw };

struct match_game_t {
  std::string fen;     // FEN of the game's first position; empty for the standard start
  bool chess960;       // castles are written as the king taking its own rook
  int castle_rook[4];  // the rook square of each castling right, as the first position has them
  int first_move_number;
  board_t board;                   // the position now
  std::vector<uint16_t> moves;     // every move since the first position
  std::vector<std::string> sans;   // the same moves in SAN
  std::vector<std::string> notes;  // a comment per move (empty for the opening's moves)
  std::vector<uint64_t> keys;      // key of every position, the first one included
};

// Sets the game to its first position; false for a FEN that the board refuses. With
// `chess960` the FEN's castling rights are read as Chess960 ones.
bool match_game_start(match_game_t* game, const std::string& fen, bool chess960 = false);
// The coordinate text of a move in the UCI form of the game: a Chess960 castle is the
// king's move to its own rook's square ("e1h1", "b1a1").
std::string match_game_move_text(const match_game_t* game, int move);
// The legal move whose coordinate text is exactly `text`, or NoMove.
int match_game_find_move(match_game_t* game, const std::string& text);
// Plays a legal move and keeps its SAN and its comment.
void match_game_play(match_game_t* game, int move, const std::string& note);
// EndNone, or how the rules end the game in the position now: mate and stalemate come
// before the draws, so a mate on the hundredth quiet ply is a mate.
int match_game_rules_end(match_game_t* game);
// True when no sequence of legal moves can mate: bare kings, a single minor piece, or
// bishops only, all on squares of one colour.
bool match_game_insufficient(const board_t* board);
// SAN of a legal move of the board: piece letter, the least disambiguation, "x", "=Q",
// "+" or "#"; castles as "O-O" and "O-O-O".
std::string match_game_san(board_t* board, int move);
// "startpos" or "fen FEN", then " moves" and every move: the UCI position command's text.
std::string match_game_position(const match_game_t* game);

// Result text of a result code: "1-0", "0-1", "1/2-1/2", "*".
const char* match_game_result_text(int result);
// The PGN "Termination" tag's value for an end code.
const char* match_game_termination(int end);

// The whole game as PGN text: the tags in the order given (the seven required ones come
// first from the caller), SetUp and FEN when the game did not start from the standard
// position, the moves with their comments, the closing comment and the result.
std::string match_game_pgn(const match_game_t* game,
                           const std::vector<std::pair<std::string, std::string>>& tags,
                           const std::string& closing_comment, int result);
