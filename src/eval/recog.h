// Draw recognizers: fixed rules on the squares of the few men of small endings. Every rule
// only says draw or gives no verdict; none claims a win.
#pragma once

#include "board/board.h"
#include "eval/material.h"

enum { RecogListSize = 33 };  // up to 32 men and the terminating 0

// True when the position (at most four men) is a recognised draw.
bool recog_draw(const board_t* board);
// True when the evaluation should cap both scale factors at 1 (one piece against a pawn,
// a piece and pawn against a piece).
bool recog_scale(const board_t* board, const material_info_t* info);

// King and pawn against king with the pawn side playing upwards and the pawn on the a- to
// d-file: pawn, attacking king, defending king, and whether the defender is to move.
bool kpk_draw(int pawn, int attacker, int defender, bool defender_to_move);
// The normalised lists below: the pawn side's men first (king, pieces, pawns), then the
// other side's, then 0; mirrored so that the pawn side plays upwards on the a- to d-file.
bool draw_kpkq(const int list[], bool opp_to_move);  // Ks, P, Ko, Q
bool draw_kpkr(const int list[], bool opp_to_move);  // Ks, P, Ko, R
bool draw_krpkr(const int list[]);                   // Ks, Rs, P, Ko, Ro
void draw_init_list(int list[], int side, const board_t* board);
