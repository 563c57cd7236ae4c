// Transposition table: the size rule, the depth rules of stores, replacement by age and
// depth, the hashfull figure and the mate-score conversions.
#include <gtest/gtest.h>

#include "search/trans.h"
#include "test_support.h"

namespace {

// Keys of one cluster: the same low 32 bits, different checks.
uint64_t cluster_key(uint32_t check, uint32_t low = 0x1234) {
  return (uint64_t(check) << 32) | low;
}

struct probe_t {
  bool found;
  int move, low_draft, high_draft, low, high;
};

probe_t probe(uint64_t key) {
  probe_t p = {false, -1, -1, -1, -1, -1};
  p.found = trans_retrieve(key, &p.move, &p.low_draft, &p.high_draft, &p.low, &p.high);
  return p;
}

class TransTable : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Trans.entries == nullptr || Trans.entry_count != (1u << 18) + 3) trans_allocate(4);
    trans_clear();
  }
};

TEST(TransSize, PowerOfTwoRoundedDownWithThreeSpareSlots) {
  struct size_case_t {
    int megabytes;
    uint32_t slots;
  };
  const size_case_t cases[] = {
      {4, 1u << 18},    {5, 1u << 18},       {7, 1u << 18},    {8, 1u << 19},
      {16, 1u << 20},   {1024, 1u << 26},    {2047, 1u << 26}, {3, 1u << 20},
      {0, 1u << 20},    {-1, 1u << 20},       // small or negative: 16 MiB
      {2048, 1u << 26}, {1 << 30, 1u << 26},  // capped at 2047 MiB
  };
  for (const size_case_t& c : cases) {
    EXPECT_EQ(trans_slot_count(c.megabytes), c.slots) << c.megabytes;
  }

  trans_allocate(5);
  EXPECT_EQ(Trans.entry_count, (1u << 18) + 3);
  EXPECT_EQ(Trans.index_mask, (1u << 18) - 1);
  trans_allocate(-7);
  EXPECT_EQ(Trans.entry_count, (1u << 20) + 3);
  EXPECT_EQ(Trans.index_mask, (1u << 20) - 1);
  // The last cluster stays inside the table.
  trans_store(~uint64_t(0), 123, 4, -30000, 30000);
  EXPECT_EQ(probe(~uint64_t(0)).move, 123);
}

TEST_F(TransTable, EmptySlotsAndClearedState) {
  EXPECT_FALSE(probe(cluster_key(7)).found);
  const trans_slot_t slot = trans_slot_at(0);
  EXPECT_EQ(slot.key_check, 0u);
  EXPECT_EQ(slot.draft, DepthUnset);
  EXPECT_EQ(slot.move_draft, DepthUnset);
  EXPECT_EQ(slot.low_draft, DepthUnset);
  EXPECT_EQ(slot.high_draft, DepthUnset);
  EXPECT_EQ(slot.low_score, -30000);
  EXPECT_EQ(slot.high_score, 30000);
  EXPECT_EQ(trans_hashfull(), 0.0);
  EXPECT_EQ(Trans.search_date, 0);
  EXPECT_EQ(Trans.age_of_date[0], 0);
  EXPECT_EQ(Trans.age_of_date[1], 15);
}

TEST_F(TransTable, StoresKeepDeeperBoundsAndNeverEraseTheMove) {
  uint64_t key = cluster_key(42);
  trans_store(key, 100, 5, 10, 50);
  probe_t p = probe(key);
  ASSERT_TRUE(p.found);
  EXPECT_EQ(p.move, 100);
  EXPECT_EQ(p.low_draft, 5);
  EXPECT_EQ(p.high_draft, 5);
  EXPECT_EQ(p.low, 10);
  EXPECT_EQ(p.high, 50);

  trans_store(key, 0, 7, -30000, 30000);  // no move, no bound: only the draft grows
  p = probe(key);
  EXPECT_EQ(p.move, 100);
  EXPECT_EQ(p.low, 10);
  EXPECT_EQ(p.high, 50);
  uint32_t index = 0;
  for (uint32_t i = 0; i < 4; i++)
    if (trans_slot_at(uint32_t(key & Trans.index_mask) + i).key_check == 42)
      index = uint32_t(key & Trans.index_mask) + i;
  ASSERT_NE(index, 0u);
  EXPECT_EQ(trans_slot_at(index).draft, 7);  // the slot's replacement depth
  EXPECT_EQ(trans_slot_at(index).low_draft, 5);

  trans_store(key, 200, 3, 20, 40);  // shallower: nothing replaced
  p = probe(key);
  EXPECT_EQ(p.move, 100);
  EXPECT_EQ(p.low, 10);
  EXPECT_EQ(p.high, 50);

  trans_store(key, 300, 5, 30, 30000);  // equal depth replaces the move and the lower bound
  p = probe(key);
  EXPECT_EQ(p.move, 300);
  EXPECT_EQ(p.low, 30);
  EXPECT_EQ(p.high, 50);
  trans_store(key, 0, 5, -30000, 45);  // and the upper bound
  p = probe(key);
  EXPECT_EQ(p.move, 300);
  EXPECT_EQ(p.low, 30);
  EXPECT_EQ(p.high, 45);
  EXPECT_EQ(trans_slot_at(index).draft, 7);  // a shallower store leaves the slot's depth

  // A line store at depth -127 does not displace a searched move, but fills an empty one.
  trans_store(key, 400, -127, -30000, 30000);
  EXPECT_EQ(probe(key).move, 300);
  trans_store(cluster_key(43), 500, -127, -30000, 30000);
  p = probe(cluster_key(43));
  EXPECT_EQ(p.move, 500);
  EXPECT_EQ(p.low_draft, DepthUnset);
  EXPECT_EQ(p.high_draft, DepthUnset);
}

