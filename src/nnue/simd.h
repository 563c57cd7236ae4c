// The network's two integer kernels, each with a plain path, an SSE2 path and an AVX2
// path that give exactly the same results; the fastest one the processor has is chosen
// at start-up. int16 sums wrap and int32 sums wrap alike on every path.
#pragma once

#include <cstdint>

enum { SimdPlain, SimdSse2, SimdAvx2, SimdNb };

// The path in use; tests set it to compare the paths.
extern int SimdPath;

// The best path that this build and processor support.
int simd_best();
// dst = src + the sum of the `add_count` rows `add` - the sum of the `sub_count` rows
// `sub`, over `size` int16 lanes (a multiple of 16).
void simd_update(int16_t* dst, const int16_t* src, const int16_t* const* add, int add_count,
                 const int16_t* const* sub, int sub_count, int size);
// The sum over `size` lanes of clip(a[i], 0, qa) x w[i] plus the same over b and w + size.
int32_t simd_output(const int16_t* a, const int16_t* b, const int16_t* w, int size, int qa);
