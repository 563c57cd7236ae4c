/*
 * Adds and subtracts rows of int16 lanes, and takes a clipped dot product over two vectors, each
 * in a plain, an SSE2 and an AVX2 version. The two public kernels compare SimdPath at each call
 * and pass their arguments on unchanged; a value that matches neither x86 path falls through to
 * the plain loops. simd_best only reports a path, so a caller has to store its answer in SimdPath.
 * The target attributes let the x86 versions compile without global compiler flags, but they may
 * run only on a processor that has those instructions.
 */
#include "nnue/simd.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SIMD_X86 1
#endif

int SimdPath = SimdPlain;

namespace {

void update_plain(int16_t* dst, const int16_t* src, const int16_t* const* add, int add_count,
                  const int16_t* const* sub, int sub_count, int size) {
  for (int i = 0; i < size; i++) {
    // Unsigned lanes wrap modulo 65536 just as the vector adds do: 32767 + 1 ends as -32768 on
    // each path.
    uint16_t v = static_cast<uint16_t>(src[i]);
    for (int k = 0; k < add_count; k++)
      v = static_cast<uint16_t>(v + static_cast<uint16_t>(add[k][i]));
    for (int k = 0; k < sub_count; k++)
      v = static_cast<uint16_t>(v - static_cast<uint16_t>(sub[k][i]));
    dst[i] = static_cast<int16_t>(v);
  }
}

int32_t output_plain(const int16_t* a, const int16_t* b, const int16_t* w, int size, int qa) {
  uint32_t sum = 0;
  for (int half = 0; half < 2; half++) {
    const int16_t* x = half == 0 ? a : b;
    const int16_t* wx = w + half * size;
    for (int i = 0; i < size; i++) {
      // With qa = 100, lanes of -5, 40 and 300 count as 0, 40 and 100.
      const int v = x[i] < 0 ? 0 : x[i] > qa ? qa : x[i];
      // The sum is unsigned because signed overflow would be undefined, while the vector paths
      // wrap.
      sum += static_cast<uint32_t>(v * wx[i]);
    }
  }
  return static_cast<int32_t>(sum);
}

#ifdef SIMD_X86

__attribute__((target("sse2"))) void update_sse2(int16_t* dst, const int16_t* src,
                                                 const int16_t* const* add, int add_count,
                                                 const int16_t* const* sub, int sub_count,
                                                 int size) {
  // One register holds 8 lanes. There is no loop for a remainder, so a size that is not a multiple
  // would read and write past the end.
  for (int i = 0; i < size; i += 8) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    for (int k = 0; k < add_count; k++)
      v = _mm_add_epi16(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(add[k] + i)));
    for (int k = 0; k < sub_count; k++)
      v = _mm_sub_epi16(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(sub[k] + i)));
    // The store comes after all loads of the block, so dst may be the same array as src.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), v);
  }
}

__attribute__((target("sse2"))) int32_t output_sse2(const int16_t* a, const int16_t* b,
                                                    const int16_t* w, int size, int qa) {
  const __m128i zero = _mm_setzero_si128();
  // qa has to fit in int16, since the plain path compares it as an int.
  const __m128i top = _mm_set1_epi16(static_cast<int16_t>(qa));
  __m128i sum = _mm_setzero_si128();
  for (int half = 0; half < 2; half++) {
    const int16_t* x = half == 0 ? a : b;
    const int16_t* wx = w + half * size;
    for (int i = 0; i < size; i += 8) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i));
      v = _mm_min_epi16(_mm_max_epi16(v, zero), top);
      const __m128i weight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(wx + i));
      // madd multiplies eight pairs and adds neighbours into four int32 sums; with v never
      // negative, a pair cannot overflow.
      sum = _mm_add_epi32(sum, _mm_madd_epi16(v, weight));
    }
  }
  // Folds four sums into one: 1, 2, 3, 4 becomes 4, 6, 4, 6 after swapping halves, then 10 in each
  // lane after swapping neighbours.
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
  return _mm_cvtsi128_si32(sum);
}

__attribute__((target("avx2"))) void update_avx2(int16_t* dst, const int16_t* src,
                                                 const int16_t* const* add, int add_count,
                                                 const int16_t* const* sub, int sub_count,
                                                 int size) {
  // Sixteen lanes at a time, which is why size must be a multiple of 16 on whichever path runs.
  for (int i = 0; i < size; i += 16) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    for (int k = 0; k < add_count; k++)
      v = _mm256_add_epi16(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(add[k] + i)));
    for (int k = 0; k < sub_count; k++)
      v = _mm256_sub_epi16(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sub[k] + i)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), v);
  }
}

__attribute__((target("avx2"))) int32_t output_avx2(const int16_t* a, const int16_t* b,
                                                    const int16_t* w, int size, int qa) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i top = _mm256_set1_epi16(static_cast<int16_t>(qa));
  __m256i sum = _mm256_setzero_si256();
  for (int half = 0; half < 2; half++) {
    const int16_t* x = half == 0 ? a : b;
    const int16_t* wx = w + half * size;
    for (int i = 0; i < size; i += 16) {
      __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i));
      v = _mm256_min_epi16(_mm256_max_epi16(v, zero), top);
      const __m256i weight = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(wx + i));
      sum = _mm256_add_epi32(sum, _mm256_madd_epi16(v, weight));
    }
  }
  // The upper four sums are added to the lower four, then folded as in output_sse2.
  __m128i s = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
  return _mm_cvtsi128_si32(s);
}

#endif

}  // namespace

int simd_best() {
#ifdef SIMD_X86
  __builtin_cpu_init();
  // The widest path is asked for first, because a processor with AVX2 also reports SSE2.
  if (__builtin_cpu_supports("avx2")) return SimdAvx2;
  if (__builtin_cpu_supports("sse2")) return SimdSse2;
#endif
  return SimdPlain;
}

void simd_update(int16_t* dst, const int16_t* src, const int16_t* const* add, int add_count,
                 const int16_t* const* sub, int sub_count, int size) {
#ifdef SIMD_X86
  if (SimdPath == SimdAvx2) return update_avx2(dst, src, add, add_count, sub, sub_count, size);
  if (SimdPath == SimdSse2) return update_sse2(dst, src, add, add_count, sub, sub_count, size);
#endif
  update_plain(dst, src, add, add_count, sub, sub_count, size);
}

int32_t simd_output(const int16_t* a, const int16_t* b, const int16_t* w, int size, int qa) {
#ifdef SIMD_X86
  if (SimdPath == SimdAvx2) return output_avx2(a, b, w, size, qa);
  if (SimdPath == SimdSse2) return output_sse2(a, b, w, size, qa);
#endif
  return output_plain(a, b, w, size, qa);
}
