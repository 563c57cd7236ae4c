#include "eval/weight.h"

int weight_from_percent(int percent) {
  if (percent < WeightOptionMin) percent = WeightOptionMin;
  if (percent > WeightOptionMax) percent = WeightOptionMax;
  return (percent * 256 + 50) / 100;
}
