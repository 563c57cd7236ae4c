// The installed engine: `cmake --install` of this build into a prefix of the test's own,
// then the engine started from folders that are not its own, as GUIs start it. Also where
// a relative "BookFile" is looked for, and the manual pages.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "book/book.h"
#include "shell/setoption.h"
#include "test_support.h"

namespace {

const uint64_t StartKey = 0x463B96181691FC9CULL;  // the start position's key
const char BookAnswer[] = "info string book move ";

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

std::string square_text(int square) { return {char('a' + square % 8), char('1' + square / 8)}; }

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

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lines of `text` from the one equal to `head` to the next one that starts with
// `next_head` (excluded): a section of a manual page or of the README.
std::vector<std::string> section(const std::string& text, const std::string& head,
                                 const std::string& next_head) {
  std::vector<std::string> found;
  bool inside = false;
  for (const std::string& line : split_lines(text)) {
    if (inside && line.compare(0, next_head.size(), next_head) == 0) break;
    if (line == head) inside = true;
    if (inside) found.push_back(line);
  }
  return found;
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
  run_result_t run =
      run_in(folder, {path(QUILLFIN_INSTALL_BINDIR, "quillfin-tool"), "perft", "2"}, "");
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
  EXPECT_EQ(lines_starting(run.out, "info string book file"),
            std::vector<std::string>{"info string book file " + book});
  std::vector<std::string> answers = lines_starting(run.out, BookAnswer);
  ASSERT_EQ(answers.size(), 2u) << run.out;  // both replies straight from the book
  std::vector<std::string> best = lines_starting(run.out, "bestmove ");
  ASSERT_EQ(best.size(), 2u) << run.out;
  const std::string played = best[0].substr(9, best[0].find(' ', 9) - 9);  // before "ponder"
  EXPECT_EQ(moves.count(played), 1u) << best[0];
  EXPECT_EQ(answers[0].rfind(BookAnswer + played + " (weight ", 0), 0u) << answers[0];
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
    const char* book_file;  // "BookFile", or null for the default
    const char* work_book;  // a book_small.bin in the working folder with this move, or null
    std::string found;      // the book file named, or empty for none
    const char* move;       // the book's move, or null when the engine searches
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
    std::string input =
        c.book_file == nullptr ? "" : "setoption name BookFile value " + name + "\n";
    run_result_t run =
        run_in(work, {program + "/quillfin"}, input + "position startpos\ngo depth 3\n");
    EXPECT_EQ(run.status, 0) << run.err;
    std::string said = !c.found.empty() ? "info string book file " + c.found
                       : name.empty()
                           ? "info string book file not set, playing without a book"
                           : "info string book file " + name + " not found, playing without a book";
    EXPECT_EQ(lines_starting(run.out, "info string book file"), std::vector<std::string>{said});
    if (c.move != nullptr) {
      EXPECT_EQ(lines_starting(run.out, "info string book move "),
                std::vector<std::string>{std::string("info string book move ") + c.move +
                                         " (weight 100%)"});
      EXPECT_EQ(lines_starting(run.out, "bestmove "),
                std::vector<std::string>{std::string("bestmove ") + c.move});
    } else {
      EXPECT_TRUE(lines_starting(run.out, BookAnswer).empty()) << run.out;
      EXPECT_FALSE(lines_starting(run.out, "info depth 3 ").empty()) << run.out;  // it searched
    }
  }

