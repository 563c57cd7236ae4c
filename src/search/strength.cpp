#include "search/strength.h"

#include <unistd.h>

#include <cmath>
#include <ctime>

namespace {

// Anchor levels with their node budget, random allowance and lines; levels in between are
// interpolated, the budget geometrically and the allowance linearly, and search as many
// lines as the anchor above them. Up to 2000 a level chooses among StrengthWidth lines;
// from 2001 it searches one line, as the full engine does, with a budget that grows on
// towards the full engine at StrengthEloMax (the exact scores of four lines cost the search
// more than the levels between 2000 and the full engine may lose).
struct strength_anchor_t {
  int elo;
  double nodes;
  double margin;
  int width;
};
const strength_anchor_t StrengthAnchors[] = {
    {1350, 340, 126, StrengthWidth},
    {1500, 450, 118, StrengthWidth},
    {1700, 2200, 74, StrengthWidth},
    {1850, 5300, 54, StrengthWidth},
    {2000, 32000, 10, StrengthWidth},
    {2001, 15000, 0, 1},
    {2150, 70000, 0, 1},
    {2250, 160000, 0, 1},
    {2300, 250000, 0, 1},
    {StrengthEloMax, 1000000, 0, 1},
};

uint64_t Seed = 0;

}  // namespace

strength_plan_t strength_plan(int elo) {
  strength_plan_t plan = {false, 0, 0, 1};
  if (elo >= StrengthEloMax) return plan;
  if (elo < StrengthEloMin) elo = StrengthEloMin;
  int i = 0;
  while (StrengthAnchors[i + 1].elo < elo) i++;
  const strength_anchor_t& low = StrengthAnchors[i];
  const strength_anchor_t& high = StrengthAnchors[i + 1];
  double f = double(elo - low.elo) / double(high.elo - low.elo);
  plan.limited = true;
  plan.node_budget = int64_t(std::lround(low.nodes * std::pow(high.nodes / low.nodes, f)));
  plan.margin = int(std::lround(low.margin + (high.margin - low.margin) * f));
  plan.width = high.width;
  return plan;
}

int strength_choose(const int* score, int count, int margin, uint32_t (*random)()) {
  int chosen = 0;
  int64_t chosen_value = 0;
  for (int i = 0; i < count; i++) {
    int64_t bonus = margin > 0 ? int64_t(random() % uint32_t(margin + 1)) : 0;
    int64_t value = int64_t(score[i]) + bonus;
    if (i == 0 || value > chosen_value) {
      chosen = i;
      chosen_value = value;
    }
  }
  return chosen;
}

uint32_t strength_random() {
  if (Seed == 0) {
    Seed = (uint64_t(time(nullptr)) << 20) ^ uint64_t(getpid()) ^ 0x9E3779B97F4A7C15ull;
  }
  // xorshift64*
  Seed ^= Seed >> 12;
  Seed ^= Seed << 25;
  Seed ^= Seed >> 27;
  return uint32_t((Seed * 0x2545F4914F6CDD1Dull) >> 32);
}
