// Position terms computed afresh at every evaluation: piece activity (mobility, rook files,
// the seventh rank), king safety (attackers near the king, pawn shelter and storm), the
// dynamic value of passed pawns, and fixed patterns of trapped or blocked pieces.
#pragma once

#include "board/board.h"
#include "eval/material.h"
#include "eval/pawn.h"

// Mobility count of a square's content for a piece of each colour: 1 for an empty square
// and for every enemy piece, 0 for own pieces and the border.
extern int MobUnit[2][256];
// Weight of a king-zone attacker by piece code: minor 1, rook 2, queen 4.
extern int KingAttackUnit[256];

// Weights of the three weighted terms (256 = 100 %), set at the one-time initialisation.
extern int PieceActivityWeight;
extern int KingSafetyWeight;
extern int PassedPawnWeight;

// One-time initialisation: the weights from "Piece Activity", "King Safety" and
// "Passed Pawns", and the unit tables.
void score_init();
// The same with given weights.
void score_init_weights(int piece_activity_weight, int king_safety_weight, int passed_pawn_weight);

// Per-colour activity sums of knights, bishops, rooks and queens (unweighted).
void score_pieces(const board_t* board, const material_info_t* mat_info,
                  const pawn_info_t* pawn_info, int opening[2], int endgame[2]);
// Per-colour king terms (<= 0, opening only, unweighted).
void score_king_safety(const board_t* board, const material_info_t* mat_info, int king[2]);
// The two parts of a king term (both >= 0, unweighted): enemy pieces reaching squares next
// to side's king, and the pawn shelter of its square and of the squares it may castle to.
int king_attack_penalty(const board_t* board, int side);
int king_shelter_penalty(const board_t* board, int side);
// Shelter and storm penalty (>= 0) of a king of `side` standing on `square`.
int shelter_square(const board_t* board, int square, int side);
// Per-colour passed-pawn sums (unweighted).
void score_passed_pawns(const board_t* board, const pawn_info_t* pawn_info, int opening[2],
                        int endgame[2]);
// Adds the trapped and blocked piece patterns to White's-view totals (never weighted).
void score_patterns(const board_t* board, int* opening, int* endgame);
