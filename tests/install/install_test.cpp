// The installed engine: `cmake --install` of this build into a prefix of the test's own,
// then the engine started from folders that are not its own, as GUIs start it. Also where
// a relative "BookFile" is looked for, and the manual pages.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "book/book.h"
#include "test_support.h"

namespace {

const uint64_t StartKey = 0x463B96181691FC9CULL;  // the start position's key
const char BookAnswer[] = "info depth 1 seldepth 0 score cp 1 time 0 nodes 0 pv ";

std::string temp_folder() {
  char folder[] = "/tmp/quillfin-install-XXXXXX";
  EXPECT_NE(mkdtemp(folder), nullptr);
  char resolved[PATH_MAX];
  return realpath(folder, resolved) != nullptr ? resolved : folder;
}

void remove_tree(const std::string& path) { run_program({"/bin/rm", "-rf", path}, ""); }

bool is_file(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Runs `argv` with `folder` as its working folder.
run_result_t run_in(const std::string& folder, std::vector<std::string> argv,
                    const std::string& input) {
  argv.insert(argv.begin(), {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", folder});
  return run_program(argv, input);
}

// A one-entry book: the start position with the move `text` (from and to squares).
void write_book(const std::string& path, const char* text) {
  int move = ((text[1] - '1') * 8 + (text[0] - 'a')) << 6 | ((text[3] - '1') * 8 + (text[2] - 'a'));
  FILE* file = fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  for (int i = 7; i >= 0; i--) fputc(int((StartKey >> (8 * i)) & 0xFF), file);
  const int fields[] = {move >> 8, move & 0xFF, 0, 1, 0, 0, 0, 0};
  for (int byte : fields) fputc(byte, file);
  fclose(file);
}

std::string square_text(int square) {
  return {char('a' + square % 8), char('1' + square / 8)};
}

// The moves the book holds for the start position, with a weight above 0.
std::set<std::string> start_moves(const std::string& book) {
  std::set<std::string> moves;
  if (!book_open_file(book.c_str())) return moves;
  entry_t entries[64];
  int count = book_lookup(BookFile, BookSize, StartKey, entries, 64);
  for (int i = 0; i < count && i < 64; i++) {
    if (entries[i].weight == 0) continue;
    moves.insert(square_text((entries[i].move >> 6) & 63) + square_text(entries[i].move & 63));
  }
  book_close();
  return moves;
}

// Lines of `out` that start with `prefix`.
std::vector<std::string> lines_starting(const std::string& out, const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : split_lines(out)) {
    if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line);
  }
  return found;
}

class Installed : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!is_file(std::string(QUILLFIN_BUILD_DIR) + "/book_small.bin")) {
      GTEST_SKIP() << "this build has no book_small.bin (package pgn-extract)";
    }
    prefix_ = temp_folder();
    run_result_t run =
        run_program({QUILLFIN_CMAKE, "--install", QUILLFIN_BUILD_DIR, "--prefix", prefix_}, "");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
  }
  void TearDown() override {
    if (!prefix_.empty()) remove_tree(prefix_);
  }
  std::string path(const std::string& folder, const std::string& name) const {
    return prefix_ + "/" + folder + "/" + name;
  }
  std::string prefix_;
};

TEST_F(Installed, EveryFileIsInPlaceAndTheToolRuns) {
  for (const std::string& file :
       {path(QUILLFIN_INSTALL_BINDIR, "quillfin"), path(QUILLFIN_INSTALL_BINDIR, "quillfin-tool"),
        path(QUILLFIN_INSTALL_BOOKDIR, "book_small.bin"),
        path(QUILLFIN_INSTALL_DOCDIR, "README.md"), path(QUILLFIN_INSTALL_DOCDIR, "LICENSE"),
        path(QUILLFIN_INSTALL_DOCDIR, "CHANGELOG.md"),
        path(QUILLFIN_INSTALL_MANDIR, "man6/quillfin.6"),
        path(QUILLFIN_INSTALL_MANDIR, "man6/quillfin-tool.6")}) {
    EXPECT_TRUE(is_file(file)) << file;
  }
  std::string folder = temp_folder();
  run_result_t run = run_in(folder, {path(QUILLFIN_INSTALL_BINDIR, "quillfin-tool"), "perft", "2"}, "");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Nodes searched: 400\n"), std::string::npos) << run.out;
  remove_tree(folder);
}

