// Must equal simd_sse2.h name for name, lane for lane, bit for bit.
//
// Eight-lane vectors for the kernels on AVX2; the names and meanings are
// those of simd_sse2.h. Included by each family's AVX2 kernel file (batch,
// camera, pixel), always after `#pragma GCC target("avx2")`: everything
// here is inline, so every such file must see it under the same target.
#pragma once

#include <immintrin.h>

namespace simd_avx2 {

#define SIMD_INLINE inline __attribute__((always_inline))

const int W = 8;
typedef __m256 F;
typedef __m256i I;
typedef __m256 M;

SIMD_INLINE F ld(const float* p) { return _mm256_loadu_ps(p); }
SIMD_INLINE void st(float* p, F a) { _mm256_storeu_ps(p, a); }
SIMD_INLINE F bc(float a) { return _mm256_set1_ps(a); }
SIMD_INLINE F add(F a, F b) { return _mm256_add_ps(a, b); }
SIMD_INLINE F sub(F a, F b) { return _mm256_sub_ps(a, b); }
SIMD_INLINE F mul(F a, F b) { return _mm256_mul_ps(a, b); }
SIMD_INLINE F dv(F a, F b) { return _mm256_div_ps(a, b); }
SIMD_INLINE F sq(F a) { return _mm256_sqrt_ps(a); }
SIMD_INLINE F neg(F a) { return _mm256_xor_ps(a, _mm256_set1_ps(-0.0f)); }
SIMD_INLINE F absf(F a) { return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), a); }

SIMD_INLINE M lt(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
SIMD_INLINE M le(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_LE_OQ); }
SIMD_INLINE M gt(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
SIMD_INLINE M ge(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GE_OQ); }
SIMD_INLINE M eq(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_EQ_OQ); }

SIMD_INLINE M mand(M a, M b) { return _mm256_and_ps(a, b); }
SIMD_INLINE M mor(M a, M b) { return _mm256_or_ps(a, b); }
SIMD_INLINE M mandnot(M a, M b) { return _mm256_andnot_ps(b, a); }
SIMD_INLINE M mnot(M a) { return _mm256_xor_ps(a, _mm256_castsi256_ps(_mm256_set1_epi32(-1))); }
SIMD_INLINE M mnone() { return _mm256_setzero_ps(); }
SIMD_INLINE unsigned bits(M a) { return (unsigned)_mm256_movemask_ps(a); }

SIMD_INLINE F sel(M m, F a, F b) { return _mm256_blendv_ps(b, a, m); }
SIMD_INLINE I seli(M m, I a, I b)
{
    return _mm256_castps_si256(
        _mm256_blendv_ps(_mm256_castsi256_ps(b), _mm256_castsi256_ps(a), m));
}

SIMD_INLINE I ldi(const int* p) { return _mm256_loadu_si256((const __m256i*)p); }
SIMD_INLINE void sti(int* p, I a) { _mm256_storeu_si256((__m256i*)p, a); }
SIMD_INLINE I bci(int a) { return _mm256_set1_epi32(a); }
SIMD_INLINE I iota() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
SIMD_INLINE I addi(I a, I b) { return _mm256_add_epi32(a, b); }
SIMD_INLINE I andi(I a, I b) { return _mm256_and_si256(a, b); }
SIMD_INLINE I ori(I a, I b) { return _mm256_or_si256(a, b); }
SIMD_INLINE I xori(I a, I b) { return _mm256_xor_si256(a, b); }
template <int N> SIMD_INLINE I shli(I a) { return _mm256_slli_epi32(a, N); }
SIMD_INLINE M eqi(I a, I b) { return _mm256_castsi256_ps(_mm256_cmpeq_epi32(a, b)); }
SIMD_INLINE M gti(I a, I b) { return _mm256_castsi256_ps(_mm256_cmpgt_epi32(a, b)); }
SIMD_INLINE I maskInt(M m) { return _mm256_castps_si256(m); }
SIMD_INLINE I trunci(F a) { return _mm256_cvttps_epi32(a); }
SIMD_INLINE F tof(I a) { return _mm256_cvtepi32_ps(a); }
// For each mask of eight lanes, the lanes it holds in order, four bits
// each from the lowest: the permutation that packs them to the front.
struct PackOrders {
    unsigned of[256];
};
constexpr PackOrders packOrders()
{
    PackOrders p{};
    for (unsigned m = 0; m < 256; m++)
        for (unsigned lane = 0, n = 0; lane < 8; lane++)
            if (m >> lane & 1)
                p.of[m] |= lane << (4 * n++);
    return p;
}
inline constexpr PackOrders PACK_ORDERS = packOrders();
SIMD_INLINE int packi(int* out, M m, I a)
{
    const unsigned b = (unsigned)_mm256_movemask_ps(m);
    const __m256i order = _mm256_srlv_epi32(_mm256_set1_epi32((int)PACK_ORDERS.of[b]),
                                            _mm256_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28));
    _mm256_storeu_si256((__m256i*)out, _mm256_permutevar8x32_epi32(a, order));
    return __builtin_popcount(b);
}

