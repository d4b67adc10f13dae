// Must equal the scalar float and int operation of the same meaning in
// every lane, bit for bit; the AVX2 and AVX-512 forms must equal these.
//
// Four-lane float and int vectors for the kernels on plain x86-64.
// The same names exist for AVX2 (simd_avx2.h) and AVX-512 (simd_avx512.h) so
// the kernels are written once. Comparisons are ordered: false when either
// side is not a number, as in C. Masks are whole-lane bit patterns.
//
// Included by each family's kernel file for plain x86-64 (batch, camera,
// pixel). Everything here is inline, so every such file must see it under
// the same target (for the wider paths, after their target pragma).
#pragma once

#include <emmintrin.h>
#include <xmmintrin.h>

namespace simd_sse2 {

#define SIMD_INLINE inline __attribute__((always_inline))

const int W = 4;
typedef __m128 F;
typedef __m128i I;
typedef __m128 M;

SIMD_INLINE F ld(const float* p) { return _mm_loadu_ps(p); }
SIMD_INLINE void st(float* p, F a) { _mm_storeu_ps(p, a); }
SIMD_INLINE F bc(float a) { return _mm_set1_ps(a); }
SIMD_INLINE F add(F a, F b) { return _mm_add_ps(a, b); }
SIMD_INLINE F sub(F a, F b) { return _mm_sub_ps(a, b); }
SIMD_INLINE F mul(F a, F b) { return _mm_mul_ps(a, b); }
SIMD_INLINE F dv(F a, F b) { return _mm_div_ps(a, b); }
SIMD_INLINE F sq(F a) { return _mm_sqrt_ps(a); }
SIMD_INLINE F neg(F a) { return _mm_xor_ps(a, _mm_set1_ps(-0.0f)); }
SIMD_INLINE F absf(F a) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), a); }

SIMD_INLINE M lt(F a, F b) { return _mm_cmplt_ps(a, b); }
SIMD_INLINE M le(F a, F b) { return _mm_cmple_ps(a, b); }
SIMD_INLINE M gt(F a, F b) { return _mm_cmpgt_ps(a, b); }
SIMD_INLINE M ge(F a, F b) { return _mm_cmpge_ps(a, b); }
SIMD_INLINE M eq(F a, F b) { return _mm_cmpeq_ps(a, b); }

SIMD_INLINE M mand(M a, M b) { return _mm_and_ps(a, b); }
SIMD_INLINE M mor(M a, M b) { return _mm_or_ps(a, b); }
SIMD_INLINE M mandnot(M a, M b) { return _mm_andnot_ps(b, a); } // a and not b
SIMD_INLINE M mnot(M a) { return _mm_xor_ps(a, _mm_castsi128_ps(_mm_set1_epi32(-1))); }
SIMD_INLINE M mnone() { return _mm_setzero_ps(); }
SIMD_INLINE unsigned bits(M a) { return (unsigned)_mm_movemask_ps(a); }

// m ? a : b, lane by lane.
SIMD_INLINE F sel(M m, F a, F b) { return _mm_or_ps(_mm_and_ps(m, a), _mm_andnot_ps(m, b)); }
SIMD_INLINE I seli(M m, I a, I b)
{
    I k = _mm_castps_si128(m);
    return _mm_or_si128(_mm_and_si128(k, a), _mm_andnot_si128(k, b));
}

SIMD_INLINE I ldi(const int* p) { return _mm_loadu_si128((const __m128i*)p); }
SIMD_INLINE void sti(int* p, I a) { _mm_storeu_si128((__m128i*)p, a); }
SIMD_INLINE I bci(int a) { return _mm_set1_epi32(a); }
SIMD_INLINE I iota() { return _mm_setr_epi32(0, 1, 2, 3); }
SIMD_INLINE I addi(I a, I b) { return _mm_add_epi32(a, b); }
SIMD_INLINE I andi(I a, I b) { return _mm_and_si128(a, b); }
SIMD_INLINE I ori(I a, I b) { return _mm_or_si128(a, b); }
SIMD_INLINE I xori(I a, I b) { return _mm_xor_si128(a, b); }
template <int N> SIMD_INLINE I shli(I a) { return _mm_slli_epi32(a, N); }
SIMD_INLINE M eqi(I a, I b) { return _mm_castsi128_ps(_mm_cmpeq_epi32(a, b)); }
SIMD_INLINE M gti(I a, I b) { return _mm_castsi128_ps(_mm_cmpgt_epi32(a, b)); }
// All ones in the lanes of m, 0 elsewhere: -1 or 0 as an int.
SIMD_INLINE I maskInt(M m) { return _mm_castps_si128(m); }
SIMD_INLINE I trunci(F a) { return _mm_cvttps_epi32(a); }
SIMD_INLINE F tof(I a) { return _mm_cvtepi32_ps(a); }
// The lanes of a in m, in lane order, to out[0 ..]: returns how many. May
// write all W lanes (the rest anything), so out must have room for W.
SIMD_INLINE int packi(int* out, M m, I a)
{
    alignas(16) int lanes[4];
    _mm_store_si128((__m128i*)lanes, a);
    int n = 0;
    for (unsigned b = (unsigned)_mm_movemask_ps(m); b != 0; b &= b - 1)
        out[n++] = lanes[__builtin_ctz(b)];
    return n;
}

