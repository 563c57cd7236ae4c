/*
 * Holds the shared noting flag and each thread's own accumulator stack.
 */
#include "nnue/accumulator.h"

bool AccumulatorNoting = false;

thread_local accumulator_entry_t AccumulatorStack[AccumulatorStackSize];
