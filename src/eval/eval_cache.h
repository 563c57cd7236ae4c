// Recent evaluations by the full position key, kept per thread and tagged with the
// evaluation that made them, and the count of changes to the evaluation's weights and
// tables that makes the kept values of every thread stale.
// The tables that the evaluation reads (material, pawns, piece-square, units) report their
// changes here, below the evaluation that uses them.
#pragma once

#include <cstdint>

// Direct-mapped by the low bits of the key. 64 KiB: a larger table answers more often but
// its misses in the processor cache cost more than they save.
enum { EvalCacheSize = 4096 };

// The evaluation that made a kept value, so that a value is never taken for the other
// evaluation or for another network: the hand-written one, or the network, plus the count
// of networks loaded (NetworkGeneration). None for a slot never written since the last
// clearing.
enum { EvalSourceNone = 0, EvalSourceHandWritten = 1, EvalSourceNetwork = 2 };

struct eval_cache_entry_t {
  uint64_t key;
  int32_t value;
  uint32_t source;
};

extern thread_local eval_cache_entry_t EvalCache[EvalCacheSize];

// Forgets the calling thread's kept values and counts a change of the evaluation; the other
// threads forget theirs at their next eval_thread_sync (eval_cache_is_current is false for
// them until then). Every change of a weight or a table calls it, only while no search runs.
void eval_cache_clear();
// True when the calling thread's kept values were last emptied at the latest change.
bool eval_cache_is_current();
// Empties the calling thread's kept values and notes the latest change as seen.
void eval_cache_empty();
