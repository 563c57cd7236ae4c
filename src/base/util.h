// Small helpers shared by every subsystem.
#pragma once

#include <cassert>

// Invariant checks: active in debug builds, free in release builds.
#ifdef NDEBUG
#define ASSERT(condition) ((void)0)
#else
#define ASSERT(condition) assert(condition)
#endif
