// The checks of table files in-process: names, headers of sound and damaged copies of the
// tables in tests/data/syzygy, the proof in a child process, and the path list.
#include "tb/tb_check.h"

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "board/fen.h"
#include "search/search_support.h"
#include "tb/tb.h"
#include "tb/tb_files.h"
#include "tb/tb_proof.h"
#include "test_support.h"

namespace {

// Reads a shipped table whole into memory. A file that cannot be opened gives an empty vector
// instead of an error, so a caller that must tell a missing table from a faulty one has to look at
// the size first.
std::vector<uint8_t> table_bytes(const std::string& name) {
  std::ifstream in(test_data_path("syzygy/" + name), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Judges the bytes against the material that the name declares. nullptr means accepted; any other
// result is the reason for the refusal. "bad name" comes from this helper itself, so a mistyped
// name in a test cannot pass for a verdict on the bytes.
const char* check(const std::vector<uint8_t>& bytes, const char* name) {
  tb_material_t material;
  if (!tb_name_read(name, &material)) return "bad name";
  return tb_check_bytes(bytes.data(), bytes.size(), &material);
}

// The vector is taken by value, so the caller's sound copy stays intact and can be damaged again
// in another way. The size never changes: offset 200 with the default count writes bytes 200 to
// 263, and a range that runs past the end is clipped.
std::vector<uint8_t> overwritten(std::vector<uint8_t> bytes, size_t offset, uint8_t value,
                                 size_t count = 64) {
  for (size_t i = offset; i < offset + count && i < bytes.size(); i++) bytes[i] = value;
  return bytes;
}

const char* const Shipped[] = {"KPvK.rtbw",  "KPvK.rtbz",  "KQvK.rtbw",  "KQvK.rtbz", "KQvKB.rtbw",
                               "KRvK.rtbw",  "KRvK.rtbz",  "KRvKR.rtbw", "KRvKR.rtbz"};

TEST(TbName, ReadsMaterialSignaturesOnly) {
  struct Case {
    const char* name;
    bool table;
    int men;
    bool dtz;
  };
  // The men include both kings: KQvK has 3, KQRBNPvK has 7, and KQQQQQQvK is refused with 8. In
  // the rows with table false, the last two values are only fillers.
  const Case cases[] = {
      {"KQvK.rtbw", true, 3, false},   {"KRvKR.rtbz", true, 4, true},
      {"KBNvK.rtbw", true, 4, false},  {"KPvKP.rtbw", true, 4, false},
      {"KQRBNPvK.rtbw", true, 7, false},
      {"KvKQ.rtbw", false, 0, false},  // the weaker side first: the library never opens it
      {"KNvKB.rtbw", false, 0, false},  // as many men, the weaker pieces first
      {"KQQQQQQvK.rtbw", false, 0, false},  // eight men
      {"QKvK.rtbw", false, 0, false},  {"KQvQ.rtbw", false, 0, false},
      {"KQKvK.rtbw", false, 0, false}, {"KvK.rtbw", false, 0, false},
      {"KQvK.rtbx", false, 0, false},  {"KQvK", false, 0, false},
      {"KXvK.rtbw", false, 0, false},  {"KQvKvK.rtbw", false, 0, false},
      {".rtbw", false, 0, false},      {"vK.rtbw", false, 0, false},
  };
  for (const Case& c : cases) {
    tb_material_t m;
    ASSERT_EQ(tb_name_read(c.name, &m), c.table) << c.name;
    if (!c.table) continue;
    EXPECT_EQ(m.men, c.men) << c.name;
    EXPECT_EQ(m.dtz, c.dtz) << c.name;
  }
  // Index 0 is the side before the "v" and index 1 the side after it, so KRPvKP has one rook at
  // index 0 and one pawn on each side.
  tb_material_t m;
  ASSERT_TRUE(tb_name_read("KRPvKP.rtbw", &m));
  EXPECT_EQ(m.counts[0][TbKindRook], 1);
  EXPECT_EQ(m.pawns[0], 1);
  EXPECT_EQ(m.pawns[1], 1);
}

TEST(TbCheck, ShippedTablesPass) {
  for (const char* name : Shipped) {
    std::vector<uint8_t> bytes = table_bytes(name);
    ASSERT_FALSE(bytes.empty()) << name;
    EXPECT_EQ(check(bytes, name), nullptr) << name;
  }
}

// Damaged copies as a careless copy, a failing disk or a wrong rename leave them: each is
// refused for the fault the library would have met.
TEST(TbCheck, DamagedCopiesAreRefusedWithTheirReason) {
  const std::vector<uint8_t> kqk = table_bytes("KQvK.rtbw");
  const std::vector<uint8_t> kqkb = table_bytes("KQvKB.rtbw");
  std::vector<uint8_t> longer = kqkb;
  // Adding or removing 64 bytes keeps the remainder of the size modulo 64, so these two copies get
  // as far as the comparison with the size the header declares. Removing 10 bytes changes the
  // remainder, and that copy is refused for its size alone.
  longer.resize(longer.size() + 64, 0);
  std::vector<uint8_t> shorter(kqkb.begin(), kqkb.end() - 64);
  std::vector<uint8_t> odd(kqkb.begin(), kqkb.end() - 10);
  std::vector<uint8_t> symmetric_split = table_bytes("KRvKR.rtbw");
  // KRvKR has the same material on both sides. Setting the low bit of byte 4 makes the header
  // claim two separate sides, which contradicts the name.
  symmetric_split[4] |= 1;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* name;
    const char* reason;
  };
  // Many rows break several things at once, and the expected reason is that of the check that
  // speaks first. 0xff at 4 covers bytes 4 to 67, the piece codes included, yet the pawns are
  // reported. Zeroing only bytes 5 to 12 leaves byte 4 alone and brings out the men instead.
  // Reordering the checks can therefore change these texts.
  const Case cases[] = {
      {"0xff at 16 (the library asserted on its symbol count)", overwritten(kqk, 16, 0xFF),
       "KQvK.rtbw", "code lengths out of range"},
      {"0xff at 4 (the library asserted on a piece code)", overwritten(kqk, 4, 0xFF), "KQvK.rtbw",
       "header does not match the name (pawns)"},
      {"zeros at 64 (the library recursed until the stack ran out)", overwritten(kqk, 64, 0),
       "KQvK.rtbw", "symbol tree loops"},
      {"zeros at 16 (the library spun in the probe)", overwritten(kqk, 16, 0), "KQvK.rtbw",
       "code lengths out of range"},
      {"pieces zeroed", overwritten(kqk, 5, 0, 8), "KQvK.rtbw",
       "header does not match the name (men)"},
      {"index zeroed", overwritten(table_bytes("KRvK.rtbw"), 64, 0), "KRvK.rtbw",
       "index does not match the blocks"},
      {"block size zeroed", overwritten(table_bytes("KPvK.rtbz"), 64, 0), "KPvK.rtbz",
       "block size out of range"},
      {"symbol tree overwritten", overwritten(table_bytes("KQvK.rtbz"), 100, 0x55, 32),
       "KQvK.rtbz", "symbol out of range"},
      {"values overwritten", overwritten(kqkb, 200, 0xFF), "KQvKB.rtbw", "value out of range"},
      {"cut by a block", shorter, "KQvKB.rtbw", "size smaller than the header declares"},
      {"cut anywhere", odd, "KQvKB.rtbw", "size is not a table's size"},
      {"a block too long", longer, "KQvKB.rtbw", "size larger than the header declares"},
      {"KRvK under the name KQvK", table_bytes("KRvK.rtbw"), "KQvK.rtbw",
       "header does not match the name (men)"},
      {"KQvKB under the name KQvK", kqkb, "KQvK.rtbw", "header does not match the name (men)"},
      {"a distance table as win/draw/loss", table_bytes("KQvK.rtbz"), "KQvK.rtbw",
       "the other kind of table under this name"},
      {"wrong magic bytes", overwritten(kqk, 0, 0x42, 4), "KQvK.rtbw",
       "not a table of this kind (magic bytes)"},
      {"a symmetric table said to hold two sides", symmetric_split, "KRvKR.rtbw",
       "header does not match the name (sides)"},
      {"too short for a header", std::vector<uint8_t>(kqk.begin(), kqk.begin() + 8), "KQvK.rtbw",
       "not a table of this kind (magic bytes)"},
  };
  for (const Case& c : cases) {
    const char* reason = check(c.bytes, c.name);
    ASSERT_NE(reason, nullptr) << c.what;
    EXPECT_STREQ(reason, c.reason) << c.what;
  }
}

// Every single byte of the header and index overwritten in turn: the checks refuse the
// copy, or the library reads it in a child without dying (the proof).
TEST(TbCheck, EveryHeaderByteDamagedIsRefusedOrProbedSafely) {
  if (!TbBuilt) GTEST_SKIP() << "built without the Fathom library";
  search_test_startup();
  // mkdtemp writes the final name over the X characters, so this has to be a writable array and
  // not a pointer to a literal.
  char folder[] = "/tmp/quillfin-tbcheck-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::vector<uint8_t> sound = table_bytes("KQvKB.rtbw");
  int refused = 0, proved = 0;
  for (size_t at = 0; at < 192; at++) {
    // Three values for each of 192 bytes make 576 copies. The last value flips a single bit of the
    // sound byte. Where a byte already holds 0 or 0xFF, one of the copies equals the sound table
    // and goes on to the proof.
    for (uint8_t value : {uint8_t(0), uint8_t(0xFF), uint8_t(sound[at] ^ 0x10)}) {
      std::vector<uint8_t> bytes = overwritten(sound, at, value, 1);
      if (check(bytes, "KQvKB.rtbw") != nullptr) {
        refused++;
        continue;
      }
      std::string path = std::string(folder) + "/KQvKB.rtbw";
      FILE* file = fopen(path.c_str(), "wb");
      ASSERT_NE(file, nullptr);
      fwrite(bytes.data(), 1, bytes.size(), file);
      // Closing flushes the buffered bytes, so it has to come before the proof, whose child reads
      // the table from the folder. Each round truncates and rewrites the same path, so one copy is
      // there at a time.
      fclose(file);
      tb_material_t m;
      ASSERT_TRUE(tb_name_read("KQvKB.rtbw", &m));
      EXPECT_EQ(tb_proof_run(folder, &m, 5000), nullptr) << "byte " << at << " = " << int(value);
      proved++;
    }
  }
  // Both outcomes must occur. Without these two lines, a check that refused every copy, or one
  // that let every copy through to a successful proof, would pass the loop unnoticed.
  EXPECT_GT(refused, 100);
  EXPECT_GT(proved, 0);
  EXPECT_EQ(system(("rm -rf '" + std::string(folder) + "'").c_str()), 0);
}

// Gives each test a temporary folder of its own to fill with tables. GoogleTest builds a new
// fixture object per test, so folder_ starts again from its template every time.
class TbProof : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TbBuilt) GTEST_SKIP() << "built without the Fathom library";
    search_test_startup();
    ASSERT_NE(mkdtemp(folder_), nullptr);
  }
  // This also runs when SetUp skips the test. The folder then does not exist under the template
  // name, and rm -f still reports success for a missing path.
  void TearDown() override {
    EXPECT_EQ(system(("rm -rf '" + std::string(folder_) + "'").c_str()), 0);
  }
  // Replaces a file of the same name, which lets one test damage a table and later restore it. A
  // failed assertion here leaves only this helper, not the test that called it.
  void write(const char* name, const std::vector<uint8_t>& bytes) {
    FILE* file = fopen((std::string(folder_) + "/" + name).c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
  }
  char folder_[32] = "/tmp/quillfin-tbproof-XXXXXX";
};

