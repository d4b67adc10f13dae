// Must equal, on every path, the scalar operations of the same meaning bit
// for bit, as the names of the simd_*.h header including it do.
//
// What every vector path writes alike over its own names. Included by each
// simd_*.h inside its namespace, after its own names and under its target
// pragma, so each path compiles it with its own instructions; not a header
// to include on its own (hence no include guard: each vector namespace gets
// its own copy).

// The dot products of three-component vectors lane by lane, summed x, y, z
// in that order as vec_dot does.
SIMD_INLINE F dot3(F ax, F ay, F az, F bx, F by, F bz)
{
    return add(add(mul(ax, bx), mul(ay, by)), mul(az, bz));
}

// Three axes side by side in four lanes, the fourth a filler, at every
// width: for the per-axis work of a packet's bound, where there is no lane
// per ray. Masks of this group are whole-lane bit patterns on every path.
typedef __m128 A3;
// Four floats from a 16-byte aligned x, y, z, filler.
SIMD_INLINE A3 ld3(const float* p) { return _mm_load_ps(p); }
SIMD_INLINE A3 set3(float x, float y, float z) { return _mm_setr_ps(x, y, z, 0); }
SIMD_INLINE A3 zero3() { return _mm_setzero_ps(); }
SIMD_INLINE A3 sub3(A3 a, A3 b) { return _mm_sub_ps(a, b); }
SIMD_INLINE A3 mul3(A3 a, A3 b) { return _mm_mul_ps(a, b); }
SIMD_INLINE A3 min3(A3 a, A3 b) { return _mm_min_ps(a, b); }
SIMD_INLINE A3 max3(A3 a, A3 b) { return _mm_max_ps(a, b); }
SIMD_INLINE A3 gt3(A3 a, A3 b) { return _mm_cmpgt_ps(a, b); }
SIMD_INLINE A3 sel3(A3 m, A3 a, A3 b) { return _mm_or_ps(_mm_and_ps(m, a), _mm_andnot_ps(m, b)); }
// The largest and the smallest of lanes x, y, z (the filler counts as -inf
// and +inf).
SIMD_INLINE float hmax3(A3 v)
{
    v = sel3(_mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0)), v, _mm_set1_ps(-__builtin_inff()));
    A3 m = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtss_f32(_mm_max_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 3, 2))));
}
SIMD_INLINE float hmin3(A3 v)
{
    v = sel3(_mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0)), v, _mm_set1_ps(__builtin_inff()));
    A3 m = _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtss_f32(_mm_min_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 3, 2))));
}
