// Commands whose effect is on the engine's tables, carried out in-process.
#include <string>

#include <gtest/gtest.h>

#include "board/hash.h"
#include "board/move_do.h"
#include "board/piece.h"
#include "board/square.h"
#include "eval/pawn.h"
#include "movegen/attack.h"
#include "search/trans.h"
#include "shell/loop.h"
#include "shell/setoption.h"
#include "shell/startup.h"

namespace {

void command(const std::string& line) {
  std::string text = line;
  loop_command(&text[0]);
}

// Slots of the table for a power-of-two number of megabytes: 16 bytes each, plus 3.
uint32_t slots_for(int megabytes) { return uint32_t((uint64_t(megabytes) << 20) / 16) + 3; }

TEST(Commands, HashIsAppliedAtInitThenReallocatedOnChange) {
  startup_fill_tables();
  setoption_defaults();
  trans_startup();
  ASSERT_FALSE(Init);

  command("setoption name Hash value 32");  // before init: stored, waits for init
  EXPECT_EQ(Trans.entry_count, 0u);
  command("ucinewgame");  // before init: nothing to clear
  EXPECT_EQ(Trans.entry_count, 0u);
  EXPECT_FALSE(Init);

  command("isready");
  EXPECT_TRUE(Init);
  EXPECT_EQ(Trans.entry_count, slots_for(32));

  command("setoption name hash value 8");  // any case, at once
  EXPECT_EQ(Trans.entry_count, slots_for(8));
  command("setoption name Hash value 4");  // the smallest table
  EXPECT_EQ(Trans.entry_count, slots_for(4));
  command("setoption name Hash value 8");
  command("setoption name HASH value 2");  // stored, but the table stays as it is
  EXPECT_EQ(option_get_int("Hash"), 2);
  EXPECT_EQ(Trans.entry_count, slots_for(8));

  // "ucinewgame" empties the table.
  trans_store(0x0123456789ABCDEFull, 796, 5, -30000, 30000);
  int move, low_draft, high_draft, low, high;
  ASSERT_TRUE(trans_retrieve(0x0123456789ABCDEFull, &move, &low_draft, &high_draft, &low, &high));
  command("ucinewgame");
  EXPECT_FALSE(trans_retrieve(0x0123456789ABCDEFull, &move, &low_draft, &high_draft, &low, &high));
}

}  // namespace