// The child meets the faults the header checks stop, as a check that missed them would let
// them through: the library's assertion and its crash are seen as refusals, and the
// engine's process lives on.
TEST_F(TbProof, ChildThatAssertsCrashesOrRunsOutOfTimeIsRefused) {
  tb_material_t kqk;
  ASSERT_TRUE(tb_name_read("KQvK.rtbw", &kqk));
  write("KQvK.rtbw", table_bytes("KQvK.rtbw"));
  // The sound table has to pass first: it shows that the later refusals come from the changed
  // bytes and not from the folder or the setup.
  EXPECT_EQ(tb_proof_run(folder_, &kqk, 5000), nullptr);

  // The header checks refuse this same damage with "code lengths out of range". Calling the proof
  // directly goes round them, so the library itself meets the fault.
  write("KQvK.rtbw", overwritten(table_bytes("KQvK.rtbw"), 16, 0xFF));
  const char* why = tb_proof_run(folder_, &kqk, 5000);
  ASSERT_NE(why, nullptr);
  EXPECT_NE(std::string(why).find("assertion"), std::string::npos) << why;

  write("KQvK.rtbw", overwritten(table_bytes("KQvK.rtbw"), 64, 0));
  why = tb_proof_run(folder_, &kqk, 5000);
  ASSERT_NE(why, nullptr);
  EXPECT_NE(std::string(why).find("crashed"), std::string::npos) << why;

  // No time at all: the child is killed at once, and the answer comes without waiting.
  write("KQvK.rtbw", table_bytes("KQvK.rtbw"));
  struct timeval start, end;
  gettimeofday(&start, nullptr);
  // The table is sound again, so only the time limit can cause this refusal.
  why = tb_proof_run(folder_, &kqk, 0);
  gettimeofday(&end, nullptr);
  ASSERT_NE(why, nullptr);
  EXPECT_NE(std::string(why).find("longer than 0 ms"), std::string::npos) << why;
  // The microsecond difference may be negative when a second boundary is crossed: from 1.9 s to
  // 2.1 s gives 1000 - 800 = 200 ms.
  double ms = (end.tv_sec - start.tv_sec) * 1000.0 + (end.tv_usec - start.tv_usec) / 1000.0;
  EXPECT_LT(ms, 500.0);
}

