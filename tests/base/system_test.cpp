#include "base/system.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(TextRoutines, EqualNocaseFoldsAsciiOnlyAndComparesWholeLength) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"Hash", "hASH", true},
      {"Hash", "Hash ", false},
      {"Hash ", "Hash", false},
      {"Has", "Hash", false},
      {"", "", true},
      {"", "x", false},
      {"NullMove Pruning", "nullmove pruning", true},
      {"\xC4", "\xE4", false},  // bytes beyond ASCII are not folded
      {"[", "{", false},        // neighbours of the letter ranges stay apart
      {"@", "`", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_equal_nocase(c.a, c.b), c.equal) << '"' << c.a << "\" vs \"" << c.b << '"';
  }
}

TEST(TextRoutines, StartsWithNeedsTheWholeStart) {
  EXPECT_TRUE(text_starts_with("go depth 5", "go "));
  EXPECT_TRUE(text_starts_with("go ", "go "));
  EXPECT_FALSE(text_starts_with("go", "go "));
  EXPECT_FALSE(text_starts_with("Go ", "go "));
  EXPECT_TRUE(text_starts_with("anything", ""));
}

TEST(TextRoutines, ToBoolAcceptsOnlyTrueYesOne) {
  for (const char* text : {"true", "TRUE", "Yes", "yes", "1"})
    EXPECT_TRUE(text_to_bool(text)) << text;
  for (const char* text : {"false", "no", "0", "on", "", "true ", " 1", "11", "y"}) {
    EXPECT_FALSE(text_to_bool(text)) << '"' << text << '"';
  }
}

TEST(TextRoutines, AssignKeepsItsOwnCopyAndSurvivesSelfAssignment) {
  char* slot = nullptr;
  char source[] = "first";
  text_assign(&slot, source);
  source[0] = 'X';
  EXPECT_STREQ(slot, "first");
  text_assign(&slot, slot);  // the old text is the new one: copy before freeing
  EXPECT_STREQ(slot, "first");
  text_assign(&slot, "");
  EXPECT_STREQ(slot, "");
  free(slot);
}

stopwatch_t stopped(double real, double cpu) {
  stopwatch_t sw;
  stopwatch_reset(&sw);
  sw.real_elapsed = real;
  sw.cpu_elapsed = cpu;
  return sw;
}

TEST(Stopwatch, CpuUsageStaysBetweenZeroAndOne) {
  struct Case {
    double real, cpu;
    int threads;
    double usage;
  };
  const Case cases[] = {
      {0.0, 0.5, 1, 0.0},   // no measurable real time: no division by zero
      {-1.0, 0.5, 1, 0.0},  // a clock step backwards counts as no time
      {2.0, 0.0, 1, 0.0},  {2.0, -1.0, 1, 0.0},
      {2.0, 1.0, 1, 0.5},  {1.0, 3.0, 1, 1.0},  // the CPU clock ran ahead of the wall clock
      {2.0, 6.0, 4, 0.75},                      // the process clock counts the time of every thread
      {2.0, 9.0, 4, 1.0},  {0.0, 9.0, 4, 0.0},
  };
  for (const Case& c : cases) {
    stopwatch_t sw = stopped(c.real, c.cpu);
    EXPECT_DOUBLE_EQ(stopwatch_cpu_usage(&sw, c.threads), c.usage)
        << c.real << " " << c.cpu << " " << c.threads;
  }
}

TEST(Stopwatch, RunningTimeAddsToEarlierRuns) {
  stopwatch_t sw = stopped(10.0, 20.0);
  EXPECT_DOUBLE_EQ(stopwatch_elapsed_real(&sw), 10.0);
  EXPECT_DOUBLE_EQ(stopwatch_elapsed_cpu(&sw), 20.0);
  stopwatch_start(&sw);
  double start = now_cpu();
  volatile double sink = 0.0;
  while (now_cpu() - start < 0.05) {  // burn user CPU time, reading the clock now and then
    for (int i = 0; i < 100000; i++) sink = sink + 1.0;
  }
  EXPECT_GE(stopwatch_elapsed_real(&sw), 10.04);
  EXPECT_LT(stopwatch_elapsed_real(&sw), 15.0);
  EXPECT_GE(stopwatch_elapsed_cpu(&sw), 20.04);
  EXPECT_GT(stopwatch_cpu_usage(&sw), 0.0);
  EXPECT_LE(stopwatch_cpu_usage(&sw), 1.0);

  stopwatch_reset(&sw);
  EXPECT_FALSE(sw.running);
  EXPECT_DOUBLE_EQ(stopwatch_elapsed_real(&sw), 0.0);
}

// A stream over a copy of `text`, read as the engine reads standard input.
FILE* stream_of(const std::string& text) {
  FILE* file = tmpfile();
  fwrite(text.data(), 1, text.size(), file);
  rewind(file);
  return file;
}

TEST(ReadLine, CutsAtTheFirstNewlineAndKeepsEverythingElse) {
  FILE* file = stream_of("isready\r\n  uci \n\nlast");
  char line[64];
  const char* expected[] = {"isready\r", "  uci ", "", "last"};
  for (const char* text : expected) {
    bool cut = true;
    ASSERT_TRUE(my_file_read_line(file, line, sizeof line, &cut));
    EXPECT_STREQ(line, text);
    EXPECT_FALSE(cut);
  }
  EXPECT_FALSE(my_file_read_line(file, line, sizeof line));
  fclose(file);
}

TEST(ReadLine, LineOfExactlyTheBufferIsWholeAndLongerComesInPieces) {
  const std::string exact(7, 'a');  // fills an 8-byte buffer exactly
  const std::string longer(10, 'b');
  FILE* file = stream_of(exact + "\n" + longer + "\nnext\n" + exact);
  char line[8];
  bool cut = true;
  ASSERT_TRUE(my_file_read_line(file, line, sizeof line, &cut));
  EXPECT_EQ(std::string(line), exact);
  EXPECT_FALSE(cut);  // its newline was read with it: no empty line follows

  ASSERT_TRUE(my_file_read_line(file, line, sizeof line, &cut));
  EXPECT_EQ(std::string(line), longer.substr(0, 7));
  EXPECT_TRUE(cut);
  ASSERT_TRUE(my_file_read_line(file, line, sizeof line, &cut));
  EXPECT_EQ(std::string(line), longer.substr(7));
  EXPECT_FALSE(cut);

  ASSERT_TRUE(my_file_read_line(file, line, sizeof line, &cut));
  EXPECT_STREQ(line, "next");
  ASSERT_TRUE(my_file_read_line(file, line, sizeof line, &cut));  // full, then end of input
  EXPECT_EQ(std::string(line), exact);
  EXPECT_FALSE(cut);
  EXPECT_FALSE(my_file_read_line(file, line, sizeof line, &cut));
  fclose(file);
}

}  // namespace
