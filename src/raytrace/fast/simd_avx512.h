// Must equal simd_sse2.h name for name, lane for lane, bit for bit.
//
// Sixteen-lane vectors for the kernels on AVX-512 (F, BW, DQ, VL); the names
// and meanings are those of simd_sse2.h, except that masks are bit masks.
// Included by each family's AVX-512 kernel file (batch, camera, pixel),
// always after the matching `#pragma GCC target`: everything here is
// inline, so every such file must see it under the same target.
#pragma once

// GCC 12's AVX-512 intrinsics pass an undefined vector as the unused merge
// operand, which its uninitialised-value analysis reports as a read once the
// intrinsics are inlined (GCC bug 105593, fixed in GCC 13). Nothing here
// reads an undefined value. Turned off for this header's lines only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <immintrin.h>

namespace simd_avx512 {

#define SIMD_INLINE inline __attribute__((always_inline))

const int W = 16;
typedef __m512 F;
typedef __m512i I;
typedef __mmask16 M;

SIMD_INLINE F ld(const float* p) { return _mm512_loadu_ps(p); }
SIMD_INLINE void st(float* p, F a) { _mm512_storeu_ps(p, a); }
SIMD_INLINE F bc(float a) { return _mm512_set1_ps(a); }
SIMD_INLINE F add(F a, F b) { return _mm512_add_ps(a, b); }
SIMD_INLINE F sub(F a, F b) { return _mm512_sub_ps(a, b); }
SIMD_INLINE F mul(F a, F b) { return _mm512_mul_ps(a, b); }
SIMD_INLINE F dv(F a, F b) { return _mm512_div_ps(a, b); }
SIMD_INLINE F sq(F a) { return _mm512_sqrt_ps(a); }
SIMD_INLINE F neg(F a)
{
    return _mm512_castsi512_ps(_mm512_xor_si512(_mm512_castps_si512(a), _mm512_set1_epi32((int)0x80000000u)));
}
SIMD_INLINE F absf(F a)
{
    return _mm512_castsi512_ps(_mm512_and_si512(_mm512_castps_si512(a), _mm512_set1_epi32(0x7fffffff)));
}

SIMD_INLINE M lt(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_LT_OQ); }
SIMD_INLINE M le(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_LE_OQ); }
SIMD_INLINE M gt(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_GT_OQ); }
SIMD_INLINE M ge(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_GE_OQ); }
SIMD_INLINE M eq(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_EQ_OQ); }

SIMD_INLINE M mand(M a, M b) { return (M)(a & b); }
SIMD_INLINE M mor(M a, M b) { return (M)(a | b); }
SIMD_INLINE M mandnot(M a, M b) { return (M)(a & ~b); }
SIMD_INLINE M mnot(M a) { return (M)~a; }
SIMD_INLINE M mnone() { return 0; }
SIMD_INLINE unsigned bits(M a) { return a; }

SIMD_INLINE F sel(M m, F a, F b) { return _mm512_mask_blend_ps(m, b, a); }
SIMD_INLINE I seli(M m, I a, I b) { return _mm512_mask_blend_epi32(m, b, a); }

SIMD_INLINE I ldi(const int* p) { return _mm512_loadu_si512(p); }
SIMD_INLINE void sti(int* p, I a) { _mm512_storeu_si512(p, a); }
SIMD_INLINE I bci(int a) { return _mm512_set1_epi32(a); }
SIMD_INLINE I iota() { return _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15); }
SIMD_INLINE I addi(I a, I b) { return _mm512_add_epi32(a, b); }
SIMD_INLINE I andi(I a, I b) { return _mm512_and_si512(a, b); }
SIMD_INLINE I ori(I a, I b) { return _mm512_or_si512(a, b); }
SIMD_INLINE I xori(I a, I b) { return _mm512_xor_si512(a, b); }
template <int N> SIMD_INLINE I shli(I a) { return _mm512_slli_epi32(a, N); }
SIMD_INLINE M eqi(I a, I b) { return _mm512_cmpeq_epi32_mask(a, b); }
SIMD_INLINE M gti(I a, I b) { return _mm512_cmpgt_epi32_mask(a, b); }
SIMD_INLINE I maskInt(M m) { return _mm512_maskz_set1_epi32(m, -1); }
SIMD_INLINE I trunci(F a) { return _mm512_cvttps_epi32(a); }
SIMD_INLINE F tof(I a) { return _mm512_cvtepi32_ps(a); }