  // An absolute path that names nothing: no book, although one of that name is beside the
  // program.
  run_result_t run =
      run_in(work, {program + "/quillfin"},
             "setoption name BookFile value " + absent + "\nposition startpos\ngo depth 3\n");
  EXPECT_EQ(lines_starting(run.out, "info string book file"),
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

// An option as the engine announces it after "uci".
struct announced_option_t {
  std::string name, type, fallback;  // fallback: the default
  std::string min, max;              // spin only
  std::vector<std::string> choices;  // combo only
};

std::vector<announced_option_t> announced_options() {
  std::vector<announced_option_t> options;
  run_result_t run = run_program({QUILLFIN_ENGINE}, "uci\n");
  EXPECT_EQ(run.status, 0) << run.err;
  const std::regex line(
      "option name (.+?) type (\\w+)(?: default (.*?))?"
      "(?: min (-?\\d+) max (-?\\d+))?((?: var .+?)*)");
  for (const std::string& text : lines_starting(run.out, "option name ")) {
    std::smatch m;
    EXPECT_TRUE(std::regex_match(text, m, line)) << text;
    if (m.empty()) continue;
    announced_option_t option{m[1], m[2], m[3], m[4], m[5], {}};
    std::string vars = m[6];
    for (size_t at = vars.find(" var "); at != std::string::npos;) {
      size_t next = vars.find(" var ", at + 5);
      option.choices.push_back(
          vars.substr(at + 5, next == std::string::npos ? next : next - at - 5));
      at = next;
    }
    options.push_back(option);
  }
  EXPECT_GE(options.size(), 24u) << run.out;
  return options;
}

// `text` as groff source, where a minus sign is written \-.
std::string man_escaped(const std::string& text) {
  return std::regex_replace(text, std::regex("-"), "\\-");
}

// A regular expression that matches `text` literally.
std::string regex_literal(const std::string& text) {
  return std::regex_replace(text, std::regex(R"([\\^$.|?*+()\[\]{}-])"), "\\$&");
}

// Every option the engine announces is in the option list of the manual page, as
// `.BR Name " (type ..., default D)"`, and in the README's options table, as
// `| Name | type | D | range |`, with the announced type, default and range; and neither
// lists an option that the engine does not have.
TEST(Documentation, ManualPageAndReadmeListEveryOption) {
  std::vector<announced_option_t> options = announced_options();
  std::vector<std::string> man = section(
      read_file(std::string(QUILLFIN_SOURCE_DIR) + "/man/quillfin.6"), ".SH OPTIONS", ".SH ");
  std::vector<std::string> readme =
      section(read_file(std::string(QUILLFIN_SOURCE_DIR) + "/README.md"), "## Options", "## ");
  ASSERT_FALSE(man.empty()) << "no OPTIONS section in man/quillfin.6";
  ASSERT_FALSE(readme.empty()) << "no Options section in README.md";

  for (const announced_option_t& o : options) {
    SCOPED_TRACE(o.name);
    std::string range, details;
    if (o.type == "spin") {
      range = o.min + " to " + o.max;
      details = "spin " + range + ", default " + o.fallback;
    } else if (o.type == "combo") {
      std::string listed;  // "A, B or C" in the manual page
      for (size_t i = 0; i < o.choices.size(); i++) {
        range += (i > 0 ? ", " : "") + o.choices[i];
        listed += (i == 0 ? "" : i + 1 == o.choices.size() ? " or " : ", ") + o.choices[i];
      }
      details = "combo " + listed + "; default " + o.fallback;
    } else if (o.type == "button") {
      details = "button";  // an action, without a value
    } else {
      details = o.type + ", default " + o.fallback;
    }
    std::string name = o.name.find(' ') == std::string::npos ? o.name : "\"" + o.name + "\"";
    std::string head = ".BR " + man_escaped(name) + " \" (" + man_escaped(details) + ")\"";
    EXPECT_EQ(std::count(man.begin(), man.end(), head), 1) << "man/quillfin.6 needs: " << head;
    // A default that markdown would read as a tag ("<empty>") is written as code.
    std::string fallback =
        o.fallback.find('<') == std::string::npos ? o.fallback : "`" + o.fallback + "`";
    std::string row = "| " + o.name + " | " + o.type + " | " +
                      (fallback.empty() ? "" : fallback + " ") + "| " +
                      (range.empty() ? "" : range + " ") + "|";
    EXPECT_EQ(std::count_if(readme.begin(), readme.end(),
                            [&](const std::string& line) { return line.rfind(row, 0) == 0; }),
              1)
        << "README.md needs a row starting: " << row;
  }
  // One entry per option: a stale one would make the count differ. The documents also
  // describe the options that this build leaves out (the Syzygy ones without the library).
  long unlisted = 0;
  for (const uci_option_t* row = Option; row->name != nullptr; row++)
    unlisted += !setoption_is_announced(row);
  EXPECT_EQ(std::count_if(man.begin(), man.end(),
                          [](const std::string& line) {
                            return std::regex_match(line, std::regex("\\.BR .* \" \\(.*\\)\""));
                          }),
            long(options.size()) + unlisted);
  EXPECT_EQ(std::count_if(readme.begin(), readme.end(),
                          [](const std::string& line) {
                            return line.rfind("| ", 0) == 0 && line.rfind("| Name |", 0) != 0;
                          }),
            long(options.size()) + unlisted);
}

// Every subcommand in the tool's usage message is in the manual page's synopsis and in the
// README's table, and so is each of their flags.
TEST(Documentation, ManualPageAndReadmeListEverySubcommand) {
  run_result_t run = run_program({QUILLFIN_TOOL}, "");
  EXPECT_EQ(run.status, 2);
  size_t start = run.err.find("commands: ");
  ASSERT_NE(start, std::string::npos) << run.err;
  std::string usage = run.err.substr(start + 10);

  // The usage lists the subcommands separated by " | " outside brackets.
  std::vector<std::string> commands;
  int depth = 0;
  std::string current;
  for (size_t i = 0; i < usage.size(); i++) {
    char c = usage[i];
    if (c == '(' || c == '[') depth++;
    if (c == ')' || c == ']') depth--;
    if (depth == 0 && usage.compare(i, 3, " | ") == 0) {
      commands.push_back(current);
      current.clear();
      i += 2;
    } else if (c != '\n') {
      current += c;
    }
  }
  commands.push_back(current);
  EXPECT_GE(commands.size(), 8u) << usage;

  std::string man = read_file(std::string(QUILLFIN_SOURCE_DIR) + "/man/quillfin-tool.6");
  std::string readme = read_file(std::string(QUILLFIN_SOURCE_DIR) + "/README.md");
  for (const std::string& command : commands) {
    // Its name: the leading lower-case words ("perft", "book build").
    std::smatch m;
    ASSERT_TRUE(std::regex_search(command, m, std::regex("^[a-z]+(?: [a-z]+)*"))) << command;
    std::string name = m[0];
    SCOPED_TRACE(name);
    std::regex synopsis(R"((^|\n)\.B quillfin\\-tool )" + name + R"(( |\n))");
    EXPECT_TRUE(std::regex_search(man, synopsis))
        << "man/quillfin-tool.6 needs in its synopsis: .B quillfin\\-tool " << name;
    EXPECT_NE(readme.find("| `quillfin-tool " + name), std::string::npos)
        << "README.md needs a row: | `quillfin-tool " << name;
    std::regex flag("--[a-z][-a-z]*");
    for (auto it = std::sregex_iterator(command.begin(), command.end(), flag);
         it != std::sregex_iterator(); ++it) {
      std::string text = it->str();  // whole: --plies must not pass for --plies-max
      std::regex in_man(regex_literal(man_escaped(text)) + R"((?![a-z]|\\-))");
      EXPECT_TRUE(std::regex_search(man, in_man))
          << "man/quillfin-tool.6 needs " << man_escaped(text);
      EXPECT_TRUE(std::regex_search(readme, std::regex(regex_literal(text) + "(?![-a-z])")))
          << "README.md needs " << text;
    }
  }
}

}  // namespace
