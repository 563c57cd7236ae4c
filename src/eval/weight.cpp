#include "eval/weight.h"

#include "shell/option.h"

int weight_from_percent(int percent) {
  if (percent < WeightOptionMin) percent = WeightOptionMin;
  if (percent > WeightOptionMax) percent = WeightOptionMax;
  return (percent * 256 + 50) / 100;
}

int weight_from_option(const char* name) { return weight_from_percent(option_get_int(name)); }
