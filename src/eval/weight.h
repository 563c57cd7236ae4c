// Evaluation weights: percentages handed down from the options, turned into 256ths.
#pragma once

enum {
  WeightOptionMin = 0,  // announced range of every evaluation-weight option
  WeightOptionMax = 400,
};

// The evaluation's weights, in the order of their options.
enum {
  WeightMaterial,       // "Material"
  WeightPieceActivity,  // "Piece Activity"
  WeightKingSafety,     // "King Safety"
  WeightPawnStructure,  // "Pawn Structure"
  WeightPassedPawns,    // "Passed Pawns"
  WeightNb,
};

// Percentage p to a weight where 256 is 100 %: (p * 256 + 50) / 100, with p first clamped
// to the announced option range so that no weighted product can overflow.
int weight_from_percent(int percent);

// Sets weight `which` to `percent`; the evaluation's initialisation reads it (the command
// loop hands the weights down once, before that initialisation).
void weight_set(int which, int percent);
// Weight `which` in 256ths.
int weight_get(int which);