TEST_F(TbProof, DistanceTablesAreProvedThroughTheRootProbe) {
  tb_material_t dtz;
  ASSERT_TRUE(tb_name_read("KRvK.rtbz", &dtz));
  // A root probe needs win/draw/loss values as well as distances, so both kinds of table must lie
  // in the folder although the proof is asked for the .rtbz. This file stays sound below, which
  // leaves the swapped .rtbz as the cause of the refusal.
  write("KRvK.rtbw", table_bytes("KRvK.rtbw"));
  write("KRvK.rtbz", table_bytes("KRvK.rtbz"));
  EXPECT_EQ(tb_proof_run(folder_, &dtz, 5000), nullptr);
  // Under another table's name, the library asserts on the missing pieces.
  write("KRvK.rtbz", table_bytes("KQvK.rtbz"));
  EXPECT_NE(tb_proof_run(folder_, &dtz, 5000), nullptr);
}

// One child proves table after table; the ones its children die on are refused, each
// with its own reason, and the tables after them are still proved.
TEST_F(TbProof, BatchRefusesOnlyTheTablesItsChildrenDieOn) {
  // The position in this list is the index passed to the callback. The damaged tables are 1 and 3,
  // each followed by a sound one, so stopping at the first failure would miss the second.
  const char* names[] = {"KQvK.rtbw", "KRvK.rtbw", "KPvK.rtbw", "KQvKB.rtbw", "KRvKR.rtbw"};
  write("KQvK.rtbw", table_bytes("KQvK.rtbw"));
  write("KRvK.rtbw", overwritten(table_bytes("KRvK.rtbw"), 16, 0xFF));
  write("KPvK.rtbw", table_bytes("KPvK.rtbw"));
  write("KQvKB.rtbw", overwritten(table_bytes("KQvKB.rtbw"), 64, 0));
  write("KRvKR.rtbw", table_bytes("KRvKR.rtbw"));
  std::vector<tb_material_t> tables(5);
  for (int i = 0; i < 5; i++) ASSERT_TRUE(tb_name_read(names[i], &tables[i]));
  struct refusal_t {
    std::string folder;
    std::vector<std::pair<int, std::string>> seen;
  } refusals{folder_, {}};
  // The lambda captures nothing, so it can serve as a plain function pointer. The folder and the
  // record reach it through the context, and it needs its own list of names. The reason is copied
  // into a string, so the record does not depend on how long the pointer stays valid.
  auto refuse = [](int index, const char* reason, void* context) {
    refusal_t* r = static_cast<refusal_t*>(context);
    r->seen.push_back({index, reason});
    const char* names[] = {"KQvK.rtbw", "KRvK.rtbw", "KPvK.rtbw", "KQvKB.rtbw", "KRvKR.rtbw"};
    // The refused table leaves the folder before the callback returns, so the proofs of the tables
    // after it do not find it there.
    unlink((r->folder + "/" + names[index]).c_str());
  };
  tb_proof_batch(folder_, tables.data(), 5, 5000, refuse, &refusals);
  // This must stop the test on a wrong count, because the lines below index both entries.
  ASSERT_EQ(refusals.seen.size(), 2u);
  EXPECT_EQ(refusals.seen[0].first, 1);
  EXPECT_NE(refusals.seen[0].second.find("assertion"), std::string::npos) << refusals.seen[0].second;
  EXPECT_EQ(refusals.seen[1].first, 3);
  EXPECT_NE(refusals.seen[1].second.find("crashed"), std::string::npos) << refusals.seen[1].second;
}

