#include "search/threads.h"

#include <pthread.h>

#include <atomic>

#include "base/util.h"
#include "eval/eval.h"
#include "search/driver.h"
#include "search/search.h"
#include "search/trans.h"

namespace {

// One helper thread. Its search records are its own thread-local copies; here are only
// what the main thread reads of it.
struct helper_t {
  pthread_t thread;
  int index;                     // 1 .. ThreadsMax - 1
  unsigned started;              // the search serial it last began (under Lock)
  std::atomic<int64_t> nodes;    // its nodes in this search, reported every check
  std::atomic<uint32_t> fresh;   // table slots it first wrote in this search
  std::atomic<int64_t> tb_hits;  // its nodes answered by the endgame tables
  helper_result_t result;        // written by the helper only, read after threads_stop
};

// Helpers stack as deep as the main thread may.
constexpr size_t HelperStackSize = size_t(8) << 20;

pthread_mutex_t Lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t Wake = PTHREAD_COND_INITIALIZER;  // a search starts, or helpers must end
pthread_cond_t Done = PTHREAD_COND_INITIALIZER;  // the last running helper left its search

helper_t Helpers[ThreadsMax];  // Helpers[i] has index i + 1
int HelperCount = 0;           // helpers alive (changed by the main thread only)
int HelperLimit = ThreadsMax;  // helpers with a greater index end (under Lock)
unsigned SearchSerial = 0;     // counts the searches started (under Lock)
int Running = 0;               // helpers inside a search (under Lock)
list_t RootMoves;              // the main thread's ordered root moves, set before a start
std::atomic<bool> Stop{false};
std::atomic<int> MainDepth{1};      // the main thread's iteration in progress
std::atomic<int64_t> NodeCap{-1};   // the search's node limit, -1 for none
std::atomic<int64_t> MainNodes{0};  // the main thread's nodes, as it last reported them

void* helper_main(void* arg) {
  helper_t* self = static_cast<helper_t*>(arg);
  pthread_mutex_lock(&Lock);
  for (;;) {
    while (self->started == SearchSerial && self->index <= HelperLimit) {
      pthread_cond_wait(&Wake, &Lock);
    }
    if (self->index > HelperLimit) break;
    self->started = SearchSerial;
    pthread_mutex_unlock(&Lock);

    // The main thread set everything up before the start and changes none of it until
    // every helper is back.
    eval_thread_sync();
    if (!Stop.load(std::memory_order_relaxed)) search_helper(self->index, &RootMoves);

    pthread_mutex_lock(&Lock);
    if (--Running == 0) pthread_cond_signal(&Done);
  }
  pthread_mutex_unlock(&Lock);
  eval_thread_release();
  return nullptr;
}

// Ends the helpers above `count` - 1 and waits for them.
void helpers_end_above(int limit) {
  pthread_mutex_lock(&Lock);
  HelperLimit = limit;
  pthread_cond_broadcast(&Wake);
  pthread_mutex_unlock(&Lock);
  for (int i = limit; i < HelperCount; i++) pthread_join(Helpers[i].thread, nullptr);
  HelperCount = limit;
  pthread_mutex_lock(&Lock);
  HelperLimit = ThreadsMax;
  pthread_mutex_unlock(&Lock);
}

}  // namespace

void threads_set_count(int count) {
  ASSERT(count >= 1 && count <= ThreadsMax);  // "Threads" is clamped where it is set
  int wanted = count - 1;
  if (wanted < HelperCount) helpers_end_above(wanted);

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, HelperStackSize);
  // Unsigned, so that the compiler sees every index below ThreadsMax.
  for (unsigned i = unsigned(HelperCount); i < unsigned(wanted); i++) {
    helper_t* helper = &Helpers[i];
    helper->index = int(i) + 1;
    helper->started = SearchSerial;  // no search is running: the next start is its first
    helper->nodes.store(0, std::memory_order_relaxed);
    helper->fresh.store(0, std::memory_order_relaxed);
    helper->tb_hits.store(0, std::memory_order_relaxed);
    if (pthread_create(&helper->thread, &attr, helper_main, helper) != 0) break;
    HelperCount = int(i) + 1;
  }
  pthread_attr_destroy(&attr);
}

