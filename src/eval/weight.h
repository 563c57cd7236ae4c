// Evaluation weights: percentages from the options turned into 256ths.
#pragma once

enum {
  WeightOptionMin = 0,  // announced range of every evaluation-weight option
  WeightOptionMax = 400,
};

// Percentage p to a weight where 256 is 100 %: (p * 256 + 50) / 100, with p first clamped
// to the announced option range so that no weighted product can overflow.
int weight_from_percent(int percent);

// The weight of an evaluation option ("Material", "Piece Activity", ...), read now; the
// stored option text is left as it was set.
int weight_from_option(const char* name);
