/*
 * Stores weight percentages as given, and clamps and scales them to 256ths only when they are
 * read.
 */
#include "eval/weight.h"

#include "base/util.h"

namespace {

int WeightPercent[WeightNb];  // as handed down

}  // namespace

int weight_from_percent(int percent) {
  if (percent < WeightOptionMin) percent = WeightOptionMin;
  if (percent > WeightOptionMax) percent = WeightOptionMax;
  // Half the divisor rounds to nearest: 1 gives 306 / 100 = 3.
  return (percent * 256 + 50) / 100;
}

void weight_set(int which, int percent) {
  ASSERT(which >= 0 && which < WeightNb);
  WeightPercent[which] = percent;
}

int weight_get(int which) {
  ASSERT(which >= 0 && which < WeightNb);
  return weight_from_percent(WeightPercent[which]);
}