TEST(TbProofPositions, AreLegalPositionsOfTheMaterialWithBothColoursAndSides) {
  search_test_startup();
  tb_material_t m;
  ASSERT_TRUE(tb_name_read("KRPvKN.rtbw", &m));
  int white_strong = 0, white_to_move = 0;
  for (int i = 0; i < 16; i++) {
    // tb_proof_position is given no buffer size, so this array has to hold the longest FEN it can
    // write.
    char fen[100];
    tb_proof_position(&m, i, fen);
    board_t board;
    int error_pos = 0;
    ASSERT_TRUE(board_from_fen_checked(&board, fen, &error_pos)) << fen;
    // Only the piece placement is counted. The fields after the first blank also contain letters,
    // such as the side to move, and would distort the sums.
    std::string placement(fen, strchr(fen, ' '));
    int upper = 0, lower = 0;
    for (char c : placement) {
      upper += isupper(c) ? 1 : 0;
      lower += islower(c) ? 1 : 0;
    }
    ASSERT_EQ(upper + lower, 5) << fen;
    // KRPvKN has three men on the strong side and two on the other, five in all. Three upper-case
    // letters therefore mean that White has the strong side.
    white_strong += upper == 3;
    white_to_move += strstr(fen, " w ") != nullptr;
  }
  EXPECT_EQ(white_strong, 8);
  EXPECT_EQ(white_to_move, 8);
}

TEST(TbPath, SplitDropsEmptyPartsRepeatedSeparatorsAndBlanks) {
  struct Case {
    const char* path;
    std::vector<std::string> parts;
  };
  // Blanks and tabs go only from the ends of a part: "\t/b c \t" becomes "/b c" and keeps its
  // inner blank. A part made of blanks alone counts as empty.
  const Case cases[] = {
      {"/a", {"/a"}},
      {"/a:/b", {"/a", "/b"}},
      {":", {}},
      {"::", {}},
      {"/a:", {"/a"}},
      {":/a", {"/a"}},
      {"/a::/b", {"/a", "/b"}},
      {"  /a  :\t/b c \t", {"/a", "/b c"}},
      {" : \t: ", {}},
      {"", {}},
  };
  static char parts[TbPartsMax][TbFolderSize];
  for (const Case& c : cases) {
    int n = tb_path_split(c.path, parts, TbPartsMax);
    // The buffer is shared by all cases and keeps text from earlier ones, so only the first n
    // entries belong to this path.
    std::vector<std::string> got(parts, parts + n);
    EXPECT_EQ(got, c.parts) << '"' << c.path << '"';
  }
}

}  // namespace
