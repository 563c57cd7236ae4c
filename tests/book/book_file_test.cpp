// Book paths that name something other than a regular file leave the engine without a
// book: a fifo would block the open until a writer comes, a directory opens but fails at
// the first read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "book/book.h"

namespace {

TEST(BookFile, DirectoryAndFifoAreNoBook) {
  char folder[] = "/tmp/quillfin-book-file-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string fifo = std::string(folder) + "/book.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {std::string(folder), fifo}) {
    EXPECT_FALSE(book_open_file(path.c_str())) << path;
    EXPECT_EQ(BookFile, nullptr) << path;
    EXPECT_EQ(BookSize, 0) << path;
    static board_t board;                         // never read: with no book there is no lookup
    EXPECT_EQ(book_move_for(&board), 0) << path;  // no lookup, so no read of the path
  }
  unlink(fifo.c_str());
  rmdir(folder);
}

}  // namespace
