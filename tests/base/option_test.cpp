/*
 * Checks both ends of the option table: which names option_store accepts and what text it keeps,
 * and how the typed readers turn that text into a number, a switch or a combo index. The table is
 * shared by the whole process, so the fixture puts the defaults back before and after each test.
 * Storing is lenient and keeps odd text; parsing and clamping happen on reading, and
 * option_value_is_valid judges a text without storing it.
 */
#include "base/option.h"

#include <climits>

#include <gtest/gtest.h>

namespace {

class Options : public ::testing::Test {
 protected:
  void SetUp() override { option_defaults_apply(); }
  void TearDown() override { option_defaults_apply(); }
};

TEST_F(Options, DefaultsAreStoredAsText) {
  int rows = 0;
  // A row with a null name ends the table.
  for (const uci_option_t* row = Option; row->name != nullptr; row++, rows++) {
    ASSERT_NE(row->value, nullptr) << row->name;
    EXPECT_STREQ(row->value, row->default_text) << row->name;
    EXPECT_NE(row->value, row->default_text) << "the value is an owned copy";
  }
  // The 23 original options come first, in their order; options beyond them follow.
  ASSERT_GT(rows, 24);
  EXPECT_STREQ(Option[0].name, "Hash");
  EXPECT_STREQ(Option[22].name, "Passed Pawns");
  EXPECT_STREQ(Option[23].name, "Move Overhead");
  EXPECT_STREQ(Option[24].name, "Threads");
  EXPECT_EQ(option_get_int("Threads"), 1);
  EXPECT_STREQ(Option[25].name, "SyzygyPath");
  EXPECT_EQ(option_get_int("Hash"), 16);
  EXPECT_TRUE(option_get_bool("OwnBook"));
  EXPECT_FALSE(option_get_bool("Ponder"));
  EXPECT_STREQ(option_get("NullMove Pruning"), "Always");
  EXPECT_FALSE(option_get_bool("UCI_Chess960"));
}

TEST_F(Options, StoreFindsNamesInAnyCaseAndRefusesOthers) {
  EXPECT_TRUE(option_store("hash", "32"));
  EXPECT_EQ(option_get_int("Hash"), 32);
  EXPECT_TRUE(option_store("HASH", "64"));
  EXPECT_EQ(option_get_int("hAsH"), 64);
  EXPECT_TRUE(option_store("futility depth", "9"));  // outside the announced range: kept
  EXPECT_EQ(option_get_int("Futility Depth"), 9);

  // A trailing blank, a mere prefix of "NullMove Pruning" and an empty name match nothing, and the
  // refused store leaves Hash at 64.
  EXPECT_FALSE(option_store("Hash ", "8"));
  EXPECT_FALSE(option_store("NullMove", "Never"));
  EXPECT_FALSE(option_store("", "1"));
  EXPECT_EQ(option_get_int("Hash"), 64);
}

TEST_F(Options, IntegersReadLikeStrtol) {
  struct Case {
    const char* text;
    int value;
  };
  // Leading blanks are skipped, reading stops at the first character that is no digit, and text
  // without digits gives 0. 99999999999 fits a 64-bit long but not an int, so it must be clamped,
  // not cut to its low bits.
  const Case cases[] = {
      {"42", 42},
      {"  42", 42},
      {"-7", -7},
      {"+5", 5},
      {"12abc", 12},
      {"abc", 0},
      {"", 0},
      {"99999999999", INT_MAX},
      {"-99999999999", INT_MIN},  // the same in 32 and 64 bits
  };
  for (const Case& c : cases) {
    option_store("Futility Base", c.text);
    EXPECT_EQ(option_get_int("Futility Base"), c.value) << '"' << c.text << '"';
  }
}

TEST_F(Options, SwitchesReadTrueYesOneInAnyCase) {
  struct Case {
    const char* text;
    bool value;
  };
  const Case cases[] = {{"Yes", true}, {"TRUE", true},   {"1", true},
                        {"on", false}, {"false", false}, {"", false}};
  for (const Case& c : cases) {
    option_store("Ponder", c.text);
    EXPECT_EQ(option_get_bool("Ponder"), c.value) << '"' << c.text << '"';
  }
}

}  // namespace

namespace {

TEST_F(Options, SpinsReadClampedAndCombosByTheirPlace) {
  // The text "9" is stored as it is; this reader alone brings it into the range, so 9 gives 5 and
  // -3 gives 0.
  option_store("Futility Depth", "9");
  EXPECT_EQ(option_get_spin("Futility Depth"), 5);
  option_store("Futility Depth", "-3");
  EXPECT_EQ(option_get_spin("Futility Depth"), 0);
  option_store("Futility Depth", "2");
  EXPECT_EQ(option_get_spin("Futility Depth"), 2);

  struct Case {
    const char* text;
    int index;
  };
  // The index is the value's place in the option's list. The whole word must match: "Fail" does
  // not select "Fail High" and gives -1.
  const Case cases[] = {{"Always", 0}, {"fail high", 1}, {"NEVER", 2}, {"Fail", -1}, {"", -1}};
  for (const Case& c : cases) {
    option_store("NullMove Pruning", c.text);
    EXPECT_EQ(option_get_combo("NullMove Pruning"), c.index) << '"' << c.text << '"';
  }
}

TEST_F(Options, ValidValuesAreTheOnesTakenAsTheyAre) {
  struct Case {
    const char* name;
    const char* text;
    bool valid;
  };
  // Stricter than the readers: "yes" would read as true and "32MB" as 32, yet both are refused.
  // The ends of the Hash range, 4 and 1024, are themselves allowed.
  const Case cases[] = {
      {"Hash", "4", true},
      {"Hash", "1024", true},
      {"Hash", "3", false},
      {"Hash", "1025", false},
      {"Hash", "32MB", false},
      {"Hash", "", false},
      {"Hash", "99999999999", false},
      {"Ponder", "true", true},
      {"Ponder", "FALSE", true},
      {"Ponder", "yes", false},
      {"Verification Search", "endgame", true},
      {"Verification Search", "Fail High", false},
      {"BookFile", "", true},
      {"Clear Hash", "anything", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(option_value_is_valid(option_find(c.name), c.text), c.valid)
        << c.name << " = \"" << c.text << '"';
  }
}

}  // namespace