TEST_F(Installed, EngineFromAnotherFolderPlaysFromTheInstalledBook) {
  std::string book = path(QUILLFIN_INSTALL_BOOKDIR, "book_small.bin");
  std::set<std::string> moves = start_moves(book);
  ASSERT_FALSE(moves.empty());

  std::string folder = temp_folder();  // an empty working folder, as a GUI may choose
  run_result_t run = run_in(folder, {path(QUILLFIN_INSTALL_BINDIR, "quillfin")},
                            "uci\nposition startpos\ngo depth 8\n"
                            "position startpos moves e2e4\ngo depth 8\nisready\n");
  remove_tree(folder);
  EXPECT_EQ(run.status, 0) << run.err;
  // Named once, at the first search, by its installed path.
  EXPECT_EQ(lines_starting(run.out, "info string"),
            std::vector<std::string>{"info string book file " + book});
  std::vector<std::string> answers = lines_starting(run.out, BookAnswer);
  ASSERT_EQ(answers.size(), 2u) << run.out;  // both replies straight from the book
  std::vector<std::string> best = lines_starting(run.out, "bestmove ");
  ASSERT_EQ(best.size(), 2u) << run.out;
  EXPECT_EQ(moves.count(best[0].substr(9)), 1u) << best[0];
  EXPECT_EQ(answers[0], BookAnswer + best[0].substr(9));
}

// A relative "BookFile" is looked for in the working folder first, then next to the
// program; an absolute one only where it points; a missing book means a search.
TEST(BookLookup, WorkingFolderThenProgramFolder) {
  std::string base = temp_folder();
  std::string program = base + "/engine";  // the engine copied into a folder of its own
  std::string work = base + "/work";
  ASSERT_EQ(mkdir(program.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((program + "/books").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
  ASSERT_EQ(run_program({"/bin/cp", QUILLFIN_ENGINE, program + "/quillfin"}, "").status, 0);
  write_book(program + "/book_small.bin", "a2a3");
  write_book(program + "/books/other.bin", "b2b3");

  struct lookup_case_t {
    const char* book_file;   // "BookFile", or null for the default
    const char* work_book;   // a book_small.bin in the working folder with this move, or null
    std::string found;       // the book file named, or empty for none
    const char* move;        // the book's move, or null when the engine searches
  } cases[] = {
      {nullptr, nullptr, program + "/book_small.bin", "a2a3"},
      {nullptr, "h2h3", work + "/book_small.bin", "h2h3"},
      {"books/other.bin", "h2h3", program + "/books/other.bin", "b2b3"},
      {"missing.bin", "h2h3", "", nullptr},
      {"", nullptr, "", nullptr},
  };
  const std::string absent = work + "/none/book_small.bin";
  for (const lookup_case_t& c : cases) {
    std::string name = c.book_file == nullptr ? "book_small.bin" : c.book_file;
    SCOPED_TRACE("BookFile " + name);
    unlink((work + "/book_small.bin").c_str());
    if (c.work_book != nullptr) write_book(work + "/book_small.bin", c.work_book);
    std::string input = c.book_file == nullptr ? "" : "setoption name BookFile value " + name + "\n";
    run_result_t run = run_in(work, {program + "/quillfin"}, input + "position startpos\ngo depth 3\n");
    EXPECT_EQ(run.status, 0) << run.err;
    std::string said = !c.found.empty() ? "info string book file " + c.found
                       : name.empty()     ? "info string book file not set, playing without a book"
                           : "info string book file " + name + " not found, playing without a book";
    EXPECT_EQ(lines_starting(run.out, "info string"), std::vector<std::string>{said});
    if (c.move != nullptr) {
      EXPECT_EQ(lines_starting(run.out, "bestmove "), std::vector<std::string>{std::string("bestmove ") + c.move});
    } else {
      EXPECT_TRUE(lines_starting(run.out, BookAnswer).empty()) << run.out;
      EXPECT_FALSE(lines_starting(run.out, "info depth 3 ").empty()) << run.out;  // it searched
    }
  }

  // An absolute path that names nothing: no book, although one of that name is beside the
  // program.
  run_result_t run = run_in(work, {program + "/quillfin"},
                            "setoption name BookFile value " + absent + "\nposition startpos\ngo depth 3\n");
  EXPECT_EQ(lines_starting(run.out, "info string"),
            std::vector<std::string>{"info string book file " + absent +
                                     " not found, playing without a book"});
  EXPECT_TRUE(lines_starting(run.out, BookAnswer).empty()) << run.out;
  remove_tree(base);
}

TEST(ManualPages, RenderWithoutWarnings) {
  if (access("/usr/bin/groff", X_OK) != 0) GTEST_SKIP() << "no groff (package groff-base)";
  for (const char* page : {"quillfin.6", "quillfin-tool.6"}) {
    std::string source = std::string(QUILLFIN_SOURCE_DIR) + "/man/" + page;
    run_result_t run = run_program({"/usr/bin/groff", "-man", "-ww", "-z", source}, "");
    EXPECT_EQ(run.status, 0) << page;
    EXPECT_EQ(run.err, "") << page;
  }
}

}  // namespace
