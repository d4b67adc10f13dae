// The choice of vector path, once per process. Every path must give the
// same bits, so the choice changes speed only.
#include "raytrace/fast/simd_path.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

SimdPath widestSupported()
{
    if (simdPathSupported(SIMD_AVX512))
        return SIMD_AVX512;
    if (simdPathSupported(SIMD_AVX2))
        return SIMD_AVX2;
    return SIMD_SSE2;
}

SimdPath fromEnvironment()
{
    SimdPath best = widestSupported();
    const char* want = getenv("GLIMMERFALL_SIMD");
    if (want == nullptr)
        return best;
    for (SimdPath p : {SIMD_SSE2, SIMD_AVX2, SIMD_AVX512})
        if (strcmp(want, simdPathName(p)) == 0 && simdPathSupported(p))
            return p;
    return best;
}

// Chosen once, before any frame: the first call comes from the main thread.
SimdPath& current()
{
    static SimdPath path = fromEnvironment();
    return path;
}

} // namespace

const char* simdPathName(SimdPath p)
{
    switch (p) {
    case SIMD_SSE2:
        return "sse2";
    case SIMD_AVX2:
        return "avx2";
    case SIMD_AVX512:
        return "avx512";
    }
    return "";
}

bool simdPathSupported(SimdPath p)
{
    __builtin_cpu_init();
    switch (p) {
    case SIMD_SSE2:
        return true;
    case SIMD_AVX2:
        return __builtin_cpu_supports("avx2");
    case SIMD_AVX512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
    }
    return false;
}

SimdPath simdPath(void)
{
    return current();
}

bool setSimdPath(SimdPath p)
{
    if (!simdPathSupported(p))
        return false;
    current() = p;
    return true;
}