// Lane k of the result is base[idx lane k].
SIMD_INLINE F gather(const float* base, I idx)
{
    alignas(16) int k[4];
    _mm_store_si128((__m128i*)k, idx);
    return _mm_setr_ps(base[k[0]], base[k[1]], base[k[2]], base[k[3]]);
}
SIMD_INLINE I gatheri(const int* base, I idx)
{
    alignas(16) int k[4];
    _mm_store_si128((__m128i*)k, idx);
    return _mm_setr_epi32(base[k[0]], base[k[1]], base[k[2]], base[k[3]]);
}
// Records of eight floats, one per lane: lane k of out[f] is field f of
// the record at base + 8 idx[k].
SIMD_INLINE void records8(const float* base, const int* idx, F out[8])
{
    for (int half = 0; half < 2; half++) {
        __m128 r0 = _mm_loadu_ps(base + 8 * idx[0] + 4 * half), r1 = _mm_loadu_ps(base + 8 * idx[1] + 4 * half);
        __m128 r2 = _mm_loadu_ps(base + 8 * idx[2] + 4 * half), r3 = _mm_loadu_ps(base + 8 * idx[3] + 4 * half);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        out[4 * half] = r0;
        out[4 * half + 1] = r1;
        out[4 * half + 2] = r2;
        out[4 * half + 3] = r3;
    }
}
SIMD_INLINE F minf(F a, F b) { return _mm_min_ps(a, b); }
SIMD_INLINE F maxf(F a, F b) { return _mm_max_ps(a, b); }
// The largest lane (lanes are numbers).
SIMD_INLINE float hmax(F a)
{
    __m128 m = _mm_max_ps(a, _mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 3, 0, 1)));
    m = _mm_max_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 3, 2)));
    return _mm_cvtss_f32(m);
}

#include "raytrace/fast/simd_common.h"

// The effects' gamma step per lane: the byte (int)(fastPow(c, 1/2.2) * 255)
// before it is cut to 8 bits, computed in double as fastPow does.
SIMD_INLINE I gammaInt(F c)
{
    const __m128d b = _mm_set1_pd(0.45454543828964233);
    const __m128d k = _mm_set1_pd(1072632447.0);
    const __m128d scale = _mm_set1_pd(255.0);
    __m128d lo = _mm_cvtps_pd(c);
    __m128d hi = _mm_cvtps_pd(_mm_movehl_ps(c, c));
    I words = _mm_castps_si128(
        _mm_shuffle_ps(_mm_castpd_ps(lo), _mm_castpd_ps(hi), _MM_SHUFFLE(3, 1, 3, 1)));
    I offset = _mm_sub_epi32(words, _mm_set1_epi32(1072632447));
    __m128d olo = _mm_cvtepi32_pd(offset);
    __m128d ohi = _mm_cvtepi32_pd(_mm_shuffle_epi32(offset, _MM_SHUFFLE(3, 2, 3, 2)));
    I hlo = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(olo, b), k));
    I hhi = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(ohi, b), k));
    __m128d rlo = _mm_castsi128_pd(_mm_unpacklo_epi32(_mm_setzero_si128(), hlo));
    __m128d rhi = _mm_castsi128_pd(_mm_unpacklo_epi32(_mm_setzero_si128(), hhi));
    I blo = _mm_cvttpd_epi32(_mm_mul_pd(rlo, scale));
    I bhi = _mm_cvttpd_epi32(_mm_mul_pd(rhi, scale));
    return _mm_unpacklo_epi64(blo, bhi);
}

#undef SIMD_INLINE

} // namespace simd_sse2