TEST_F(TransTable, ReplacesTheShallowestOfACurrentClusterAndOldSlotsFirst) {
  trans_next_date();
  const int drafts[4] = {6, 9, 2, 2};
  for (int i = 0; i < 4; i++) trans_store(cluster_key(10 + i), 1, drafts[i], 0, 0);
  trans_store(cluster_key(99), 2, 12, 0, 0);  // replaces the first slot of draft 2
  EXPECT_TRUE(probe(cluster_key(10)).found);
  EXPECT_TRUE(probe(cluster_key(11)).found);
  EXPECT_FALSE(probe(cluster_key(12)).found);
  EXPECT_TRUE(probe(cluster_key(13)).found);
  EXPECT_TRUE(probe(cluster_key(99)).found);

  // Fifteen searches later, one slot is touched again; a deep but old slot goes first.
  for (int i = 0; i < 15; i++) trans_next_date();
  ASSERT_EQ(Trans.age_of_date[1], 15);
  EXPECT_TRUE(probe(cluster_key(10)).found);  // a hit refreshes the date
  trans_store(cluster_key(13), 1, 1, 0, 0);   // so does a store
  trans_store(cluster_key(11), 1, 1, 0, 0);
  trans_store(cluster_key(77), 3, 1, 0, 0);  // the old slot of key 99 (draft 12) goes
  EXPECT_FALSE(probe(cluster_key(99)).found);
  EXPECT_TRUE(probe(cluster_key(77)).found);
}

TEST_F(TransTable, HashfullCountsSlotsWrittenInThisSearch) {
  trans_next_date();
  for (uint32_t i = 0; i < 1000; i++) trans_store(cluster_key(1, i * 4), 1, 1, 0, 0);
  EXPECT_NEAR(trans_hashfull(), 1000.0 / Trans.entry_count * 1000, 1e-9);
  trans_store(cluster_key(1, 0), 2, 2, 0, 0);  // the same slot again
  EXPECT_NEAR(trans_hashfull(), 1000.0 / Trans.entry_count * 1000, 1e-9);

  trans_next_date();
  EXPECT_EQ(trans_hashfull(), 0.0);
  EXPECT_TRUE(probe(cluster_key(1, 4)).found);  // retrieving does not count
  EXPECT_EQ(trans_hashfull(), 0.0);
  trans_store(cluster_key(1, 8), 3, 3, 0, 0);  // rewriting an old slot does
  EXPECT_NEAR(trans_hashfull(), 1.0 / Trans.entry_count * 1000, 1e-9);
  trans_clear();
  EXPECT_EQ(trans_hashfull(), 0.0);
}

// Each score at its height and in the table, both ways; 29744 is the last that is no mate.
TEST(TransScores, MateScoresAreStoredRelativeToTheNode) {
  const int cases[][3] = {
      // score, height, in the table
      {29990, 5, 29995}, {-29990, 5, -29995}, {29745, 1, 29746}, {-29745, 1, -29746},
      {29744, 5, 29744}, {-29744, 5, -29744}, {150, 9, 150},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(score_to_table(c[0], c[1]), c[2]) << c[0];
    EXPECT_EQ(score_from_table(c[2], c[1]), c[0]) << c[0];
  }
}

}  // namespace

// A table that cannot be allocated ends the engine with the one memory message, whatever
// allocator the table uses. The address space is capped well below the 1024 MB asked for.
TEST(TransAllocation, FailureEndsTheEngineWithTheMemoryMessage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer runtime needs more address space than the cap leaves";
#endif
  run_result_t run =
      run_program({"/bin/sh", "-c", "ulimit -v 400000 && exec \"$0\"", QUILLFIN_ENGINE},
                  "setoption name Hash value 1024\nisready\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "my_malloc(): malloc(): Cannot allocate memory\n");
  EXPECT_EQ(run.out.find("readyok"), std::string::npos) << run.out;
}
