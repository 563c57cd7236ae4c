// Playing strength below the full engine, for people to play against: a node budget per
// move that shrinks as the level drops, and up to 2000 a random choice among the best few
// root moves whose allowance grows as it drops. The full engine (no limit, or the top level) is
// untouched and stays deterministic.
#pragma once

#include <cstdint>

#include "search/search.h"

enum {
  StrengthEloMin = 1350,
  StrengthEloMax = 2450,  // the level the full engine plays at: no weakening from here on
  StrengthWidth = 4,      // root moves searched with an exact score for the choice
};

// How one level plays.
struct strength_plan_t {
  bool limited;         // false: the full engine
  int64_t node_budget;  // nodes per move
  int margin;           // centipawns: each line's score gets a random bonus up to this
  int width;            // lines searched with an exact score: StrengthWidth, or 1 (no choice)
};

// The plan for a level, clamped to StrengthEloMin .. StrengthEloMax.
strength_plan_t strength_plan(int elo);
// Index of the line to play among the `count` lines with scores `score` (best first): the
// highest score plus a bonus drawn uniformly from 0 .. margin; ties keep the better rank.
// `random` gives 32-bit values.
int strength_choose(const int* score, int count, int margin, uint32_t (*random)());
// A 32-bit value of the strength limit's own generator, seeded from the clock at its first
// use; the book's generator and the full engine never draw from it.
uint32_t strength_random();
