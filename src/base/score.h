// The score scale and the bound kinds that the search, the endgame tables and the book
// share.
#pragma once

// Scores are centipawns for the side to move; mate in n plies from the root is
// ScoreMate - n, being mated in n plies is n - ScoreMate.
enum {
  ScoreDraw = 0,
  ScoreMate = 30000,
  ScoreInfinite = 30000,
  ScoreEvalMax = 29744,  // ScoreMate - PlyLimit: anything beyond is a mate score
  ScoreNone = -32767,
  PlyLimit = 256,
  DepthLimit = 64,  // iterations run the depths 1 .. DepthLimit - 1
};

enum {
  BoundNone = 0,
  BoundUpper = 1,  // the move failed low
  BoundLower = 2,  // the move failed high
  BoundExact = 3,
};
