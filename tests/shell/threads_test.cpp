// Several search threads driven through real pipes, as a GUI drives them: the main thread
// keeps serving the command loop while helpers search, "stop" and "quit" end every thread
// at once, and every move the engine sends (best move, ponder move, each principal
// variation) is legal in the position it was asked about, also when "Threads" changes
// between games.
#include <gtest/gtest.h>

#include <sys/time.h>

#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/fen.h"
#include "board/move.h"
#include "board/move_do.h"
#include "movegen/list.h"
#include "movegen/move_gen.h"
#include "shell/startup.h"
#include "test_support.h"

namespace {

// Sanitizer builds run several times slower; their time limits are ten times wider.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr double TimeScale = 10.0;
#else
constexpr double TimeScale = 1.0;
#endif

const char Middlegame[] = "r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R w KQ - 0 9";

double now_ms() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return tv.tv_sec * 1000.0 + tv.tv_usec / 1000.0;
}

void tables_ready() {
  static bool done = false;
  if (!done) startup_fill_tables();
  done = true;
}

// An engine with `threads` search threads and no book, ready for commands.
void open_with_threads(engine_t* engine, int threads) {
  ASSERT_TRUE(engine_open(engine));
  engine_send(engine, "setoption name OwnBook value false");
  engine_send(engine, "setoption name Threads value " + std::to_string(threads));
  engine_send(engine, "isready");
  std::string line;
  ASSERT_TRUE(engine_wait_for(engine, "readyok", &line));
}

// The words after `key` in `line` ("pv", "bestmove"), or none.
std::vector<std::string> words_after(const std::string& line, const std::string& key) {
  std::vector<std::string> words;
  size_t at = line.find(key + " ");
  if (at == std::string::npos) return words;
  std::istringstream rest(line.substr(at + key.size() + 1));
  for (std::string word; rest >> word;) words.push_back(word);
  return words;
}

// Plays `moves` on a copy of `start`; false (with the bad move in `bad`) at the first move
// that is not legal where it stands.
bool line_is_legal(const board_t& start, const std::vector<std::string>& moves, std::string* bad) {
  static board_t board;
  board = start;
  for (const std::string& text : moves) {
    list_t legal;
    gen_legal_moves(&legal, &board);
    int move = move_from_text(text.c_str(), &board);
    if (move == NoMove || !list_contains(&legal, move)) {
      *bad = text;
      return false;
    }
    move_do_game(&board, move);
  }
  return true;
}

bool is_legal_in(const std::string& fen, const std::string& move) {
  for (const std::string& text : legal_move_texts(fen)) {
    if (text == move) return true;
  }
  return false;
}

TEST(Threads, IsreadyDuringASearchAndStopWithinFiftyMilliseconds) {
  for (int threads : {4, 8}) {
    SCOPED_TRACE(threads);
    engine_t engine;
    open_with_threads(&engine, threads);
    engine_send(&engine, std::string("position fen ") + Middlegame);
    engine_send(&engine, "go infinite");
    std::string line;
    ASSERT_TRUE(engine_wait_for(&engine, "info depth 6", &line, int(10000 * TimeScale)));

    double asked = now_ms();
    engine_send(&engine, "isready");
    ASSERT_TRUE(engine_wait_for(&engine, "readyok", &line, 5000));
    EXPECT_LT(now_ms() - asked, 50.0 * TimeScale);

    // Let every helper get well into its search before it is stopped.
    usleep(200000);
    std::vector<std::string> seen;
    double stopped = now_ms();
    engine_send(&engine, "stop");
    ASSERT_TRUE(engine_wait_for(&engine, "bestmove ", &line, 5000, &seen));
    EXPECT_LT(now_ms() - stopped, 50.0 * TimeScale);
    std::vector<std::string> best = words_after(line, "bestmove");
    ASSERT_FALSE(best.empty());
    EXPECT_TRUE(is_legal_in(Middlegame, best[0])) << line;

    // The engine is idle again: a new search runs and ends by itself.
    engine_send(&engine, "go depth 4");
    ASSERT_TRUE(engine_wait_for(&engine, "bestmove ", &line, int(10000 * TimeScale)));
    EXPECT_EQ(engine_close(&engine), 0);
  }
}

TEST(Threads, QuitDuringASearchEndsEveryThreadWithoutBestMove) {
  for (int threads : {4, 8}) {
    SCOPED_TRACE(threads);
    engine_t engine;
    open_with_threads(&engine, threads);
    engine_send(&engine, "position startpos");
    engine_send(&engine, "go infinite");
    std::string line;
    ASSERT_TRUE(engine_wait_for(&engine, "info depth 5", &line, int(10000 * TimeScale)));
    double quit = now_ms();
    engine_send(&engine, "quit");
    // The output ends (the process is gone) without a best move.
    EXPECT_FALSE(engine_wait_for(&engine, "bestmove", &line, 5000));
    EXPECT_LT(now_ms() - quit, 1000.0 * TimeScale);
    EXPECT_EQ(engine_close(&engine), 0);
  }
}