SIMD_INLINE F gather(const float* base, I idx) { return _mm512_i32gather_ps(idx, base, 4); }
// Records of eight floats, one per lane: lane k of out[f] is field f of
// the record at base + 8 idx[k]. Rows k and k + 8 share a vector, one per
// 256-bit half, and are transposed as eight rows of 256 bits are, 128-bit
// lanes apart; each field's four quarters are then put in order.
SIMD_INLINE void records8(const float* base, const int* idx, F out[8])
{
    __m512 r[8], t[8], u[8];
    for (int k = 0; k < 8; k++)
        r[k] = _mm512_insertf32x8(_mm512_castps256_ps512(_mm256_loadu_ps(base + 8 * idx[k])),
                                  _mm256_loadu_ps(base + 8 * idx[k + 8]), 1);
    for (int k = 0; k < 4; k++) {
        t[2 * k] = _mm512_unpacklo_ps(r[2 * k], r[2 * k + 1]);
        t[2 * k + 1] = _mm512_unpackhi_ps(r[2 * k], r[2 * k + 1]);
    }
    for (int k = 0; k < 2; k++) {
        u[4 * k] = _mm512_shuffle_ps(t[4 * k], t[4 * k + 2], 0x44);
        u[4 * k + 1] = _mm512_shuffle_ps(t[4 * k], t[4 * k + 2], 0xee);
        u[4 * k + 2] = _mm512_shuffle_ps(t[4 * k + 1], t[4 * k + 3], 0x44);
        u[4 * k + 3] = _mm512_shuffle_ps(t[4 * k + 1], t[4 * k + 3], 0xee);
    }
    const __m512i low = _mm512_setr_epi32(0, 1, 2, 3, 16, 17, 18, 19, 8, 9, 10, 11, 24, 25, 26, 27);
    const __m512i high = _mm512_add_epi32(low, _mm512_set1_epi32(4));
    for (int f = 0; f < 4; f++) {
        out[f] = _mm512_permutex2var_ps(u[f], low, u[f + 4]);
        out[f + 4] = _mm512_permutex2var_ps(u[f], high, u[f + 4]);
    }
}
SIMD_INLINE I gatheri(const int* base, I idx) { return _mm512_i32gather_epi32(idx, base, 4); }
// Packed in a register and stored whole: a compressing store to memory is
// far slower on some processors.
SIMD_INLINE int packi(int* out, M m, I a)
{
    _mm512_storeu_si512(out, _mm512_maskz_compress_epi32(m, a));
    return __builtin_popcount(m);
}
SIMD_INLINE F minf(F a, F b) { return _mm512_min_ps(a, b); }
SIMD_INLINE F maxf(F a, F b) { return _mm512_max_ps(a, b); }
// The largest lane (lanes are numbers).
SIMD_INLINE float hmax(F a) { return _mm512_reduce_max_ps(a); }

#include "raytrace/fast/simd_common.h"

namespace detail {

// Eight lanes of the gamma step (see simd_sse2.h).
SIMD_INLINE __m256i gamma8(__m256 c)
{
    const __m512d b = _mm512_set1_pd(0.45454543828964233);
    const __m512d k = _mm512_set1_pd(1072632447.0);
    const __m512d scale = _mm512_set1_pd(255.0);
    __m512i d = _mm512_castpd_si512(_mm512_cvtps_pd(c));
    __m256i words = _mm512_cvtepi64_epi32(_mm512_srli_epi64(d, 32));
    __m256i offset = _mm256_sub_epi32(words, _mm256_set1_epi32(1072632447));
    __m256i h = _mm512_cvttpd_epi32(_mm512_add_pd(_mm512_mul_pd(_mm512_cvtepi32_pd(offset), b), k));
    __m512d r = _mm512_castsi512_pd(_mm512_slli_epi64(_mm512_cvtepu32_epi64(h), 32));
    return _mm512_cvttpd_epi32(_mm512_mul_pd(r, scale));
}

} // namespace detail

SIMD_INLINE I gammaInt(F c)
{
    __m256i lo = detail::gamma8(_mm512_castps512_ps256(c));
    __m256i hi = detail::gamma8(_mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(c), 1)));
    return _mm512_inserti64x4(_mm512_castsi256_si512(lo), hi, 1);
}

#undef SIMD_INLINE

} // namespace simd_avx512

#pragma GCC diagnostic pop
