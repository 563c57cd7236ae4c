// Cost of one static evaluation, with the material and pawn entries already cached (as
// they nearly always are in a search), over the positions of the perft data.
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "board/board.h"
#include "board/fen.h"
#include "board/hash.h"
#include "board/move_do.h"
#include "board/piece.h"
#include "board/square.h"
#include "eval/eval.h"
#include "eval/material.h"
#include "eval/pawn.h"
#include "eval/pst.h"
#include "eval/score.h"
#include "movegen/attack.h"
#include "shell/setoption.h"
#include "shell/startup.h"

namespace {

std::vector<board_t>* perft_boards() {
  static std::vector<board_t>* boards = nullptr;
  if (boards != nullptr) return boards;
  setoption_defaults();
  setoption_hand_down_weights();
  startup_fill_tables();
  pawn_init();
  material_init();
  pst_build();
  score_init();

  boards = new std::vector<board_t>();
  std::ifstream in(std::string(QUILLFIN_TEST_DATA) + "/perft.epd");
  std::string line;
  while (std::getline(in, line)) {
    size_t end = line.find(" ;");
    if (end != std::string::npos) line = line.substr(0, end);
    if (line.empty()) continue;
    boards->emplace_back();
    board_from_fen(&boards->back(), line.c_str());
  }
  return boards;
}

// Every perft position in turn; the first pass fills the two tables.
void BM_EvalCached(benchmark::State& state) {
  std::vector<board_t>& boards = *perft_boards();
  for (const board_t& board : boards) benchmark::DoNotOptimize(eval(&board));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(eval(&boards[i]));
    if (++i == boards.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvalCached);

// The initial position alone (all 32 men: the most piece-list work).
void BM_EvalInitial(benchmark::State& state) {
  std::vector<board_t>& boards = *perft_boards();
  const board_t& board = boards[0];
  for (auto _ : state) benchmark::DoNotOptimize(eval(&board));
}
BENCHMARK(BM_EvalInitial);

}  // namespace

BENCHMARK_MAIN();