// The figures of the closing "info time" line count every thread: with a node limit, the
// sum reaches it and the search ends there.
TEST(Threads, NodeLimitCountsTheNodesOfEveryThread) {
  engine_t engine;
  open_with_threads(&engine, 4);
  engine_send(&engine, std::string("position fen ") + Middlegame);
  engine_send(&engine, "go nodes 300000");
  std::vector<std::string> seen;
  std::string line;
  ASSERT_TRUE(engine_wait_for(&engine, "bestmove ", &line, int(30000 * TimeScale), &seen));
  long long nodes = -1;
  for (const std::string& info : seen) {
    if (info.compare(0, 10, "info time ") != 0) continue;
    std::vector<std::string> words = words_after(info, "nodes");
    ASSERT_FALSE(words.empty());
    nodes = atoll(words[0].c_str());
  }
  EXPECT_GE(nodes, 300000);
  EXPECT_LT(nodes, 300000 + 100000);
  EXPECT_EQ(engine_close(&engine), 0);
}

// Short games of the engine against itself, "Threads" changed before every game. The
// test keeps each game's board and checks every move the engine sends against it, and
// that the move played is the last line's.
class ThreadsSelfPlay : public ::testing::TestWithParam<int> {};

TEST_P(ThreadsSelfPlay, EveryBestMovePonderMoveAndLineIsLegal) {
  tables_ready();
  const int thread_counts[] = {4, 8, 1, 8, 4, 2};
  const char* const go_lines[] = {"go movetime 15", "go depth 4", "go nodes 8000",
                                  "go wtime 1500 btime 1500 winc 10 binc 10"};
  const int games = 50;  // per batch; four batches make 200 games
  const int plies = 12;
  std::vector<std::string> starts = perft_fens();
  starts.insert(starts.begin(), StartFen);

  engine_t engine;
  ASSERT_TRUE(engine_open(&engine));
  engine_send(&engine, "setoption name OwnBook value false");
  static board_t board;
  for (int g = 0; g < games; g++) {
    int game = GetParam() * games + g;
    int threads = thread_counts[game % 6];
    const std::string& fen = starts[game % starts.size()];
    const char* go = go_lines[(game / 6) % 4];
    SCOPED_TRACE("game " + std::to_string(game) + ", " + std::to_string(threads) + " threads, " +
                 go + ", " + fen);
    engine_send(&engine, "setoption name Threads value " + std::to_string(threads));
    engine_send(&engine, "ucinewgame");

    board_from_fen(&board, fen.c_str());
    std::string moves;
    for (int ply = 0; ply < plies; ply++) {
      list_t legal;
      gen_legal_moves(&legal, &board);
      if (legal.count == 0 || board.halfmove_clock >= 100 || board_repeated(&board)) break;
      engine_send(&engine, "position fen " + fen + (moves.empty() ? "" : " moves" + moves));
      engine_send(&engine, go);
      std::vector<std::string> seen;
      std::string line;
      ASSERT_TRUE(engine_wait_for(&engine, "bestmove ", &line, int(30000 * TimeScale), &seen))
          << "ply " << ply;
      std::string bad;
      std::string last_pv;  // the first move of the last line sent
      for (const std::string& info : seen) {
        if (info.compare(0, 5, "info ") != 0) continue;
        std::vector<std::string> pv = words_after(info, "pv");
        EXPECT_TRUE(line_is_legal(board, pv, &bad)) << bad << " in " << info;
        if (!pv.empty()) last_pv = pv[0];
      }
      std::vector<std::string> best = words_after(line, "bestmove");
      ASSERT_GE(best.size(), 1u) << line;
      // The move played is the one of the last line, whichever thread found it.
      if (!last_pv.empty()) {
        EXPECT_EQ(best[0], last_pv) << line;
      }
      ASSERT_TRUE(line_is_legal(board, {best[0]}, &bad)) << line;
      if (best.size() >= 3) {
        EXPECT_EQ(best[1], "ponder") << line;
        EXPECT_TRUE(line_is_legal(board, {best[0], best[2]}, &bad)) << line;
      }
      move_do_game(&board, move_from_text(best[0].c_str(), &board));
      moves += " " + best[0];
    }
  }
  EXPECT_EQ(engine_close(&engine), 0);
}

INSTANTIATE_TEST_SUITE_P(Batches, ThreadsSelfPlay, ::testing::Range(0, 4));

}  // namespace
