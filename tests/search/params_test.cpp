// The parameter record: the late-move tables of the default search, and what "Classic
// Search" switches off.
#include <gtest/gtest.h>

#include "search/options.h"
#include "search/params.h"

namespace {

// Reductions grow with the logarithms of depth and move number (0.75 + ln d ln n / 2.25,
// truncated); the first move and the first ply are never reduced, and depths and move
// numbers beyond the table use its last row and column.
TEST(LateMoveTables, ReductionsGrowWithDepthAndMoveNumber) {
  struct case_t {
    int depth, n, plies;
  };
  const case_t cases[] = {
      {1, 5, 0},   {2, 1, 0},   {3, 1, 0}, {3, 2, 1}, {6, 4, 1},     {10, 10, 3},
      {20, 30, 5}, {63, 63, 8}, {8, 0, 0}, {0, 8, 0}, {200, 200, 8}, {63, 500, 8},
  };
  for (const case_t& c : cases) {
    EXPECT_EQ(lmr_reduction(c.depth, c.n), c.plies) << c.depth << " " << c.n;
  }
  for (int d = 1; d < LmrDepths; d++) {
    for (int n = 1; n < LmrMoves; n++) {
      EXPECT_LE(lmr_reduction(d, n - 1), lmr_reduction(d, n)) << d << " " << n;
      EXPECT_LE(lmr_reduction(d - 1, n), lmr_reduction(d, n)) << d << " " << n;
    }
  }
}

// Quiet moves are pruned after (3 + depth^2) / 2 moves, twice as many where the side is
// improving.
TEST(LateMoveTables, PruningCountsGrowWithDepthAndDoubleWhenImproving) {
  struct case_t {
    int depth;
    bool improving;
    int count;
  };
  const case_t cases[] = {{1, false, 2}, {1, true, 4},   {2, false, 3},
                          {3, true, 12}, {8, false, 33}, {8, true, 67}};
  for (const case_t& c : cases) {
    EXPECT_EQ(lmp_move_count(c.depth, c.improving), c.count) << c.depth << " " << c.improving;
  }
}

// The adaptive null move reduces by "NullMove Reduction", a ply more for every 6 plies of
// depth and for every 200 of lead over beta, the lead's share at most 3.
TEST(NullMoveTable, ReductionGrowsWithDepthAndLeadOverBeta) {
  struct case_t {
    int base, depth, lead, plies;
  };
  const case_t cases[] = {
      {3, 2, 0, 3},    {3, 5, 199, 3},   {3, 6, 0, 4},    {3, 6, 200, 5},
      {3, 12, 650, 8}, {3, 12, 5000, 8}, {1, 18, 400, 6}, {2, 30, 100, 7},
  };
  for (const case_t& c : cases) {
    EXPECT_EQ(null_reduction_adaptive(c.base, c.depth, c.lead), c.plies)
        << c.base << " " << c.depth << " " << c.lead;
  }
}

// "Classic Search" leaves every search option as it is and switches the new techniques off,
// history pruning back on.
TEST(SearchParams, ClassicSearchKeepsTheOptionsAndDropsTheNewTechniques) {
  search_options_t options = SearchOptions;
  options.history_pruning = true;
  options.futility_base = 120;
  options.classic_search = true;
  search_params_t classic;
  search_params_from_options(&options, &classic);
  options.classic_search = false;
  search_params_t stronger;
  search_params_from_options(&options, &stronger);

  EXPECT_TRUE(classic.use_history);
  EXPECT_FALSE(classic.use_lmr || classic.use_rfp || classic.use_lmp || classic.use_improving ||
               classic.history_gravity || classic.null_adaptive || classic.use_see_prune ||
               classic.use_iir || classic.use_correction || classic.check_ext_safe ||
               classic.use_table_value);
  EXPECT_FALSE(stronger.use_history);  // late move reductions and pruning instead
  EXPECT_TRUE(stronger.use_lmr && stronger.use_rfp && stronger.use_lmp && stronger.null_adaptive &&
              stronger.use_see_prune && stronger.use_iir && stronger.use_correction &&
              stronger.check_ext_safe && stronger.use_table_value);
  // The null move's switches and its verification keep their meaning in both searches.
  options.null_mode = SearchModeNever;
  options.verification_mode = SearchModeNever;
  search_params_from_options(&options, &stronger);
  EXPECT_FALSE(stronger.use_null);
  EXPECT_FALSE(stronger.use_ver);
  EXPECT_EQ(classic.futility_base, 120);
  EXPECT_EQ(stronger.futility_base, 120);
}

}  // namespace
