#include "eval/eval_cache.h"

thread_local eval_cache_entry_t EvalCache[EvalCacheSize];

namespace {

// Counts the changes of weights and tables (eval_cache_clear); each thread notes the count
// its tables were last emptied at. Changed only while no search runs.
unsigned EvalGeneration = 0;
thread_local unsigned EvalSeen = 0;

}  // namespace

void eval_cache_clear() {
  EvalGeneration++;
  eval_cache_empty();
}

bool eval_cache_is_current() { return EvalSeen == EvalGeneration; }

void eval_cache_empty() {
  for (int i = 0; i < EvalCacheSize; i++) EvalCache[i] = eval_cache_entry_t{0, 0, EvalSourceNone};
  EvalSeen = EvalGeneration;
}