SIMD_INLINE F gather(const float* base, I idx) { return _mm256_i32gather_ps(base, idx, 4); }
SIMD_INLINE I gatheri(const int* base, I idx) { return _mm256_i32gather_epi32(base, idx, 4); }
// Eight records of eight floats transposed: for each pair of fields, the
// rows' 128-bit halves interleaved, then the halves put together.
SIMD_INLINE void transpose8(const __m256 r[8], F out[8])
{
    __m256 t[8], u[8];
    for (int k = 0; k < 4; k++) {
        t[2 * k] = _mm256_unpacklo_ps(r[2 * k], r[2 * k + 1]);
        t[2 * k + 1] = _mm256_unpackhi_ps(r[2 * k], r[2 * k + 1]);
    }
    for (int k = 0; k < 2; k++) {
        u[4 * k] = _mm256_shuffle_ps(t[4 * k], t[4 * k + 2], 0x44);
        u[4 * k + 1] = _mm256_shuffle_ps(t[4 * k], t[4 * k + 2], 0xee);
        u[4 * k + 2] = _mm256_shuffle_ps(t[4 * k + 1], t[4 * k + 3], 0x44);
        u[4 * k + 3] = _mm256_shuffle_ps(t[4 * k + 1], t[4 * k + 3], 0xee);
    }
    for (int f = 0; f < 4; f++) {
        out[f] = _mm256_permute2f128_ps(u[f], u[f + 4], 0x20);
        out[f + 4] = _mm256_permute2f128_ps(u[f], u[f + 4], 0x31);
    }
}
// Records of eight floats, one per lane: lane k of out[f] is field f of
// the record at base + 8 idx[k].
SIMD_INLINE void records8(const float* base, const int* idx, F out[8])
{
    __m256 r[8];
    for (int k = 0; k < 8; k++)
        r[k] = _mm256_loadu_ps(base + 8 * idx[k]);
    transpose8(r, out);
}
SIMD_INLINE F minf(F a, F b) { return _mm256_min_ps(a, b); }
SIMD_INLINE F maxf(F a, F b) { return _mm256_max_ps(a, b); }
// The largest lane (lanes are numbers).
SIMD_INLINE float hmax(F a)
{
    __m128 m = _mm_max_ps(_mm256_castps256_ps128(a), _mm256_extractf128_ps(a, 1));
    m = _mm_max_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 3, 0, 1)));
    m = _mm_max_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 3, 2)));
    return _mm_cvtss_f32(m);
}

#include "raytrace/fast/simd_common.h"

namespace detail {

// Four lanes of the gamma step (see simd_sse2.h).
SIMD_INLINE __m128i gamma4(__m128 c)
{
    const __m256d b = _mm256_set1_pd(0.45454543828964233);
    const __m256d k = _mm256_set1_pd(1072632447.0);
    const __m256d scale = _mm256_set1_pd(255.0);
    __m256i d = _mm256_castpd_si256(_mm256_cvtps_pd(c));
    __m128i words = _mm256_castsi256_si128(
        _mm256_permutevar8x32_epi32(d, _mm256_setr_epi32(1, 3, 5, 7, 1, 3, 5, 7)));
    __m128i offset = _mm_sub_epi32(words, _mm_set1_epi32(1072632447));
    __m128i h = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(offset), b), k));
    __m256d r = _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_cvtepu32_epi64(h), 32));
    return _mm256_cvttpd_epi32(_mm256_mul_pd(r, scale));
}

} // namespace detail

SIMD_INLINE I gammaInt(F c)
{
    __m128i lo = detail::gamma4(_mm256_castps256_ps128(c));
    __m128i hi = detail::gamma4(_mm256_extractf128_ps(c, 1));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

#undef SIMD_INLINE

} // namespace simd_avx2