int threads_count() { return HelperCount + 1; }

void threads_start(const list_t* root_moves, int64_t node_cap) {
  if (HelperCount == 0) return;
  RootMoves = *root_moves;
  MainDepth.store(1, std::memory_order_relaxed);
  NodeCap.store(node_cap, std::memory_order_relaxed);
  MainNodes.store(0, std::memory_order_relaxed);
  Stop.store(false, std::memory_order_relaxed);
  threads_clear_counts();
  for (int i = 0; i < HelperCount; i++) Helpers[i].result.depth = 0;
  pthread_mutex_lock(&Lock);
  SearchSerial++;
  Running = HelperCount;
  pthread_cond_broadcast(&Wake);
  pthread_mutex_unlock(&Lock);
}

void threads_stop() {
  Stop.store(true, std::memory_order_relaxed);
  pthread_mutex_lock(&Lock);
  while (Running > 0) pthread_cond_wait(&Done, &Lock);
  pthread_mutex_unlock(&Lock);
}

void threads_clear_counts() {
  for (int i = 0; i < HelperCount; i++) {
    Helpers[i].nodes.store(0, std::memory_order_relaxed);
    Helpers[i].fresh.store(0, std::memory_order_relaxed);
    Helpers[i].tb_hits.store(0, std::memory_order_relaxed);
  }
}

int64_t threads_nodes() {
  int64_t nodes = 0;
  for (int i = 0; i < HelperCount; i++) nodes += Helpers[i].nodes.load(std::memory_order_relaxed);
  return nodes;
}

uint32_t threads_fresh() {
  uint32_t fresh = 0;
  for (int i = 0; i < HelperCount; i++) fresh += Helpers[i].fresh.load(std::memory_order_relaxed);
  return fresh;
}

void threads_set_main_depth(int depth) { MainDepth.store(depth, std::memory_order_relaxed); }

int threads_main_depth() { return MainDepth.load(std::memory_order_relaxed); }

int64_t threads_tb_hits() {
  int64_t hits = 0;
  for (int i = 0; i < HelperCount; i++) hits += Helpers[i].tb_hits.load(std::memory_order_relaxed);
  return hits;
}

bool threads_helper_check() {
  helper_t* self = &Helpers[SearchInfo.thread_index - 1];
  self->nodes.store(SearchCurrent.nodes, std::memory_order_relaxed);
  self->fresh.store(trans_fresh_count(), std::memory_order_relaxed);
  self->tb_hits.store(SearchCurrent.tb_hits, std::memory_order_relaxed);
  if (Stop.load(std::memory_order_relaxed)) return true;
  const int64_t cap = NodeCap.load(std::memory_order_relaxed);
  return cap >= 0 && MainNodes.load(std::memory_order_relaxed) + threads_nodes() >= cap;
}

void threads_helper_publish(int index, int depth, int score, int bound, const uint16_t* line) {
  helper_result_t* result = &Helpers[index - 1].result;
  result->depth = depth;
  result->score = score;
  result->bound = bound;
  pv_copy(result->line, line);
}

const helper_result_t* threads_best_result(int depth, int score) {
  const helper_result_t* best = nullptr;
  for (int i = 0; i < HelperCount; i++) {
    const helper_result_t* result = &Helpers[i].result;
    if (result->depth <= depth || result->score < score || result->line[0] == NoMove) continue;
    if (best == nullptr || result->depth > best->depth ||
        (result->depth == best->depth && result->score > best->score)) {
      best = result;
    }
  }
  return best;
}

void threads_report_main_nodes(int64_t nodes) { MainNodes.store(nodes, std::memory_order_relaxed); }
